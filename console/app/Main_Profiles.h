#pragma once
// TProfiles: "Загрузить профиль" and "Сохранить профиль" of the menu "Файл":
// the values of the two parameter pages to and from a profile file
// (".mprof", console/core/Profile.h). Neither needs a link or a meter.

#include <QObject>
#include <QString>

class QAction;
class QMenu;

namespace console {

class TPageHost;
class TParameterValues;

class TProfiles : public QObject {
    Q_OBJECT
public:
    TProfiles(TPageHost& host, TParameterValues& values, QObject* parent = nullptr);

    // Puts both actions into menu, followed by a separator.
    void PutActionsInto(QMenu* menu);

    QAction* LoadProfileAction;  // "Загрузить профиль", Ctrl+O
    QAction* SaveProfileAction;  // "Сохранить профиль", Ctrl+S

    static const QString kFilter;  // "Профиль счетчика (*.mprof);;Все файлы (*)"

private:
    void LoadProfileActionExecute();
    void SaveProfileActionExecute();

    TPageHost& host_;
    TParameterValues& values_;
};

}  // namespace console
