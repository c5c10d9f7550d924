#pragma once
// A UI-services double for window tests: records every message box and file
// dialog, answers file dialogs from a queue, and never blocks.

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

#include "common/ui/UiServices.h"

namespace testsupport {

struct RecordedInput {
    QString caption;
    QString prompt;
};

struct RecordedBox {
    QString text;
    QString caption;
    common::ui::BoxKind kind;
    QString detail;  // the second, selectable text (a file's path)
};

class ScriptedUi : public common::ui::UiServices {
public:
    ScriptedUi() { common::ui::SetUi(this); }
    ~ScriptedUi() override { common::ui::SetUi(nullptr); }

    void Message(QWidget*, const QString& text, const QString& caption, common::ui::BoxKind kind) override {
        MessageWithDetail(nullptr, text, QString(), caption, kind);
    }
    void MessageWithDetail(QWidget*, const QString& text, const QString& detail, const QString& caption,
                           common::ui::BoxKind kind) override {
        boxes.push_back({text, caption, kind, detail});
        if (onMessage) onMessage(boxes.back());
    }
    QString OpenFileName(QWidget*, const QString& caption, const QString&, const QString& filter) override {
        fileDialogs << caption;
        openFilters << filter;
        return Next();
    }
    QString SaveFileName(QWidget*, const QString& caption, const QString& dir, const QString& filter) override {
        fileDialogs << caption;
        fileOffers << dir;
        fileFilters << filter;
        return Next();
    }

    // Answers from questionAnswers; "Нет" once they are used up.
    bool Question(QWidget*, const QString& text, const QString& caption) override {
        questions.push_back({text, caption, common::ui::BoxKind::Plain, {}});
        if (questionAnswers.empty()) return false;
        const bool yes = questionAnswers.front();
        questionAnswers.pop_front();
        return yes;
    }

    // Answers from inputAnswers with OK; Cancel once they are used up.
    bool InputText(QWidget*, const QString& caption, const QString& prompt, QString& text) override {
        inputs.push_back({caption, prompt});
        if (inputAnswers.empty()) return false;
        text = inputAnswers.front();
        inputAnswers.pop_front();
        return true;
    }

    // The last box (an empty record when none).
    RecordedBox Last() const { return boxes.empty() ? RecordedBox{} : boxes.back(); }
    void Clear() { boxes.clear(); }

    std::vector<RecordedBox> boxes;
    QStringList fileDialogs;
    // What each save dialog offered: the file name (or folder) and the filter.
    QStringList fileOffers, fileFilters;
    // The filter of each open dialog.
    QStringList openFilters;
    std::deque<QString> fileAnswers;
    std::vector<RecordedInput> inputs;
    std::deque<QString> inputAnswers;
    std::vector<RecordedBox> questions;
    std::deque<bool> questionAnswers;
    std::function<void(const RecordedBox&)> onMessage;

private:
    QString Next() {
        if (fileAnswers.empty()) return {};
        QString s = fileAnswers.front();
        fileAnswers.pop_front();
        return s;
    }
};

// Runs f once the next modal dialog of type D is open (from a zero-time timer
// that polls for it), so a test can drive a dialog opened by exec().
void WhenDialogOpens(const char* className, std::function<void(QWidget*)> f, int timeoutMs = 10000);

}  // namespace testsupport
