#pragma once
// The real main window on the offscreen platform, with the scripted UI
// double, short pauses and a private settings file.

#include <gtest/gtest.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <memory>

#include "common/core/Timings.h"
#include "common/core/Wait.h"
#include "common/ui/Accelerators.h"
#include "common/ui/FormatSettings.h"
#include "common/ui/OperationProgress.h"
#include "manager/OpenCommunication.h"
#include "manager/TaskList.h"
#include "manager/Unit1.h"
#include "manager/core/AdminCommands.h"
#include "tests/support/qt/WindowTestEnvironment.h"

struct WindowFixture : ::testing::Test, testsupport::WindowTestEnvironment {
    QTemporaryDir dir;
    std::unique_ptr<manager::TFrmMain> w;

    void SetUp() override {
        auto& t = common::timings();
        t.modemSettleMs = t.modemAfterHangupMs = t.modemCloseGuardMs = 10;
        t.controllerLogoutPauseMs = 10;
        t.controllerAfterLoginMs = 10;
        w = std::make_unique<manager::TFrmMain>(SettingsPath());
    }
    void TearDown() override {
        if (w) w->close();
        w.reset();
    }
    QString SettingsPath() const { return dir.filePath("Quorvane_v3_4.INI"); }

    // The items of a menu as the user reads them (without the underline
    // mark of their letter), "-" for a separator line.
    QStringList MenuItems(const char* menu) const {
        QStringList out;
        for (QAction* a : Find<QMenu>(menu)->actions())
            out << (a->isSeparator() ? QStringLiteral("-") : common::ui::WithoutAccelerator(a->text()));
        return out;
    }
    static QString ShownText(const QAction* a) { return common::ui::WithoutAccelerator(a->text()); }
    // The tab of tabs that holds the page of that name (pages may sit in a
    // scroll area); -1 when none does.
    int TabOf(const char* tabs, const char* page) const {
        auto* t = Find<QTabWidget>(tabs);
        auto* p = Find<QWidget>(page);
        for (int i = 0; t && p && i < t->count(); ++i)
            if (t->widget(i) == p || t->widget(i)->isAncestorOf(p)) return i;
        return -1;
    }
    void ShowTab(const char* tabs, const char* page) { Find<QTabWidget>(tabs)->setCurrentIndex(TabOf(tabs, page)); }

    // A control of the window by its name (the names double as file keys).
    template <class T>
    T* Find(const char* name) const {
        T* c = w->findChild<T*>(QString::fromLatin1(name));
        if (!c) ADD_FAILURE() << "the window has no " << name;
        return c;
    }

    // Opens a connection through the real dialog: fill is called with the
    // dialog before "OK" is pressed. Returns what the connect returned.
    bool ConnectWith(std::function<void(manager::TFrmOpenCommunication&)> fill) {
        testsupport::WhenDialogOpens("manager::TFrmOpenCommunication", [fill](QWidget* d) {
            auto& dlg = *static_cast<manager::TFrmOpenCommunication*>(d);
            fill(dlg);
            dlg.Button1->click();
            if (dlg.isVisible()) dlg.reject();  // validation kept it open
        });
        Find<QAction>("OpenCommunication1")->trigger();
        return w->IsConnected();
    }
    // Runs a job's menu item ("ReadMeterParameters1", "WriteMeterParameters1"):
    // the task list opens, gets exactly the given rows ticked and is closed
    // with "OK".
    void RunJobWithRows(const char* action, std::vector<int> rows) {
        testsupport::WhenDialogOpens("manager::TFrmTaskList", [rows](QWidget* d) {
            auto& list = *static_cast<manager::TFrmTaskList*>(d);
            list.SpeedButton2Click(1);
            auto* box = list.findChild<QListWidget*>("CheckListBox1");
            for (int r : rows) box->item(r)->setCheckState(Qt::Checked);
            list.accept();
        });
        Find<QAction>(action)->trigger();
    }

    bool ConnectSerial(const std::string& device, int type = 0, const QString& phone = {}) {
        return ConnectWith([&](manager::TFrmOpenCommunication& d) {
            d.ConnectionTypeComboBox->setCurrentIndex(type);
            d.COMPortEdit->setValue(1);
            d.COMDeviceEdit->setText(QString::fromStdString(device));
            d.BaudRateComboBox->setCurrentText("9600");
            d.PhoneNumberEdit->setText(phone);
        });
    }
};
