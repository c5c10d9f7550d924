#pragma once
// TStatisticsPage: the page "Статистика": a memo of text and a column of
// buttons, one per statistics view of the core (console/core/Statistics.h)
// and "Очистить окно". Each view runs under the runner inside the meter
// session and appends its lines to the memo; nothing is cleared between
// views but by "Очистить окно", which asks first while the text has not
// been saved. "Сохранить в файл..." keeps the memo's text as a file
// (Windows-1251, CR LF). The points of "График нагрузки" are also drawn on a
// chart beside the memo, titled with the meter and the period, which
// "Сохранить график..." saves.
//
// The memo shows the lines in a fixed-pitch font, their tab-separated
// fields in columns as wide as the widest field of each column so far. A view brings the memo's end into sight when it starts,
// and the memo follows its lines unless the user scrolls away meanwhile.
//
// The buttons need no link to be pressed: without one the window says so.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "common/core/DateTime.h"
#include "console/core/Statistics.h"

class QPlainTextEdit;
class QPushButton;
class QSplitter;

namespace common::ui {
class TProfileChart;
}

namespace console {

class TPageHost;

class TStatisticsPage : public QWidget {
    Q_OBJECT
public:
    explicit TStatisticsPage(TPageHost& host, QWidget* parent = nullptr);

    QPlainTextEdit* StatisticsMemo;       // both scroll bars, lines not wrapped
    std::vector<QPushButton*> ViewButtons;  // in the order of the views
    QPushButton* SaveMemoButton;          // "Сохранить в файл..."
    QPushButton* ClearButton;             // "Очистить окно", below the others
    common::ui::TProfileChart* Chart;     // hidden until a load profile is read

    // Runs a view under the runner, its lines into the memo; the runner's result.
    bool RunView(const core::StatisticsView& view);
    // One line at the end of the memo, in constant time.
    void AppendLine(const QString& line);
    // The memo's lines as appended (none when it is empty).
    QStringList Lines() const;
    // The memo's text as a file: Windows-1251, every line ended by CR LF,
    // written whole or not at all; false with error.
    bool SaveMemo(const QString& path, QString& error);
    // Whether the memo holds lines not saved to a file since they came.
    bool HasUnsavedText() const { return unsaved_; }

    static const QString kMemoFilter;  // "Текстовый файл (*.txt);;Все файлы (*)"

private:
    void ClearButtonClick();
    void SaveMemoButtonClick();
    void StartChart();
    void FeedChart(const core::LoadProfilePoint& point);
    // The end of the memo in sight, from the start of its lines.
    void ShowMemoEnd();
    // Widens the columns to the fields of line where they need it.
    void FitColumns(const QString& line);

    // The widest field of each column so far, in pixels.
    std::vector<int> columnWidths_;
    bool unsaved_ = false;

    TPageHost& host_;
    QSplitter* splitter_ = nullptr;
    int lineCount_ = 0;
    bool chartSized_ = false;
    common::DateTime lastPoint_;  // the time of the chart's last point
};

}  // namespace console
