// The administrative and service commands and the reads and writes of their
// dialogs, against the emulated meter (and one hand-made short reply).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "tests/manager/core/MeterSim.h"
#include "manager/core/Access.h"
#include "manager/core/AdminCommands.h"
#include "manager/core/ServiceDialogs.h"
#include "meter34/CRCUtils.h"
#include "meter34/Structures.h"
#include "tests/support/MemoryLink.h"
#include "tests/support/MeterFrames.h"

using namespace manager::core;
using Bytes = std::vector<std::uint8_t>;

namespace {

using ServiceSim = MeterSim;

// Hooks that run a step of the test when the sequence reports a step line.
struct StepHooks : common::OperationHooks {
    // Optional: when left empty, SetStep does nothing. The Internet cases set it to force a
    // refusal once the first record's step is reported, so only the second record is refused.
    std::function<void(const std::string&)> onStep;
    void SetStep(const std::string& text) override {
        if (onStep) onStep(text);
    }
};

// Reads and writes the meter received (session steps and closing left out).
int CommandRequests(const sim34::Emulator& emu) {
    // Counts only frames longer than 9 bytes that start with 0x7E and whose byte 9, with bit 7
    // masked off, is 3 or 4. Shorter frames and any other value at byte 9 are not counted.
    int n = 0;
    for (const auto& r : emu.requests())
        if (r.size() > 9 && r[0] == 0x7E && ((r[9] & 0x7F) == 3 || (r[9] & 0x7F) == 4)) ++n;
    return n;
}

}  // namespace

// An allowance of 3 leaves 2 and an allowance of 1 leaves 0. At 0 the meter refuses, yet
// WithAccess still returns true and the refusal appears only in StatusText.
TEST_F(ServiceSim, AMinusVerificationSaysHowManyCommandsAreLeft) {
    struct Case {
        std::uint8_t allowance;
        const char* status;
    } cases[] = {
        {3, "Команда установки режима поверки А- выполнена! Длительность сессии 1 час.\r\nОсталось 2 команд"},
        {1, "Команда установки режима поверки А- выполнена! Длительность сессии 1 час.\r\nОсталось 0 команд"},
        {0, "Превышен лимит установки режима поверки А-"},
    };
    for (const auto& c : cases) {
        // The allowance is set in the emulated meter before each case, and each case gets its own
        // context, so no status carries over from the case before.
        emu->withMeter([&](sim34::MeterModel& m) { m.state().aMinusAllowance = c.allowance; });
        OperationContext ctx(conn, common::NoHooks(), common::Formats());
        EXPECT_TRUE(WithAccess(ctx, {}, AMinusCheckMode)) << int(c.allowance);
        EXPECT_EQ(ctx.StatusText, c.status);
    }
    // Refused without access.
    OperationContext ctx(conn, common::NoHooks(), common::Formats());
    // This call is not wrapped in WithAccess, so it runs without an access session and the meter
    // refuses it.
    EXPECT_FALSE(AMinusCheckMode(ctx));
    EXPECT_EQ(ctx.StatusText, "Ошибка установки режима поверки А-: Нет прав доступа");
}

// The emulated meter takes 1500 ms to calibrate, five times the 300 ms time-out. Calibrate still
// succeeds with a single request, so it waits once and long rather than retrying.
TEST_F(ServiceSim, CalibrationWaitsOnceAndLongThenTheExchangeValuesAreBack) {
    emu->withMeter([](sim34::MeterModel& m) { m.calibrationMs = 1500; });  // far longer than the window's time-out
    const ExchangeValues exchange{3, 300, 10};
    // The same values go to the link beforehand, so the checks after each Calibrate show the link
    // was set back to them.
    ApplyExchange(conn, exchange);
    OperationContext ctx(conn, common::NoHooks(), common::Formats(), exchange);
    EXPECT_TRUE(Calibrate(ctx));
    EXPECT_EQ(ctx.StatusText, "Калибровка выполнена");
    // A single request shows that the long calibration was not retried.
    EXPECT_EQ(emu->requests().size(), 1u);
    EXPECT_EQ(conn.Link->TryCount, 3u);
    EXPECT_EQ(conn.Link->Timeout, 300);

    // A meter that stays silent is asked once, and the values are back after the failure.
    emu->clearLog();
    // The silenced counter of 1 below shows that one request was left unanswered. At least 9 s
    // passes, far more than three 300 ms tries would take, so the failure also comes from the
    // single long wait.
    emu->setSilence(10);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(Calibrate(ctx));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(9000));
    EXPECT_EQ(ctx.StatusText, "Ошибка выполнения калибровки: Устройство не ответило на запрос");
    EXPECT_EQ(emu->counters().silenced, 1u);
    // The try count and time-out are set back after the failure too, not only after success.
    EXPECT_EQ(conn.Link->TryCount, 3u);
    EXPECT_EQ(conn.Link->Timeout, 300);
}

TEST_F(ServiceSim, TransparentModeAndItsExitWithoutWaiting) {
    OperationContext ctx(conn, common::NoHooks(), common::Formats());
    EXPECT_TRUE(WithAccess(ctx, {}, TransparentMode));
    EXPECT_EQ(ctx.StatusText, "Переход в прозрачный режим выполнен");
    EXPECT_TRUE(emu->transparentMode());

    // With a 5000 ms time-out, any wait for a reply would break the 2500 ms bound checked below.
    // That bound shows the exit is sent without waiting.
    conn.Link->Timeout = 5000;
    emu->clearLog();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(ExitTransparent(ctx));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2500));
    EXPECT_EQ(ctx.StatusText, "Выход из прозрачного режима выполнен");
    // The emulator may leave transparent mode only after ExitTransparent has returned, so this
    // polls for up to 300 × 10 ms = 3 s.
    for (int i = 0; i < 300 && emu->transparentMode(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(emu->transparentMode());
    // The log was cleared before the exit, so the raw input holds only what the exit sent: five
    // asterisks outside any frame.
    const auto raw = emu->rawInput();
    EXPECT_EQ(std::string(raw.begin(), raw.end()), "*****");
}

TEST_F(ServiceSim, InternetApnThenTcpStoppingAtTheFirstFailure) {
    OperationContext ctx(conn, common::NoHooks(), common::Formats());
    InternetValues v;
    v.APNEdit = "x";
    // The "x" put in APNEdit beforehand shows that the read replaces the field with the meter's
    // value.
    ASSERT_TRUE(ReadInternet(ctx, v));
    EXPECT_EQ(ctx.StatusText, "Параметры Internet подключения прочитаны");
    EXPECT_EQ(v.APNEdit, "internet");
    EXPECT_EQ(v.IPEdit, "0.0.0.0");
    EXPECT_EQ(v.PortEdit, 1234);
    EXPECT_FALSE(v.EnableGPRSCheckBox);

    v.APNEdit = "m2m";
    v.PortEdit = 80;
    v.EnableGPRSCheckBox = true;
    ASSERT_TRUE(WithAccess(ctx, {}, [&](OperationContext& x) { return WriteInternet(x, v); }));
    EXPECT_EQ(ctx.StatusText, "Параметры Internet подключения записаны");
    emu->withMeter([](sim34::MeterModel& m) {
        // Only the new text and its terminator are written over the old "internet", so its tail
        // "rnet" and terminator are still there after byte 3.
        EXPECT_EQ(Bytes(m.state().apn.begin(), m.state().apn.begin() + 9), (Bytes{'m', '2', 'm', 0, 'r', 'n', 'e', 't', 0}));
        // The port text likewise goes over the old "1234" in place: "80" and its terminator, then
        // the old '4' and its terminator remain.
        EXPECT_EQ(Bytes(m.state().tcp.begin() + 16, m.state().tcp.begin() + 24), (Bytes{'8', '0', 0, '4', 0, 0, 1, 0}));
    });

    // structureRequests is 1 when the APN record is refused, because the TCP record is then never
    // sent, and 2 when the TCP record is refused.
    struct Case {
        const char* name;
        bool write;
        bool failFirst;  // the meter refuses the APN record already
        const char* status;
        int structureRequests;
    } cases[] = {
        {"read: APN refused", false, true, "Ошибка чтения структуры APN: Ошибка доступа к структуре", 1},
        {"read: TCP refused", false, false, "Ошибка чтения структуры TCP: Ошибка доступа к структуре", 2},
        {"write: APN refused", true, true, "Ошибка записи структуры APN: Ошибка доступа к структуре", 1},
        {"write: TCP refused", true, false, "Ошибка записи структуры TCP: Ошибка доступа к структуре", 2},
    };
    for (const auto& c : cases) {
        // Forced results and the request log are cleared, so each case starts with a meter that
        // refuses nothing and a count of zero.
        emu->clearForcedResults();
        emu->clearLog();
        // The hooks go into the context below. The first step reported after the APN record makes
        // the emulator refuse from then on, so the TCP record is the one refused.
        StepHooks hooks;
        // The refusal starts with the first record, or once the first is done.
        if (c.failFirst) emu->forceResult(0x14, 12);
        else hooks.onStep = [&](const std::string&) { emu->forceResult(0x14, 12); };
        OperationContext x(conn, hooks, common::Formats());
        InternetValues w = v;
        w.APNEdit = "other";
        // Only the write goes through an access session; the read is called directly.
        const bool ok = c.write ? WithAccess(x, {}, [&](OperationContext& y) { return WriteInternet(y, w); })
                                : ReadInternet(x, w);
        EXPECT_FALSE(ok) << c.name;
        EXPECT_EQ(x.StatusText, c.status) << c.name;
        EXPECT_EQ(CommandRequests(*emu), c.structureRequests) << c.name;
        // After a failed read, the values passed in keep what the caller had.
        if (!c.write) {
            EXPECT_EQ(w.APNEdit, "other") << c.name;  // nothing taken from a failed read
        }
    }
    // After a TCP failure the new APN stays in the meter.
    emu->withMeter([](sim34::MeterModel& m) { EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.state().apn.data())), "other"); });
}

TEST_F(ServiceSim, APortAboveItsFieldIsReadAsItStandsAndWrittenBackUnchanged) {
    // The meter holds the port text "70000".
    emu->withMeter([](sim34::MeterModel& m) {
        // Six bytes copy "70000" with its terminator into the port field at offset 16. The call
        // after it recomputes the CRC over the 24 bytes, so the edited record is read without a
        // CRC failure.
        std::memcpy(m.state().tcp.data() + 16, "70000", 6);
        meter34::PutCrc16Xmodem(m.state().tcp.data(), 24);
    });
    // Copies the whole TCP record out of the emulated meter, so the bytes before and after the
    // write can be compared.
    const auto stored = [&] {
        Bytes b;
        emu->withMeter([&](sim34::MeterModel& m) { b.assign(m.state().tcp.begin(), m.state().tcp.end()); });
        return b;
    };
    const Bytes before = stored();
    OperationContext ctx(conn, common::NoHooks(), common::Formats());
    InternetValues v;
    ASSERT_TRUE(ReadInternet(ctx, v)) << ctx.StatusText;
    // The read keeps 70000 even though it does not fit in 16 bits.
    EXPECT_EQ(v.PortEdit, 70000);
    // Another field changed: the port text goes back as it came.
    v.APNEdit = "m2m";
    ASSERT_TRUE(WithAccess(ctx, {}, [&](OperationContext& x) { return WriteInternet(x, v); })) << ctx.StatusText;
    const Bytes after = stored();
    // The six bytes compared are "70000" and its terminator, which came back from the write
    // unchanged.
    EXPECT_EQ(Bytes(after.begin() + 16, after.begin() + 22), Bytes(before.begin() + 16, before.begin() + 22));
    // A port typed beyond 65535 is refused before anything is sent.
    v.PortEdit = 70001;
    // The log is cleared so that only requests made for the refused port are counted.
    emu->clearLog();
    EXPECT_FALSE(WithAccess(ctx, {}, [&](OperationContext& x) { return WriteInternet(x, v); }));
    EXPECT_EQ(ctx.StatusText, "Ошибка записи параметров Internet подключения: в поле «Порт» число 70001 вне 0..65535");
    int writes = 0;
    // Counts write requests only: byte 9 with bit 7 masked off equal to 4.
    for (const auto& r : emu->requests()) writes += r.size() > 9 && r[0] == 0x7E && (r[9] & 0x7F) == 4;
    EXPECT_EQ(writes, 0) << "nothing sent, the APN neither";
}

TEST_F(ServiceSim, DialogWritesReachTheMeterAndReadBack) {
    OperationContext ctx(conn, common::NoHooks(), common::Formats());
    // Wraps each write in an access session, which the meter needs before it takes a write.
    auto write = [&](auto&& op) { return WithAccess(ctx, {}, op); };

    VoltageValues volt{180, 260, {}};
    ASSERT_TRUE(write([&](OperationContext& x) { return WriteVoltage(x, volt); }));
    EXPECT_EQ(ctx.StatusText, "Структура напряжений записана");
    emu->withMeter([](sim34::MeterModel& m) {
        EXPECT_EQ(Bytes(m.state().voltage.begin(), m.state().voltage.end()), (Bytes{0x50, 0x46, 0x90, 0x65, 0xDE, 0xFE}));
    });
    VoltageValues voltRead;
    ASSERT_TRUE(ReadVoltage(ctx, voltRead));
    EXPECT_EQ(ctx.StatusText, "Структура напряжений прочитана");
    EXPECT_EQ(voltRead.VoltageMinEdit, 180);

    ContactorTariffValues contactor;
    // Items 2 and 3 are set to 1 and the rest keep their defaults.
    contactor.ComboBox2 = contactor.ComboBox3 = 1;
    ASSERT_TRUE(write([&](OperationContext& x) { return WriteContactorTariffs(x, contactor); }));
    EXPECT_EQ(ctx.StatusText, "Структура управления контактором по тарифам записана");
    emu->withMeter([](sim34::MeterModel& m) {
        EXPECT_EQ(Bytes(m.state().contactorByTariff.begin(), m.state().contactorByTariff.end()),
                  (Bytes{0x00, 0x01, 0x01, 0x00, 0x01, 0x04}));
    });

    // The two bytes the dialog does not show go back as the meter sent them.
    emu->withMeter([](sim34::MeterModel& m) {
        // Bytes 2 and 3 are not shown in the dialog, and byte 0 has bit 0 clear. The CRC is
        // recomputed after the edit so the record still reads.
        const std::uint8_t f[] = {0x02, 0x80, 0xAA, 0x55};
        std::memcpy(m.state().functions.data(), f, 4);
        meter34::PutCrc16Xmodem(m.state().functions.data(), 4);
    });
    FunctionsValues functions;
    ASSERT_TRUE(ReadFunctions(ctx, functions));
    EXPECT_EQ(ctx.StatusText, "Параметры дополнительных функций прочитаны");
    EXPECT_FALSE(functions.TimeCorrectionCheckBox);
    functions.TimeCorrectionCheckBox = true;
    ASSERT_TRUE(write([&](OperationContext& x) { return WriteFunctions(x, functions); }));
    EXPECT_EQ(ctx.StatusText, "Параметры дополнительных функций записаны");
    emu->withMeter([](sim34::MeterModel& m) {
        // Only bit 0 changed (0x02 to 0x03) when TimeCorrectionCheckBox was set; 0x80, 0xAA and
        // 0x55 came back as the meter held them.
        EXPECT_EQ(Bytes(m.state().functions.begin(), m.state().functions.begin() + 4), (Bytes{0x03, 0x80, 0xAA, 0x55}));
    });

    PulsesValues pulses;
    ASSERT_TRUE(ReadPulses(ctx, pulses));
    EXPECT_EQ(ctx.StatusText, "Число поверочных импульсов прочитано");
    EXPECT_EQ(pulses.total_energy_pulse_thresholdComboBox, 0);
    pulses.total_energy_pulse_thresholdComboBox = 7;
    pulses.act_onlyCheckBox = true;
    ASSERT_TRUE(write([&](OperationContext& x) { return WritePulses(x, pulses); }));
    EXPECT_EQ(ctx.StatusText, "Число поверочных импульсов записано");
    emu->withMeter([](sim34::MeterModel& m) {
        EXPECT_EQ(Bytes(m.state().pulses.begin(), m.state().pulses.begin() + 6), (Bytes{0x00, 0x00, 0xDC, 0x05, 1, 0}));
    });

    LoraPowerValues lora{2};
    ASSERT_TRUE(write([&](OperationContext& x) { return WriteLoraPower(x, lora); }));
    EXPECT_EQ(ctx.StatusText, "Мощность LORA установлена");
    // LoraPowerComboBox is cleared before the read, so the 2 read back can only have come from the
    // meter.
    lora.LoraPowerComboBox = 0;
    ASSERT_TRUE(ReadLoraPower(ctx, lora));
    EXPECT_EQ(ctx.StatusText, "Мощность LORA прочитана");
    EXPECT_EQ(lora.LoraPowerComboBox, 2);

    // The speed of the chosen channel; the write sends the three indices.
    SpeedValues speed;
    // The channel number picks which channel's speed and type the read fills in.
    speed.ChannelNumberComboBox = 2;
    ASSERT_TRUE(ReadSpeed(ctx, speed));
    EXPECT_EQ(ctx.StatusText, "Скорость интерфейса прочитана");
    EXPECT_EQ(speed.ChannelSpeedComboBox, 5);  // the emulator's third channel: 19200, GSM
    EXPECT_EQ(speed.ChannelTypeComboBox, 2);
    // Channel 1, type 3, speed code 8, as the record checked just below confirms.
    speed = {1, 3, 8};
    ASSERT_TRUE(write([&](OperationContext& x) { return WriteSpeed(x, speed); }));
    EXPECT_EQ(ctx.StatusText, "Скорость интерфейса записана");
    emu->withMeter([](sim34::MeterModel& m) {
        EXPECT_EQ(m.state().speeds[1].code, 8);
        EXPECT_EQ(m.state().speeds[1].type, 3);
    });

    CalibrationValues calibration;
    ASSERT_TRUE(ReadCalibration(ctx, calibration));
    std::int16_t expectedI = 0;
    emu->withMeter([&](sim34::MeterModel& m) {
        // The value is read as signed, so a stored value above 0x7FFF compares as negative, like
        // the dialog field.
        expectedI = static_cast<std::int16_t>(meter34::GetU16LE(m.state().calibration.data() + 2));
    });
    EXPECT_EQ(calibration.Channel1CoeffIEdit, expectedI);

    // Passwords and keys: the level is the item's number.
    UserPasswordValues password{1, "4294967295"};
    // "4294967295", the largest 32-bit value, passes the check. Item 1 is stored in the emulator's
    // password slot 2.
    ASSERT_EQ(CheckUserPassword(password), "");
    ASSERT_TRUE(write([&](OperationContext& x) { return WriteUserPassword(x, password); }));
    EXPECT_EQ(ctx.StatusText, "Пароль доступа записан");
    EXPECT_EQ(emu->password(2), 0xFFFFFFFFu);
    // Key B "-1" passes the check and is stored as 0xFFFFFFFF.
    KeysValues keys{"7", "-1"};
    ASSERT_EQ(CheckKeys(keys), "");
    ASSERT_TRUE(write([&](OperationContext& x) { return WriteKeys(x, keys); }));
    EXPECT_EQ(ctx.StatusText, "Ключи доступа записаны");
    EXPECT_EQ(emu->keyA(), 7u);
    EXPECT_EQ(emu->keyB(), 0xFFFFFFFFu);
}

TEST(ServiceChecks, ValuesThatCannotBeSentAreRefusedWithTheFieldsLabel) {
    // Builds values in which only the APN is set, with the given number of 'a' characters.
    const auto apn = [](std::size_t length) {
        InternetValues v;
        v.APNEdit = std::string(length, 'a');
        return v;
    };
    const auto port = [](int number) {
        InternetValues v;
        v.PortEdit = number;
        return v;
    };
    struct Case {
        // Each reason is computed when the table is built, and an empty expected string means the
        // value was accepted.
        std::string reason, expected;
    } cases[] = {
        {CheckUserPassword({0, "12x"}), "неверное значение в поле «Уровень доступа/пароль»"},
        {CheckUserPassword({-1, "1"}), "неверное значение в поле «Уровень доступа/пароль»"},
        {CheckKeys({"1", "4294967296"}), "неверное значение в поле «Ключ Б»"},
        {CheckKeys({"", "1"}), "неверное значение в поле «Ключ А»"},
        {kSpeedDialog.check({0, -1, 3}), "не выбрано значение в поле «Тип»"},
        {kLoraPowerDialog.check({-1}), "не выбрано значение в поле «Мощность mW»"},
        {kContactorTariffDialog.check({0, 0, -1, 0, {}}), "не выбрано значение в поле «Тарифа 3»"},
        {kInternetDialog.check(apn(30)), "в поле «APN» больше 29 символов"},
        {kInternetDialog.check(apn(29)), ""},
        {kInternetDialog.check(port(65536)), "в поле «Порт» число 65536 вне 0..65535"},
        {kInternetDialog.check(port(-1)), "в поле «Порт» число -1 вне 0..65535"},
        {kInternetDialog.check(port(65535)), ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.reason, c.expected);
    // Each write-error prefix ends in ": ", so the reason text follows it directly.
    EXPECT_STREQ(kUserPasswordDialog.writeError, "Ошибка записи пароля доступа: ");
    EXPECT_STREQ(kKeysDialog.writeError, "Ошибка записи ключей доступа: ");
    EXPECT_STREQ(kInternetDialog.writeError, "Ошибка записи параметров Internet подключения: ");
}

// A meter that answers a structure read with fewer bytes than the structure has.
TEST(ServiceShortReply, AShortStructureFailsWithBothLengths) {
    // The connection is built by hand over an in-memory link instead of the emulator, so the reply
    // can be made short.
    meter34::TMeterConnection conn;
    auto link = std::make_unique<testsupport::MemoryLink>();
    link->Timeout = 300;
    // With a single try, the one short reply decides the result.
    link->TryCount = 1;
    link->responder = [](const Bytes& written, testsupport::MemoryLink& l) {
        // Each written frame is unstuffed, and a stuffed reply frame is sent straight back.
        const Bytes req = frames34::Unstuff(written);
        // result, command, structure, index, then three of the six bytes
        l.Send(frames34::Stuff(frames34::ReplyFrame(12345, 4, req[8] & 0x0F, 3, {0x00, 0x14, 23, 0, 0, 0xBF, 0x44, 0x90})));
    };
    // The exchange keeps the link's raw pointer taken before the move; moving the unique_ptr into
    // conn keeps the same object, so that pointer stays valid.
    conn.Exchange = std::make_unique<meter34::TDirect_MeterExchange>(link.get());
    conn.Link = std::move(link);
    conn.Meter = std::make_unique<meter34::TMeter>(conn.Exchange.get());
    conn.Meter->MeterNumber = 12345;
    OperationContext ctx(conn, common::NoHooks(), common::Formats());
    VoltageValues v;
    EXPECT_FALSE(ReadVoltage(ctx, v));
    EXPECT_EQ(ctx.StatusText, "Ошибка чтения структуры напряжений: неверная длина ответа (3 байт вместо 6)");
    // 175 is the default the values had before the read; the failed read left it.
    EXPECT_EQ(v.VoltageMinEdit, 175);  // untouched
    // The meter uses the exchange and the exchange uses the link, so they are reset in that order,
    // each before the object it points to.
    conn.Meter.reset();
    conn.Exchange.reset();
    conn.Link.reset();
}

TEST_F(ServiceSim, CodesNoItemStandsForAreKeptAsTheMeterSentThem) {
    emu->withMeter([](sim34::MeterModel& m) {
        // Speed code 12, type 9 and LoRa power 7 are codes that no item of the dialogs stands for.
        m.state().speeds[2] = {12, 9};
        m.state().loraPower = 7;
    });
    OperationContext ctx(conn, common::NoHooks(), common::Formats());
    SpeedValues speed;
    speed.ChannelNumberComboBox = 2;
    ASSERT_TRUE(ReadSpeed(ctx, speed)) << ctx.StatusText;
    // The read keeps the meter's numbers as they came, even without a matching item.
    EXPECT_EQ(speed.ChannelSpeedComboBox, 12);
    EXPECT_EQ(speed.ChannelTypeComboBox, 9);
    LoraPowerValues lora;
    ASSERT_TRUE(ReadLoraPower(ctx, lora)) << ctx.StatusText;
    EXPECT_EQ(lora.LoraPowerComboBox, 7);
    // Shown and printed as the numbers; a typed value is held to the items.
    const common::Fields fields = speed.Fields();
    // The fields show the raw number as text.
    EXPECT_EQ(common::FieldText(*common::FindField(fields, "ChannelSpeedComboBox")), "12");
    EXPECT_EQ(common::FieldText(*common::FindField(fields, "ChannelTypeComboBox")), "9");
    std::string error;
    // Typing the same "12" fails, because typed text must match one of the items.
    EXPECT_FALSE(common::SetFieldText(*common::FindField(fields, "ChannelSpeedComboBox"), "12", error));
    // Written back unchanged, the meter is asked to take what it sent: this
    // one refuses codes beyond its table.
    EXPECT_FALSE(WithAccess(ctx, {}, [&](OperationContext& x) { return WriteSpeed(x, speed); }));
    // The status is the dialog's write-error prefix followed by the meter's refusal.
    EXPECT_EQ(ctx.StatusText, "Ошибка записи скорости интерфейса: Неверные параметры");
}
