// Copying a meter through the window, as an engineer does it: "Прочитать
// параметры" of the source, "Сохранить профиль", then in a window started
// anew "Прочитать параметры" of the target (its security group),
// "Загрузить профиль" and "Записать параметры". The target then holds what
// the source held, field by field, also values beyond the controls' limits
// and zone tariffs without a selection. A few random configurations per
// version (the core's test runs hundreds through the same sequences).
#include "Fixture.h"
#include "tests/console/core/RandomMemory.h"

namespace {

constexpr std::uint32_t kSeed = 777;
constexpr int kImagesPerVersion = 3;

struct CopyThroughWindow : ConnectedMeterFixture {
    void Set(const randommemory::Memory& memory) {
        for (const auto& r : memory) ASSERT_TRUE(meter.setRecord(r.code, static_cast<std::uint16_t>(r.index), r.data));
    }
    // Runs an action that ends in "Выполнено успешно!" or the named box.
    void Run(const char* action, const QString& box = QStringLiteral("Выполнено успешно!")) {
        ui->Clear();
        const auto ended = meter.counters().sessionsEnded;
        Action(action)->trigger();
        ASSERT_EQ(ui->boxes.size(), 1u) << action << "\n" << BoxTexts(*ui);
        ASSERT_TRUE(ui->Last().text.startsWith(box)) << action << "\n" << BoxTexts(*ui);
        if (box.startsWith(QStringLiteral("Выполнено"))) {
            ASSERT_TRUE(meter.waitUntil([&](const sim5x::Counters& n) { return n.sessionsEnded >= ended + 2; }, 10000));
        }
    }
    // A window started anew on the same line.
    void NewWindow() {
        w->close();
        w.reset();
        w = std::make_unique<console::TFrmMain>(SettingsPath());
        ConnectSerial(meter.ptyPath());
        ASSERT_NE(w->CurrentLink, nullptr) << BoxTexts(*ui);
        AddressDefaultMeter();
    }
};

}  // namespace

TEST_F(CopyThroughWindow, TheCopyHoldsWhatTheSourceHeld) {
    randommemory::Generator random(kSeed);
    const QString profile = dir.filePath("copy.mprof");
    for (const int version : {51, 52, 53, 54}) {
        for (int image = 0; image < kImagesPerVersion; ++image) {
            const std::string trace = "seed " + std::to_string(kSeed) + ", version " + std::to_string(version) +
                                      ", image " + std::to_string(image);
            meter.setVersion(version);
            const randommemory::Memory source = random.Make(version);
            Set(source);
            Run("ReadParametersAction");
            ui->fileAnswers.push_back(profile);
            Run("SaveProfileAction", QStringLiteral("Профиль успешно сохранен."));

            NewWindow();
            Set(random.Make(version));  // the target, configured otherwise
            Run("ReadParametersAction");
            ui->fileAnswers.push_back(profile);
            Run("LoadProfileAction", QStringLiteral("Профиль успешно загружен."));
            ASSERT_EQ(ui->Last().text.count(QStringLiteral("замечани")), 0) << trace << "\n" << BoxTexts(*ui);
            ui->inputAnswers.push_back(QStringLiteral("0"));
            Run("WriteParametersAction");

            for (const auto& r : source) {
                const std::string diff = randommemory::FirstDifference(r.code, r.index, version, r.data,
                                                                       meter.record(r.code, static_cast<std::uint16_t>(r.index)));
                ASSERT_TRUE(diff.empty()) << trace << ": " << diff;
            }
        }
    }
}
