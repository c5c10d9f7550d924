/*
 * Converts between the values of the service dialogs and the byte records of the meter structures,
 * and lists each dialog's controls as fields. Each Decode function fills a values struct from a
 * record and keeps the bytes it read. The matching Encode function starts from those kept bytes,
 * overwrites only what the user changed, and seals the record with its CRC through Sealed. A value
 * left as shown therefore goes back with the exact bytes it came from, so unshown bytes survive
 * only when a decode has run before the encode.
 */
#include "ServiceRecords.h"

#include <algorithm>
#include <cstring>

#include "common/core/IniFile.h"
#include "meter34/CRCUtils.h"
#include "meter34/Structures.h"

namespace manager::core {

using common::Field;
using meter34::GetU16LE;
using meter34::GetU32LE;
using meter34::PutU16LE;
using meter34::PutU32LE;

namespace {

// A flag byte or word of the meter: set only when it is exactly 1.
bool Flag(unsigned v) { return v == 1; }

// Text of a zero-terminated field (the whole field when there is no zero).
std::string FieldString(const std::uint8_t* p, std::size_t size) {
    // With no zero byte, end is p + size, so the whole field becomes the text.
    const auto* end = std::find(p, p + size, std::uint8_t{0});
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
}

// text and its terminating zero over the field as last read; false when it
// does not fit.
bool PutString(std::uint8_t* field, std::size_t size, const std::string& text) {
    // A text of size bytes or more leaves no room for its zero, and the field is then left
    // untouched. Bytes after the zero keep what the field already held.
    if (text.size() + 1 > size) return false;
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = 0;
    return true;
}

// Takes the record by value and puts the CRC of its first N - 2 bytes into the last two, so
// callers fill everything but the check.
template <std::size_t N>
std::array<std::uint8_t, N> Sealed(std::array<std::uint8_t, N> record) {
    meter34::PutCrc16Xmodem(record.data(), N - 2);
    return record;
}

}  // namespace

bool ParseNumber32(const std::string& text, std::int32_t& out) {
    long long v = 0;
    // Accepts both signed and unsigned 32-bit spellings; the cast through uint32 wraps the
    // unsigned half, so 4294967295 becomes -1 and 2147483648 becomes -2147483648.
    if (!common::ParseDecimal(text, v, -2147483648LL, 4294967295LL)) return false;
    out = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return true;
}

common::Fields UserPasswordValues::Fields() {
    return {Field::Choice("PasswordLevelComboBox", PasswordLevelComboBox, kLevelItems),
            Field::Text("PasswordValueEdit", PasswordValueEdit)};
}

common::Fields KeysValues::Fields() { return {Field::Text("KeyAEdit", KeyAEdit), Field::Text("KeyBEdit", KeyBEdit)}; }

common::Fields SpeedValues::Fields() {
    // The meter's codes are bytes: one no item stands for is shown as its number.
    return {Field::Choice("ChannelNumberComboBox", ChannelNumberComboBox, kChannelItems),
            Field::Choice("ChannelSpeedComboBox", ChannelSpeedComboBox, kSpeedItems).Holds(-1, 255),
            Field::Choice("ChannelTypeComboBox", ChannelTypeComboBox, kTypeItems).Holds(-1, 255)};
}

common::Fields VoltageValues::Fields() {
    // The record holds 0.01 V in 16 bits: up to 655 whole volts.
    return {Field::Integer("VoltageMinEdit", VoltageMinEdit, kMin, kMax).Holds(0, 655),
            Field::Integer("VoltageMaxEdit", VoltageMaxEdit, kMin, kMax).Holds(0, 655)};
}

void DecodeVoltage(const std::uint8_t* record, VoltageValues& v) {
    // Integer division drops the hundredths: a stored 17550 (175.50 V) shows as 175.
    v.VoltageMinEdit = GetU16LE(record) / 100;
    v.VoltageMaxEdit = GetU16LE(record + 2) / 100;
    // Keeps the four threshold bytes so that EncodeVoltage can return the hundredths of a
    // threshold the user did not change.
    v.LastRead.emplace();
    std::copy_n(record, 4, v.LastRead->begin());
}

std::array<std::uint8_t, kVoltageSize> EncodeVoltage(const VoltageValues& v) {
    std::array<std::uint8_t, kVoltageSize> r{};
    const int values[] = {v.VoltageMinEdit, v.VoltageMaxEdit};
    for (int i = 0; i < 2; ++i) {
        std::uint8_t* at = r.data() + 2 * i;
        // A threshold whose whole volts still match the read goes back byte for byte: 17550 stays
        // 17550 while the edit shows 175, and changed to 180 it is written as 18000.
        if (v.LastRead && GetU16LE(v.LastRead->data() + 2 * i) / 100 == values[i])
            std::copy_n(v.LastRead->data() + 2 * i, 2, at);
        else
            PutU16LE(at, static_cast<std::uint16_t>(values[i] * 100));
    }
    return Sealed(r);
}

common::Fields ContactorTariffValues::Fields() {
    return {Field::Choice("ComboBox1", ComboBox1, kActionItems), Field::Choice("ComboBox2", ComboBox2, kActionItems),
            Field::Choice("ComboBox3", ComboBox3, kActionItems), Field::Choice("ComboBox4", ComboBox4, kActionItems)};
}

void DecodeContactorTariffs(const std::uint8_t* record, ContactorTariffValues& v) {
    int* boxes[] = {&v.ComboBox1, &v.ComboBox2, &v.ComboBox3, &v.ComboBox4};
    // Any byte other than 1, such as 0 or 2, shows as item 0.
    for (int t = 0; t < 4; ++t) *boxes[t] = Flag(record[t]) ? 1 : 0;
    v.LastRead.emplace();
    std::copy_n(record, 4, v.LastRead->begin());
}

std::array<std::uint8_t, kContactorTariffSize> EncodeContactorTariffs(const ContactorTariffValues& v) {
    std::array<std::uint8_t, kContactorTariffSize> r{};
    const int boxes[] = {v.ComboBox1, v.ComboBox2, v.ComboBox3, v.ComboBox4};
    for (int t = 0; t < 4; ++t) {
        // Compares in decoded form: a read byte of 2 showed item 0, so with the box still at 0 the
        // 2 is written back. Only a changed box writes 0 or 1.
        const bool asRead = v.LastRead && (Flag((*v.LastRead)[t]) ? 1 : 0) == boxes[t];
        r[t] = asRead ? (*v.LastRead)[t] : static_cast<std::uint8_t>(boxes[t] == 1);
    }
    return Sealed(r);
}

common::Fields InternetValues::Fields() {
    return {Field::Text("APNEdit", APNEdit, kApnLength),
            Field::Integer("PortEdit", PortEdit, 0, kMaxPort).Holds(0, kMaxPortText),
            Field::Text("IPEdit", IPEdit, 15),
            Field::Tick("EnableGPRSCheckBox", EnableGPRSCheckBox)};
}

void DecodeApn(const std::uint8_t* record, InternetValues& v) {
    // All 30 text bytes are kept so EncodeApn can restore the bytes after the terminating zero.
    std::memcpy(v.apnBytes.data(), record, v.apnBytes.size());
    v.APNEdit = FieldString(record, 30);
}

void DecodeTcp(const std::uint8_t* record, InternetValues& v) {
    std::memcpy(v.tcpBytes.data(), record, v.tcpBytes.size());
    v.tcpRead = true;
    v.IPEdit = FieldString(record, 16);
    long long port = 0;
    // A port text that is not a decimal number within 0..kMaxPortText reads as 0; "70000" reads as
    // 70000, above kMaxPort.
    v.PortEdit = common::ParseDecimal(FieldString(record + 16, 6), port, 0, InternetValues::kMaxPortText)
                     ? static_cast<int>(port)
                     : 0;
    // The GPRS word is ticked only when it is exactly 1; another value such as 2 shows unticked.
    v.EnableGPRSCheckBox = Flag(GetU16LE(record + 22));
}

bool EncodeApn(const InternetValues& v, std::array<std::uint8_t, kApnSize>& record) {
    std::copy(v.apnBytes.begin(), v.apnBytes.end(), record.begin());
    // When the text does not fit, no CRC is written, so the record is usable only when this
    // returns true.
    if (!PutString(record.data(), 30, v.APNEdit)) return false;
    // The CRC covers the 30 text bytes and fills the last two of the 32.
    meter34::PutCrc16Xmodem(record.data(), 30);
    return true;
}

bool PortAsRead(const InternetValues& v) {
    if (!v.tcpRead) return false;
    InternetValues read;
    // Decodes the kept bytes again so the comparison uses the dialog's own parsing: a read "70000"
    // left at 70000 counts as unchanged.
    DecodeTcp(v.tcpBytes.data(), read);
    return read.PortEdit == v.PortEdit;
}

std::array<std::uint8_t, kTcpSize> EncodeTcp(const InternetValues& v) {
    std::array<std::uint8_t, kTcpSize> r{};
    std::copy(v.tcpBytes.begin(), v.tcpBytes.end(), r.begin());
    // The address field is always overwritten; the bytes after its zero keep what was read.
    PutString(r.data(), 16, "0.0.0.0");
    // Only a changed port is written, clamped to 0..kMaxPort, so a read port above kMaxPort goes
    // back as its original text. The bytes of the six after the new text's zero stay as read.
    if (!PortAsRead(v)) PutString(r.data() + 16, 6, std::to_string(std::clamp(v.PortEdit, 0, InternetValues::kMaxPort)));
    // The word is rewritten only when the tick differs from what the read word showed, so a read 2
    // left unticked stays 2.
    if (!v.tcpRead || Flag(GetU16LE(v.tcpBytes.data() + 22)) != v.EnableGPRSCheckBox)
        PutU16LE(r.data() + 22, v.EnableGPRSCheckBox ? 1 : 0);
    return Sealed(r);
}

common::Fields FunctionsValues::Fields() { return {Field::Tick("TimeCorrectionCheckBox", TimeCorrectionCheckBox)}; }

void DecodeFunctions(const std::uint8_t* record, FunctionsValues& v) {
    std::memcpy(v.bytes.data(), record, v.bytes.size());
    v.TimeCorrectionCheckBox = (GetU16LE(record) & 1) != 0;
}

std::array<std::uint8_t, kFunctionsSize> EncodeFunctions(const FunctionsValues& v) {
    std::array<std::uint8_t, kFunctionsSize> r{};
    std::copy(v.bytes.begin(), v.bytes.end(), r.begin());
    // Replaces bit 0 of the low byte only; the other flag bits and bytes 1..3 stay as read.
    r[0] = static_cast<std::uint8_t>((r[0] & ~1u) | (v.TimeCorrectionCheckBox ? 1u : 0u));
    return Sealed(r);
}

common::Fields PulsesValues::Fields() {
    return {Field::Choice("total_energy_pulse_thresholdComboBox", total_energy_pulse_thresholdComboBox, kPulseItems),
            Field::Tick("act_onlyCheckBox", act_onlyCheckBox), Field::Tick("one_izm_elCheckBox", one_izm_elCheckBox)};
}

void DecodePulses(const std::uint8_t* record, PulsesValues& v) {
    std::memcpy(v.bytes.data(), record, v.bytes.size());
    v.bytesRead = true;
    const auto stored = static_cast<std::int32_t>(GetU32LE(record));
    const auto& table = PulsesValues::kStored;
    const auto* at = std::find(std::begin(table), std::end(table), stored);
    // A constant missing from kStored maps to index 7, the last item.
    v.total_energy_pulse_thresholdComboBox = at == std::end(table) ? 7 : static_cast<int>(at - std::begin(table));
    v.act_onlyCheckBox = Flag(record[4]);
    v.one_izm_elCheckBox = Flag(record[5]);
}

std::array<std::uint8_t, kPulsesSize> EncodePulses(const PulsesValues& v) {
    std::array<std::uint8_t, kPulsesSize> r{};
    std::copy(v.bytes.begin(), v.bytes.end(), r.begin());
    PulsesValues read;
    if (v.bytesRead) DecodePulses(v.bytes.data(), read);
    // The clamp keeps kStored from being indexed outside its eight entries.
    const int item = std::clamp(v.total_energy_pulse_thresholdComboBox, 0, 7);
    // An unchanged item keeps the read constant: one outside the table showed as item 7, and left
    // at 7 it goes back unaltered rather than as kStored[7].
    if (!v.bytesRead || read.total_energy_pulse_thresholdComboBox != item)
        PutU32LE(r.data(), static_cast<std::uint32_t>(PulsesValues::kStored[item]));
    // Byte 5 is never set here, so it returns exactly as read.
    if (!v.bytesRead || read.act_onlyCheckBox != v.act_onlyCheckBox) r[4] = v.act_onlyCheckBox ? 1 : 0;
    return Sealed(r);
}

common::Fields CalibrationValues::Fields() {
    return {Field::Integer("Channel1CoeffIEdit", Channel1CoeffIEdit, -32768, 32767),
            Field::Integer("Channel1CoeffPEdit", Channel1CoeffPEdit, -32768, 32767),
            Field::Integer("Channel1CoeffVEdit", Channel1CoeffVEdit, -32768, 32767),
            Field::Integer("Channel2CoeffIEdit", Channel2CoeffIEdit, -32768, 32767),
            Field::Integer("Channel2CoeffPEdit", Channel2CoeffPEdit, -32768, 32767),
            Field::Integer("Channel2CoeffVEdit", Channel2CoeffVEdit, -32768, 32767)};
}

void DecodeCalibration(const std::uint8_t* record, CalibrationValues& v) {
    const auto at = [record](int channel, int offset) {
        // Each channel is 20 bytes wide, and the int16 cast sign-extends, so 0xFFFF at channel 1
        // offset 8 (byte 28) reads as -1.
        return static_cast<int>(static_cast<std::int16_t>(GetU16LE(record + 20 * channel + offset)));
    };
    v.Channel1CoeffIEdit = at(0, 2);
    v.Channel1CoeffPEdit = at(0, 8);
    v.Channel1CoeffVEdit = at(0, 16);
    v.Channel2CoeffIEdit = at(1, 2);
    v.Channel2CoeffPEdit = at(1, 8);
    v.Channel2CoeffVEdit = at(1, 16);
}

common::Fields LoraPowerValues::Fields() {
    return {Field::Choice("LoraPowerComboBox", LoraPowerComboBox, kPowerItems).Holds(-1, 255)};
}

}  // namespace manager::core
