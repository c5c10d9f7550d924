// The page "Параметризация": the parameter tabs bound to the core's values,
// the two menu items of the parameter jobs and the task list.
#include "Unit1_Parameters.h"

#include <QAction>
#include <QListWidget>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include "CheckLists.h"
#include "PageHost.h"
#include "TaskList.h"
#include "common/ui/FieldBinding.h"
#include "common/ui/WindowGeometry.h"
#include "ui_Unit1_ParametersMain.h"
#include "ui_Unit1_ParametersSecond.h"

namespace manager {

namespace {

// This is the name of the dynamic property that records each tab page's ParametersTab place.
// AddTab reads it from the pages already present to find where a new one goes.
constexpr char kPlaceProperty[] = "parametersTabPlace";

// A block over the values of a group: a read shows the group's controls as
// soon as it has been read; a write takes them from the controls just
// before sending (false with writePrefix and the reason when a control
// holds what its field cannot take).
template <class V>
core::ParameterBlock BlockOver(QWidget* page, V& values, bool (*read)(core::OperationContext&, V&),
                               bool (*write)(core::OperationContext&, const V&), const char* writePrefix) {
    // The lambdas capture values by reference. The values must therefore outlive the block; in
    // this file they are members of the page that also owns blocks_. On a failed read the controls
    // are left as they were.
    return {[page, &values, read](core::OperationContext& ctx) {
                if (!read(ctx, values)) return false;
                common::ui::ShowFields(page, values.Fields());
                return true;
            },
            [page, &values, write, writePrefix](core::OperationContext& ctx) {
                QString error;
                // The controls are taken into values just before sending. If any of them holds
                // what its field cannot take, the status text gets writePrefix plus the reason and
                // nothing is written.
                if (!common::ui::TakeFields(page, values.Fields(), error)) {
                    ctx.StatusText = writePrefix + error.toStdString();
                    return false;
                }
                return write(ctx, values);
            }};
}

}  // namespace

// The construction order matters. The tabs and their Ui objects must exist before the fields are
// prepared and shown. SetConnected(false) at the end needs both menu actions to be created
// already.
TParametersPage::TParametersPage(TPageHost& host, QWidget* parent)
    : QWidget(parent),
      host_(host),
      main_(std::make_unique<Ui::TMainParametersTab>()),
      second_(std::make_unique<Ui::TSecondGroupTab>()) {
    setObjectName(QStringLiteral("ParametrizationTabSheet"));
    auto* layout = new QVBoxLayout(this);
    ParametrizationPageControl = new QTabWidget(this);
    ParametrizationPageControl->setObjectName(QStringLiteral("ParametrizationPageControl"));
    layout->addWidget(ParametrizationPageControl);

    auto* mainTab = new QWidget;
    main_->setupUi(mainTab);
    auto* secondTab = new QWidget;
    second_->setupUi(secondTab);
    AddTab(ParametersTab::Main, mainTab, QStringLiteral("Основные параметры"));
    AddTab(ParametersTab::SecondGroup, secondTab, QStringLiteral("Параметры второй группы"));

    // Each check list gets its rows from the matching list of texts in the core, so row order
    // follows the core's order.
    FillCheckList(main_->LCDCheckListBox, RowTexts(core::DisplayRowTexts()));
    FillCheckList(main_->ContactorControlCheckListBox, RowTexts(core::ContactorRowTexts()));
    FillCheckList(second_->LCD2CheckListBox, RowTexts(core::SecondDisplayRowTexts()));
    FillCheckList(second_->ExternalContactorModeCheckListBox, RowTexts(core::ExternalContactorRowTexts()));
    // Day and month: "dd.mm".
    const QRegularExpression dayMonth(QStringLiteral("\\d{1,2}\\.\\d{1,2}"));
    // The validator accepts one or two digits, a dot, and one or two digits. Each edit is sized to
    // the width of "00.00" in its own font plus a 24-pixel margin.
    for (QLineEdit* e : {main_->SummerDateEdit, main_->WinterDateEdit}) {
        e->setValidator(new QRegularExpressionValidator(dayMonth, e));
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00.00")) + 24);
    }

    // Limits and items from the core, then its defaults.
    for (const common::Fields& f : {mainValues_.Fields(), additionalValues_.Fields(), ratioValues_.Fields(),
                                    secondValues_.Fields()}) {
        // PrepareControls applies the limits and list items of every field group. ShowFields then
        // shows the defaults of the freshly constructed values, so the page starts out consistent
        // with the members.
        common::ui::PrepareControls(this, f);
        common::ui::ShowFields(this, f);
    }
    ShowRatioLabels();

    // The context menu is attached only to the two check lists of the main tab.
    CheckListPopupMenu = AddCheckListPopupMenu(this, {main_->LCDCheckListBox, main_->ContactorControlCheckListBox});
    BuildBlocks();
    taskList_ = new TFrmTaskList(this);

    ReadMeterParameters1 = new QAction(QStringLiteral("Чтение параметров..."), this);
    ReadMeterParameters1->setObjectName(QStringLiteral("ReadMeterParameters1"));
    WriteMeterParameters1 = new QAction(QStringLiteral("Запись параметров..."), this);
    WriteMeterParameters1->setObjectName(QStringLiteral("WriteMeterParameters1"));
    host_.AddMenuItem(MainMenu::Parametrization, ParametrizationItem::ReadParameters, ReadMeterParameters1);
    host_.AddMenuItem(MainMenu::Parametrization, ParametrizationItem::WriteParameters, WriteMeterParameters1);
    connect(ReadMeterParameters1, &QAction::triggered, this, [this] { ReadSeanseButtonClick(); });
    connect(WriteMeterParameters1, &QAction::triggered, this, [this] { WriteSeanseButtonClick(); });
    SetConnected(false);
}

TParametersPage::~TParametersPage() = default;

// The new tab goes before the first existing tab whose place is not lower than its own. For
// example, with Main (0) and SecondGroup (3) present, adding Protocol (2) stops at index 1,
// between them. The first tab stays selected whatever order the tabs are added in.
void TParametersPage::AddTab(ParametersTab place, QWidget* tab, const QString& caption) {
    // A tab that needs more room than the window has scrolls.
    QWidget* page = common::ui::ScrollingPage(tab);
    page->setProperty(kPlaceProperty, static_cast<int>(place));
    int index = 0;
    while (index < ParametrizationPageControl->count() &&
           ParametrizationPageControl->widget(index)->property(kPlaceProperty).toInt() < static_cast<int>(place))
        ++index;
    ParametrizationPageControl->insertTab(index, page, caption);
    ParametrizationPageControl->setCurrentIndex(0);
}

void TParametersPage::SetBlock(core::ParameterRow row, core::ParameterBlock block) {
    // Replaces any block already set for this row; the row's enum value is the index into blocks_.
    blocks_[static_cast<std::size_t>(row)] = std::move(block);
}

void TParametersPage::SetConnected(bool connected) {
    ReadMeterParameters1->setEnabled(connected);
    WriteMeterParameters1->setEnabled(connected);
}

// Reading runs without an access session (withAccess false); only writing opens one.
void TParametersPage::ReadSeanseButtonClick() {
    RunJob(QStringLiteral("Файл задания - Чтение"), QStringLiteral("Чтение параметров счетчика"), false,
           core::ReadParametersJob);
}

void TParametersPage::WriteSeanseButtonClick() {
    // One access session around all blocks, closed whatever happens.
    RunJob(QStringLiteral("Файл задания - Запись"), QStringLiteral("Запись параметров счетчика"), true,
           core::WriteParameterBlocks);
}

// Returns at once when not connected. The ticks are copied out of the dialog before the job
// starts. The job receives the whole blocks_ array, together with the ticks telling it which rows
// to run.
void TParametersPage::RunJob(const QString& caption, const QString& title, bool withAccess,
                             bool (*job)(core::OperationContext&, const core::ParameterBlocks&,
                                         const core::ParameterTicks&)) {
    if (!host_.IsConnected()) return;
    taskList_->setWindowTitle(caption);
    if (taskList_->exec() != QDialog::Accepted) return;  // "Отмена" starts nothing
    const core::ParameterTicks ticks = taskList_->Ticks();
    host_.RunMeterOperation(title, true, withAccess,
                            [this, ticks, job](core::OperationContext& ctx) { return job(ctx, blocks_, ticks); });
}

// Each block binds one group of values to this page's controls. The write prefix becomes the start
// of the status text when a control's value is rejected.
void TParametersPage::BuildBlocks() {
    SetBlock(core::MainParametersRow, BlockOver(this, mainValues_, core::ReadMainParameters, core::WriteMainParameters,
                                                "Ошибка записи параметров: "));
    SetBlock(core::AdditionalParametersRow,
             BlockOver(this, additionalValues_, core::ReadAdditionalParameters, core::WriteAdditionalParameters,
                       "Ошибка записи дополнительных параметров: "));
    // The ratios are built with BlockOver so that the write half is reused; only the read half is
    // replaced below.
    core::ParameterBlock ratios = BlockOver(this, ratioValues_, core::ReadTransformationRatios,
                                            core::WriteTransformationRatios, "Ошибка записи коэффициентов трансформации: ");
    // The two labels say "Нет данных" while the ratios are read, and after a
    // failed read.
    ratios.read = [this](core::OperationContext& ctx) {
        ratioValues_.CurrentVoltageRatioChangesCountLabel = "Нет данных";
        ratioValues_.CurrentVoltageRatioLastDateLabel = "Нет данных";
        ShowRatioLabels();
        // The labels are shown again after the read whatever its outcome, so a failed read leaves
        // "Нет данных" or whatever the read set. The other controls are refreshed only on success.
        const bool ok = core::ReadTransformationRatios(ctx, ratioValues_);
        ShowRatioLabels();
        if (ok) common::ui::ShowFields(this, ratioValues_.Fields());
        return ok;
    };
    SetBlock(core::TransformationRatiosRow, std::move(ratios));
    SetBlock(core::SecondGroupParametersRow,
             BlockOver(this, secondValues_, core::ReadSecondGroupParameters, core::WriteSecondGroupParameters,
                       "Ошибка записи параметров: "));
    // Rows 2 ("Тарифное расписание") and 3 ("Праздники") get their operations
    // from the tab "Тарифы и праздники" (SetBlock); until then a ticked row
    // of theirs is skipped by the jobs.
}

void TParametersPage::ShowRatioLabels() {
    main_->CurrentVoltageRatioChangesCountLabel->setText(
        QString::fromStdString(ratioValues_.CurrentVoltageRatioChangesCountLabel));
    main_->CurrentVoltageRatioLastDateLabel->setText(QString::fromStdString(ratioValues_.CurrentVoltageRatioLastDateLabel));
}

// The error text is dropped, so callers get no sign that a control could not be taken. As a side
// effect, mainValues_ is updated from the controls.
core::MainParameterValues TParametersPage::MainParameters() {
    QString ignored;
    common::ui::TakeFields(this, mainValues_.Fields(), ignored);
    return mainValues_;
}

core::AdditionalParameterValues TParametersPage::AdditionalParameters() {
    QString ignored;
    common::ui::TakeFields(this, additionalValues_.Fields(), ignored);
    return additionalValues_;
}

// The members are replaced before showing, so the values behind the controls and the controls
// themselves agree afterwards.
void TParametersPage::ShowParameters(const core::MainParameterValues& main, const core::AdditionalParameterValues& additional) {
    mainValues_ = main;
    additionalValues_ = additional;
    common::ui::ShowFields(this, mainValues_.Fields());
    common::ui::ShowFields(this, additionalValues_.Fields());
}

}  // namespace manager
