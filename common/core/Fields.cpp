/*
 * Binds named settings to program variables and converts them to and from text. A Field keeps a
 * pointer in a variant, filled by the factories with an int, long long, bool or std::string,
 * together with its kind, edit limits, wider record limits and, for a choice, the item names.
 * FieldText and SetFieldText or SetFieldRecordText reach the variable through that variant.
 * ApplyAssignments applies "NAME=VALUE" strings as a group and sets every field back to its
 * earlier text when one of them fails. Names and items are compared in UTF-8 without regard to the
 * case of Latin and Cyrillic letters.
 */
#include "Fields.h"

#include <algorithm>
#include <type_traits>

#include "IniFile.h"

namespace common {

namespace {

// Next code point of UTF-8 text (0xFFFD for a broken sequence), lower-cased
// for Latin and Cyrillic letters.
char32_t NextLower(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    // The lead byte gives the number of continuation bytes: 0xxxxxxx none, 110xxxxx one, 1110xxxx
    // two, 11110xxx three. Any other lead byte yields U+FFFD and advances by one.
    int extra = b0 < 0x80 ? 0 : (b0 >> 5) == 0x6 ? 1 : (b0 >> 4) == 0xE ? 2 : (b0 >> 3) == 0x1E ? 3 : -1;
    if (extra < 0) {
        ++i;
        return cp;
    }
    cp = extra == 0 ? b0 : extra == 1 ? (b0 & 0x1F) : extra == 2 ? (b0 & 0x0F) : (b0 & 0x07);
    ++i;
    for (int k = 0; k < extra; ++k, ++i) {
        // A bad continuation byte is not consumed, so the next call starts at it.
        if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    if (cp >= 'A' && cp <= 'Z') return cp + 32;
    // For example "Д" (D0 94) decodes to 0x10 << 6 | 0x14 = 0x414 and is lowered to 0x434, "д"; Ё
    // lies outside this range and is mapped on its own.
    if (cp >= 0x0410 && cp <= 0x042F) return cp + 32;  // А..Я
    if (cp == 0x0401) return 0x0451;                    // Ё
    return cp;
}

long long Get(const Field& f) {
    return std::visit(
        [](auto* p) -> long long {
            using T = std::remove_pointer_t<decltype(p)>;
            // A string field counts as 0 as a number.
            if constexpr (std::is_same_v<T, std::string>) return 0;
            else return static_cast<long long>(*p);
        },
        f.target);
}

void Put(const Field& f, long long v) {
    std::visit(
        [v](auto* p) {
            using T = std::remove_pointer_t<decltype(p)>;
            // A bool becomes true for any non-zero value; for other numbers the value is cast to
            // the target type, and a string target is left alone.
            if constexpr (std::is_same_v<T, bool>) *p = v != 0;
            else if constexpr (!std::is_same_v<T, std::string>) *p = static_cast<T>(v);
        },
        f.target);
}

}  // namespace

Field Field::Integer(std::string name, int& v, long long lo, long long hi) {
    Field f;
    f.name = std::move(name);
    f.kind = FieldKind::Integer;
    f.target = &v;
    // Record limits start equal to the edit limits; SetText uses their union when reading a
    // record.
    f.lo = f.recordLo = lo;
    f.hi = f.recordHi = hi;
    return f;
}

Field Field::Integer(std::string name, long long& v, long long lo, long long hi) {
    Field f;
    f.name = std::move(name);
    f.kind = FieldKind::Integer;
    f.target = &v;
    f.lo = f.recordLo = lo;
    f.hi = f.recordHi = hi;
    return f;
}

Field Field::Tick(std::string name, bool& v) {
    Field f;
    f.name = std::move(name);
    f.kind = FieldKind::Tick;
    f.target = &v;
    f.lo = f.recordLo = 0;
    f.hi = f.recordHi = 1;
    return f;
}

Field Field::Choice(std::string name, int& index, std::span<const char* const> items) {
    Field f;
    f.name = std::move(name);
    f.kind = FieldKind::Choice;
    f.target = &index;
    f.items = items;
    // -1 means no item is chosen: three items give the range -1..2.
    f.lo = f.recordLo = -1;
    f.hi = f.recordHi = static_cast<long long>(items.size()) - 1;
    return f;
}

Field Field::Text(std::string name, std::string& v, int maxLength) {
    Field f;
    f.name = std::move(name);
    f.kind = FieldKind::Text;
    f.target = &v;
    // maxLength counts bytes; 0 or less means no limit. A Text field has no numeric limits.
    f.maxLength = maxLength;
    return f;
}

void AddTicks(Fields& fields, const std::string& listName, bool* rows, int count) {
    // Fields are named listName followed by the index ("x0", "x1", ...); rows must hold count
    // values.
    for (int i = 0; i < count; ++i) fields.push_back(Field::Tick(listName + std::to_string(i), rows[i]));
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
        if (NextLower(a, i) != NextLower(b, j)) return false;
    // Texts are equal only when both end together, so "ab" and "abc" differ.
    return i == a.size() && j == b.size();
}

std::string FieldText(const Field& f) {
    switch (f.kind) {
        case FieldKind::Text: return *std::get<std::string*>(f.target);
        case FieldKind::Tick: return Get(f) ? "1" : "0";
        case FieldKind::Choice: {
            const long long i = Get(f);
            // An index past the items is shown as its number, so it can still be read back by
            // SetText.
            if (i < 0) return "";
            return i < static_cast<long long>(f.items.size()) ? f.items[static_cast<std::size_t>(i)] : std::to_string(i);
        }
        case FieldKind::Integer: return std::to_string(Get(f));
    }
    return {};
}

namespace {

bool SetText(const Field& f, std::string_view text, std::string& error, bool record) {
    const std::string t(text);
    // A record may hold values the editor refuses, so it is read with the wider of the two ranges.
    const long long lo = record ? std::min(f.lo, f.recordLo) : f.lo;
    const long long hi = record ? std::max(f.hi, f.recordHi) : f.hi;
    switch (f.kind) {
        case FieldKind::Text:
            if (f.maxLength > 0 && static_cast<int>(t.size()) > f.maxLength) {
                error = "«" + f.name + "»: не длиннее " + std::to_string(f.maxLength) + " байт";
                return false;
            }
            *std::get<std::string*>(f.target) = t;
            return true;
        case FieldKind::Tick: {
            long long v = 0;
            if (!ParseDecimal(t, v, 0, 1)) {
                error = "«" + f.name + "»: 0 или 1, а не «" + t + "»";
                return false;
            }
            Put(f, v);
            return true;
        }
        case FieldKind::Choice: {
            // An empty text means no item is chosen and is stored as -1.
            if (t.empty()) {  // no item chosen
                Put(f, -1);
                return true;
            }
            for (std::size_t i = 0; i < f.items.size(); ++i)
                if (SameTextIgnoringCase(f.items[i], t)) {
                    Put(f, static_cast<long long>(i));
                    return true;
                }
            long long v = 0;
            // An item name is tried first and a number second, with the low end raised to 0 so
            // "-1" is refused: with items {"a","b","c"}, "B" gives 1, "2" gives 2, and "5" fails
            // unless the limits are wider.
            if (ParseDecimal(t, v, std::max(lo, 0LL), hi)) {
                Put(f, v);
                return true;
            }
            std::string list;
            for (const char* item : f.items) list += std::string(list.empty() ? "" : ", ") + "«" + item + "»";
            error = "«" + f.name + "»: нет пункта «" + t + "» (есть " + list + ")";
            return false;
        }
        case FieldKind::Integer: {
            long long v = 0;
            if (!ParseDecimal(t, v)) {
                error = "«" + f.name + "»: не целое число: «" + t + "»";
                return false;
            }
            // The number is parsed first and its range checked after, so each failure has its own
            // message.
            if (v < lo || v > hi) {
                error = "«" + f.name + "»: " + t + " вне диапазона " + std::to_string(lo) + ".." + std::to_string(hi);
                return false;
            }
            Put(f, v);
            return true;
        }
    }
    return false;
}

}  // namespace

bool SetFieldText(const Field& f, std::string_view text, std::string& error) {
    return SetText(f, text, error, false);
}

bool SetFieldRecordText(const Field& f, std::string_view text, std::string& error) {
    return SetText(f, text, error, true);
}

bool WithinLimits(const Field& f) {
    // Text and Tick fields always pass; only the edit limits count here, not the record limits.
    if (f.kind != FieldKind::Integer && f.kind != FieldKind::Choice) return true;
    const long long v = Get(f);
    return v >= f.lo && v <= f.hi;
}

void ClampToLimits(std::span<const Field> fields) {
    for (const Field& f : fields)
        if (f.kind == FieldKind::Integer) Put(f, std::clamp(Get(f), f.lo, f.hi));
}

const Field* FindField(std::span<const Field> fields, std::string_view name) {
    // With duplicate names the first field matching without regard to case wins.
    for (const Field& f : fields)
        if (SameTextIgnoringCase(f.name, name)) return &f;
    return nullptr;
}

bool ApplyAssignments(std::span<const Field> fields, std::span<const std::string> assignments, std::string& error) {
    std::vector<std::string> before;
    before.reserve(fields.size());
    // Each field's text is saved first so that a failed list can be rolled back entirely,
    // assignments made earlier in it included.
    for (const Field& f : fields) before.push_back(FieldText(f));
    auto restore = [&] {
        std::string ignored;
        // Restoring uses the record limits, so a value that was held before but lies outside the
        // edit limits still goes back; errors are ignored.
        for (std::size_t i = 0; i < fields.size(); ++i) SetFieldRecordText(fields[i], before[i], ignored);
    };
    for (const std::string& a : assignments) {
        const auto eq = a.find('=');
        // An assignment with no "=" or an empty name is refused; the value is everything after the
        // first "=", so it may contain more of them.
        if (eq == std::string::npos || eq == 0) {
            error = "«" + a + "»: нужно ИМЯ=ЗНАЧЕНИЕ";
            restore();
            return false;
        }
        const Field* f = FindField(fields, std::string_view(a).substr(0, eq));
        if (!f) {
            error = "нет поля «" + a.substr(0, eq) + "»";
            restore();
            return false;
        }
        if (!SetFieldText(*f, std::string_view(a).substr(eq + 1), error)) {
            restore();
            return false;
        }
    }
    return true;
}

}  // namespace common
