/*
 * Runs the read-all and write-all of the meter's parameter areas, and the identifier write, over
 * the link held in OperationContext. kReadSteps and kWriteSteps fix the order of the areas and
 * their messages. Each step is looked up in the area table and expanded into the records the
 * meter's version has: ReadRecords decodes each reply into AreaValues, while WriteAllAreas first
 * encodes every record into a plan and then sends the plan. Every record, failed or not, is
 * counted in AreaSequenceReport and shown on the step line. A shared Progress counts records
 * against a total worked out beforehand, and cancel is polled after pending events are handled.
 */
#include "AreaSequences.h"

#include "common/core/IniFile.h"
#include "console/link/CounterCommunication.h"

namespace console::core {

namespace {

// "времнных" is how the meter's engineers know these lines.
constexpr AreaStep kReadSteps[] = {
    {Area::Identification, "Прочитали идентификационную область", "Ошибка чтения идентификационной области"},
    {Area::Parameters, "Прочитали область параметров", "Ошибка чтения области параметров"},
    {Area::Parameters2, "Прочитали области параметров2", "Ошибка чтения области параметров2"},
    {Area::AdditionalParameters, "Прочитали область доп.параметров", "Ошибка чтения области доп.параметров"},
    {Area::SeasonChange, "Прочитали область смены сезона", "Ошибка чтения области смены сезона"},
    {Area::LimitThresholds, "Прочитали область лимитов", "Ошибка чтения области лимитов"},
    {Area::Tariffs, "Прочитали область тарифов сезон: {a1} тариф: {b1}",
     "Ошибка чтения области тарифов сезон: {a1} тариф: {b1}"},
    {Area::PowerMaxByTariff, "Прочитали область макс. мощность для тарифа: {b1}",
     "Ошибка чтения области макс. мощность для тарифа: {b1}"},
    {Area::PowerExcessTime, "Прочитали область время превышения макс. мощность для тарифа: {b1}",
     "Ошибка чтения области время превышения макс. мощность для тарифа: {b1}"},
    {Area::TimeZones, "Прочитали область времнных зон сезон: {a1} временная зона: {b1}",
     "Ошибка чтения области времнных зон сезон: {a1} временная зона: {b1}"},
    {Area::Holidays, "Прочитали область праздников: {b1}", "Ошибка чтения области праздников: {b1}"},
    {Area::BillingDay, "Прочитали область день расчетного периода", "Ошибка чтения области день расчетного периода"},
    {Area::ContactorControl, "Прочитали область управления контактором",
     "Ошибка чтения области управления контактором"},
    {Area::ExtraChannels, "Прочитали область управления доп. каналом", "Ошибка чтения области управления доп. каналом"},
    {Area::TransformationRatio, "Прочитали область коэффициент трансформации",
     "Ошибка чтения области коэффициент трансформации"},
    {Area::PeakTariff, "Прочитали область тариф пикового потребления",
     "Ошибка чтения области тариф пикового потребления"},
};

// Version 54 has neither the peak tariff nor the ratio: its write ends after the passwords.
constexpr AreaStep kWriteSteps[] = {
    {Area::Identification, "Записали идентификационную область", "Ошибка записи идентификационной области"},
    {Area::Parameters2, "Записали область параметров2", "Ошибка записи области параметров2"},
    {Area::Parameters, "Записали область параметров", "Ошибка записи области параметров"},
    {Area::AdditionalParameters, "Записали область доп. параметров", "Ошибка записи области доп. параметров"},
    {Area::SeasonChange, "Записали область даты смены сезона", "Ошибка записи области даты смены сезона"},
    {Area::LimitThresholds, "Записали область лимитов", "Ошибка записи области лимитов"},
    {Area::Tariffs, "Записали область тарифов сезон: {a1} тариф: {b1}",
     "Ошибка записи области тарифов сезон: {a1} тариф: {b1}"},
    {Area::PowerMaxByTariff, "Записали область макс. мощность для тарифа: {b1}",
     "Ошибка записи области макс. мощность для тарифа: {b1}"},
    {Area::PowerExcessTime, "Записали область Время превышения макс. мощность для тарифа: {b1}",
     "Ошибка записи области Время превышения макс. мощность для тарифа: {b1}"},
    {Area::TimeZones, "Записали область времнных зон сезон: {a1} временная зона: {b1}",
     "Ошибка записи области времнных зон сезон: {a1} временная зона: {b1}"},
    {Area::Holidays, "Записали область праздников: {b1}", "Ошибка записи области праздников: {b1}"},
    {Area::BillingDay, "Записали область день расчетного периода", "Ошибка записи области день расчетного периода"},
    {Area::ExtraChannels, "Записали область управления доп. каналом", "Ошибка записи области управления доп. каналом"},
    {Area::ContactorControl, "Записали область управления контактором",
     "Ошибка записи области управления контактором"},
    {Area::Passwords, "Записали область паролей: {b1}", "Ошибка записи области паролей: {b1}"},
    {Area::PeakTariff, "Записали область тариф пикового потребления",
     "Ошибка записи области тариф пикового потребления"},
    {Area::TransformationRatio, "Записали область коэффициент трансформации",
     "Ошибка записи области коэффициент трансформации"},
};

// The message of record index of area.
std::string Message(const char* pattern, const AreaTable& area, int version, int index) {
    // The index is split into part and entry by the version's per-part count. With a count of 4,
    // index 5 gives a = 1 and b = 1, shown as "сезон: 2 тариф: 2".
    const int per = area.PerPart(version);
    const int a = index / per, b = index % per;
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        // Only the exact tokens "{a1}" and "{b1}" are replaced, and any other brace is copied as
        // text. The checks stop at the terminator, so a pattern ending in "{" is not read past its
        // end.
        if (p[0] == '{' && (p[1] == 'a' || p[1] == 'b') && p[2] == '1' && p[3] == '}') {
            out += std::to_string((p[1] == 'a' ? a : b) + 1);
            // Skips the rest of the token; the loop's ++p then steps over the closing brace.
            p += 3;
        } else {
            out += *p;
        }
    }
    return out;
}

bool Cancelled(OperationContext& ctx) {
    // Pending events are handled first, so a click on cancel reaches the hooks before the flag is
    // read.
    ctx.Hooks.ProcessEvents();
    return ctx.Hooks.CancelRequested();
}

void Report(OperationContext& ctx, AreaSequenceReport& report, bool ok, const AreaStep& step, const AreaTable& area,
            int version, int index) {
    // Every record is counted, failed ones included, so records minus failed.size() is the number
    // that succeeded.
    ++report.records;
    const std::string text = Message(ok ? step.done : step.failed, area, version, index);
    if (!ok) {
        report.failed.push_back(text);
        // failedRecords grows together with failed, so entry k of each list describes the same
        // record.
        report.failedRecords.emplace_back(area.code, index);
    }
    ctx.Hooks.SetStep(text);
}

// A record ready to go.
struct Planned {
    // These point into kWriteSteps and the area table, which are static, so the pointers stay
    // valid for as long as the plan is sent.
    const AreaStep* step;
    const AreaTable* area;
    int index;
    // The record already encoded and sealed, sized for the meter's version.
    std::vector<std::uint8_t> record;
    // The password this record is sent with; later password entries take it from their own record.
    std::uint16_t password;
};

}  // namespace

std::span<const AreaStep> ReadAllSteps() { return kReadSteps; }
std::span<const AreaStep> WriteAllSteps() { return kWriteSteps; }

std::uint16_t CurrentPasswordOf(const std::string& text) {
    long long p = 0;
    // A text that is not a decimal number gives 0.
    if (!common::ParseDecimal(text, p)) return 0;
    // The cast keeps only the low 16 bits: 65537 gives 1 and -1 gives 65535.
    return static_cast<std::uint16_t>(p);
}

namespace {

// Counts the records of a sequence for the progress bar.
struct Progress {
    OperationContext& ctx;
    int total;
    int done = 0;
    // Each call advances by one record. total is fixed when the Progress is made, so it must equal
    // the number of records the sequence visits.
    void Step() { ctx.Hooks.SetProgress(++done, total); }
};

// The records of the read-all the meter's version has of area (all areas: 0xFF).
int ReadCount(int version, int code) {
    int n = 0;
    for (const AreaStep& step : kReadSteps) {
        // 0xFF counts every step; any other code counts only that area's step. Every code in
        // kReadSteps has a row in the area table, so FindArea does not return null here.
        if (code != 0xFF && step.area != code) continue;
        const AreaTable& area = *FindArea(step.area);
        // An area the version lacks adds nothing, so a version without the peak tariff gets a
        // smaller total.
        if (area.On(version)) n += area.Count(version);
    }
    return n;
}

bool ReadRecords(OperationContext& ctx, std::uint8_t code, AreaValues& v, AreaSequenceReport& report,
                 Progress& progress) {
    const int version = ctx.Link.CounterVersion;
    for (const AreaStep& step : kReadSteps) {
        // Each area code appears once in kReadSteps, so at most one step matches.
        if (step.area != code) continue;
        const AreaTable& area = *FindArea(step.area);
        if (!area.On(version)) continue;
        for (int i = 0; i < area.Count(version); ++i) {
            // Returning here leaves the remaining records unread and their controls unchanged.
            if (Cancelled(ctx)) return false;
            // The seal is not looked at: a reply must hold the record's data.
            const bool ok = ctx.Link.ReadArea(area.code, static_cast<std::uint16_t>(i)) &&
                            ctx.Link.AreaDataLength >= area.Size(version) - 2;
            // Only a good reply is decoded; a failed or short one is still reported and counted as
            // a progress step.
            if (ok) DecodeRecord(area, i, version, ctx.Link.AreaData.data(), v, ctx.Formats);
            Report(ctx, report, ok, step, area, version, i);
            progress.Step();
        }
    }
    return true;
}

}  // namespace

bool ReadAreaRecords(OperationContext& ctx, std::uint8_t code, AreaValues& v, AreaSequenceReport& report) {
    // The progress bar covers only this one area's records.
    Progress progress{ctx, ReadCount(ctx.Link.CounterVersion, code)};
    return ReadRecords(ctx, code, v, report, progress);
}

bool ReadAllAreas(OperationContext& ctx, AreaValues& v, AreaSequenceReport& report) {
    // One Progress is shared by every ReadRecords call, so the bar runs once from zero to the
    // total of all areas.
    Progress progress{ctx, ReadCount(ctx.Link.CounterVersion, 0xFF)};
    // Prices and amounts are in the unit of the meter's money mode.
    v.RublesMode = ctx.Link.RublesMode;
    // Areas are read one call each in kReadSteps order. A failed record does not stop the loop;
    // only cancel does.
    for (const AreaStep& step : kReadSteps)
        if (!ReadRecords(ctx, step.area, v, report, progress)) return false;
    return true;
}

bool WriteAllAreas(OperationContext& ctx, const AreaValues& v, std::uint16_t password, AreaSequenceReport& report,
                   std::vector<ValueProblem>& problems, const common::DateTime& now) {
    const int version = ctx.Link.CounterVersion;
    // Every control is checked before anything is planned. With any problem, nothing is sent and
    // problems lists every fault found.
    problems = CheckAreaValues(v, version, ctx.Formats);
    if (!problems.empty()) return false;

    std::vector<Planned> plan;
    for (const AreaStep& step : kWriteSteps) {
        const AreaTable& area = *FindArea(step.area);
        if (!area.On(version)) continue;
        for (int i = 0; i < area.Count(version); ++i) {
            // Each record starts with the caller's current password; only the later password
            // entries replace it below.
            Planned p{&step, &area, i, std::vector<std::uint8_t>(static_cast<std::size_t>(area.Size(version))), password};
            // The result is not looked at here, because the same values already passed
            // CheckAreaValues.
            EncodeRecord(area, i, version, v, p.record.data(), now, ctx.Formats, problems);
            // Entry 0 of the passwords still needs the current password; the meter
            // asks for the new one from then on.
            if (area.code == Area::Passwords && i > 0) p.password = static_cast<std::uint16_t>(GetUInt16BE(p.record.data()));
            plan.push_back(std::move(p));
        }
    }

    // Once set, every remaining record is skipped while the loop runs on. Skipped records are
    // neither reported nor counted in the progress.
    bool cancelled = false;
    Progress progress{ctx, static_cast<int>(plan.size())};
    for (const Planned& p : plan) {
        // The password entries go as one: cancel is looked at before the first only.
        const bool laterPassword = p.area->code == Area::Passwords && p.index > 0;
        // Cancel is not polled before password entries after the first, so a request made during
        // them is seen at the next area.
        if (cancelled || (!laterPassword && Cancelled(ctx))) {
            cancelled = true;
            continue;
        }
        const bool passwordEntry = p.area->code == Area::Passwords;
        // Password entries use the password stored in their plan entry; every other area uses the
        // running value, which changes after entry 0.
        const std::uint16_t with = passwordEntry ? p.password : password;
        const bool ok = ctx.Link.WriteArea(p.area->code, static_cast<std::uint16_t>(p.index), with, p.record.data(),
                                           static_cast<int>(p.record.size()));
        // Once entry 0 is taken the meter asks for the new password, also for
        // the areas after the passwords.
        if (passwordEntry && p.index == 0 && ok) password = GetUInt16BE(p.record.data());
        Report(ctx, report, ok, *p.step, *p.area, version, p.index);
        progress.Step();
    }
    // Failed records do not change the result; only cancel makes it false.
    return !cancelled;
}

bool WriteIdentifier(OperationContext& ctx, std::uint32_t identifier, std::uint16_t password,
                     const common::DateTime& now) {
    // A fresh value set, so only the identification area is filled from the meter.
    AreaValues v;
    AreaSequenceReport read;
    // The read also fills IdentificationByte8, which EncodeRecord writes back at byte 8.
    ReadAreaRecords(ctx, Area::Identification, v, read);
    // No records means either the version lacks the area or cancel came before the read. A failed
    // record means the reply was refused or too short.
    if (read.records == 0 || !read.failed.empty()) return false;
    // Only the identifier control changes. The other fields go back as they were read, except the
    // init stamp, which becomes now.
    v.Text(ControlIndex("identIDEdit")) = std::to_string(identifier);
    const AreaTable& area = *FindArea(Area::Identification);
    const int version = ctx.Link.CounterVersion;
    std::vector<std::uint8_t> record(static_cast<std::size_t>(area.Size(version)));
    std::vector<ValueProblem> problems;
    // The record is sent only when every field encoded; the problems found are dropped.
    if (!EncodeRecord(area, 0, version, v, record.data(), now, ctx.Formats, problems)) return false;
    return ctx.Link.WriteArea(area.code, 0, password, record.data(), static_cast<int>(record.size()));
}

}  // namespace console::core
