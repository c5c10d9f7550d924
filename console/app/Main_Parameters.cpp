// The page "Параметры" and the read-all / write-all of both parameter pages.
#include "Main_Parameters.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>

#include "MoneyLabels.h"
#include "PageHost.h"
#include "ParameterValues.h"
#include "common/ui/OperationProgress.h"
#include "common/ui/UiServices.h"
#include "console/core/AreaSequences.h"
#include "console/core/MoneyMode.h"
#include "console/link/CounterCommunication.h"
#include "ui_Main_Parameters.h"

namespace console {

namespace {

// Fields of the extra-channel table, by their place in it.
constexpr int kChannelEnabled = 0;    // channel c: field c
constexpr int kChannelInterface = 2;  // channel c: field 2 + c
constexpr int kChannelFollows = 4;    // channel c: field 4 + 2c, tariff j
constexpr int kChannelDirection = 5;  // channel c: field 5 + 2c, tariff j

// The areas every version has (version 54 has the fewest): a problem there
// stops the write before the session opens. The rest is checked against the
// meter's own version once it is logged in to, before anything is sent.
constexpr int kVersionWithCommonAreas = 54;

// A text of the core as a sentence of a box: capital first, full stop last.
QString Sentence(const std::string& text) {
    QString s = QString::fromStdString(text);
    if (!s.isEmpty()) s[0] = s[0].toUpper();
    return s + QLatin1Char('.');
}

}  // namespace

TParametersPage::TParametersPage(TPageHost& host, TParameterValues& values, QWidget* parent)
    : QWidget(parent), host_(host), values_(values), ui_(std::make_unique<Ui::TParametersPage>()) {
    ui_->setupUi(this);
    BuildExtraChannels();

    money_ = new TMoneyLabels(host_, this);
    money_->param2MAXSUMMLabel = ui_->param2MAXSUMMLabel;
    money_->param2AlarmValueLabel = ui_->param2AlarmValueLabel;
    money_->param2OffValueLabel = ui_->param2OffValueLabel;
    money_->Apply(true);
    values_.AddPage(this);

    ReadParametersAction =
        MakeAction(this, "ReadParametersAction", QStringLiteral("Прочитать параметры"), QKeySequence(QStringLiteral("Ctrl+R")));
    WriteParametersAction =
        MakeAction(this, "WriteParametersAction", QStringLiteral("Записать параметры"), QKeySequence(QStringLiteral("Ctrl+W")));
    connect(ReadParametersAction, &QAction::triggered, this, [this] { ReadParametersActionExecute(); });
    connect(WriteParametersAction, &QAction::triggered, this, [this] { WriteParametersActionExecute(); });
    for (QAction* a : Actions()) host_.FollowMeterActions(a);
}

TParametersPage::~TParametersPage() = default;

void TParametersPage::PutActionsInto(QMenu* menu) {
    menu->addActions({ReadParametersAction, WriteParametersAction});
    menu->addSeparator();
}

void TParametersPage::BuildExtraChannels() {
    for (int c = 0; c < 2; ++c) {
        auto* box = new QGroupBox(QStringLiteral("Канал %1").arg(c + 1), ui_->ExtraChannelsGroupBox);
        box->setObjectName(QStringLiteral("DopChannel%1GroupBox").arg(c + 1));
        auto* grid = new QGridLayout(box);
        grid->setVerticalSpacing(4);
        auto add = [&](int row, const QString& text, int field, int j, int column) {
            const int id = core::ControlAt(Area::ExtraChannels, 0, field, j);
            QWidget* control = CreateAreaControl(core::ControlName(id), box);
            if (!text.isEmpty()) {
                auto* label = new QLabel(text, box);
                label->setBuddy(control);
                grid->addWidget(label, row, 0);
            }
            grid->addWidget(control, row, column);
        };
        add(0, QStringLiteral("Разрешен"), kChannelEnabled + c, 0, 1);
        add(1, QStringLiteral("Интерфейсу"), kChannelInterface + c, 0, 1);
        auto* heading = new QLabel(QStringLiteral("Управлять по тарифу:"), box);
        heading->setStyleSheet(QStringLiteral("font-weight: bold;"));
        grid->addWidget(heading, 2, 0, 1, 3);
        for (int t = 0; t < 4; ++t) {
            add(3 + t, QStringLiteral("Тарифу %1").arg(t + 1), kChannelFollows + 2 * c, t, 1);
            add(3 + t, QString(), kChannelDirection + 2 * c, t, 2);
        }
        grid->setColumnStretch(3, 1);
        ui_->ExtraChannelsLayout->addWidget(box);
    }
}

void TParametersPage::ReadParametersActionExecute() {
    values_.Take();
    host_.RunCounterOperation(QStringLiteral("Чтение параметров"), [this](core::OperationContext& ctx) {
        // What was read is on the pages before the outcome's box, also after
        // a cancel or an error of the port.
        struct ShowWhenDone {
            TParameterValues& values;
            ~ShowWhenDone() { values.Show(); }
        } show{values_};
        core::AreaSequenceReport report;
        values_.NotRead = {"Чтение параметров не завершено"};  // until it is
        const bool whole = core::ReadAllAreas(ctx, values_.Values, report);
        values_.NotRead = report.failed;
        if (!whole) values_.NotRead.push_back("Чтение отменено: области после последней прочитанной не прочитаны");
        return whole;
    });
}

void TParametersPage::WriteParametersActionExecute() {
    values_.Take();
    // Nothing goes to the meter unless every control can be written.
    const auto problems = core::CheckAreaValues(values_.Values, kVersionWithCommonAreas, common::Formats());
    if (!problems.empty()) {
        common::ui::ErrorBox(host_.DialogParent(), QString::fromStdString(core::ProblemsText("Не записано", problems)));
        return;
    }
    QString password;
    if (!common::ui::Ui().InputText(host_.DialogParent(), QStringLiteral("Пароль на запись"),
                                    QStringLiteral("Укажите текущий пароль:"), password))
        password.clear();
    host_.SetCurrentPassword(password);
    if (password.isEmpty()) return;
    const std::uint16_t current = core::CurrentPasswordOf(password.toStdString());
    host_.RunCounterOperation(QStringLiteral("Запись параметров"), [this, current](core::OperationContext& ctx) {
        // Prices and amounts read from a meter in the other money mode would be 100 times off.
        const auto& mode = values_.Values.RublesMode;
        if (mode && *mode != ctx.Link.RublesMode &&
            !common::ui::Ui().Question(host_.DialogParent(),
                                       Sentence(core::MoneyModeMismatch(*mode, ctx.Link.RublesMode)) +
                                           QStringLiteral("\n\nЗаписать параметры в этот счетчик?"),
                                       QStringLiteral("Подтверждение"))) {
            common::ui::SetCancelRequested(true);  // nothing sent: the user stopped it
            return false;
        }
        core::AreaSequenceReport report;
        std::vector<core::ValueProblem> found;
        const bool done = core::WriteAllAreas(ctx, values_.Values, current, report, found);
        if (!found.empty())
            common::ui::ErrorBox(host_.DialogParent(), QString::fromStdString(core::ProblemsText("Не записано", found)));
        return done;
    });
}

}  // namespace console
