#pragma once
// "Прочитать параметры" and "Записать параметры": every area of the two
// parameter pages read into the values, or written from them, one record
// after another in a fixed order, each with its message on the step line.
// Both run inside the meter session (the version is the meter's).
//
// A failed area only shows its error message and the sequence goes on; only
// cancel ends it early (false). Each record sent or read is a step of the
// progress (OperationHooks::SetProgress, of all the sequence's records). The password area is written, never read:
// entry 0 with the current password, the later entries with the new one
// (the meter takes the new password from the moment entry 0 is written;
// the areas after the passwords go with the new one once entry 0 was
// accepted), and cancel does not interrupt it.

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "console/core/Areas.h"
#include "console/core/Operation.h"

namespace console::core {

// One step of a sequence: an area, each of its records in index order.
// Messages: {a1} and {b1} are the parts of the index, counted from 1.
struct AreaStep {
    std::uint8_t area;
    const char* done;
    const char* failed;
};

std::span<const AreaStep> ReadAllSteps();
std::span<const AreaStep> WriteAllSteps();

// What a sequence came to besides its result.
struct AreaSequenceReport {
    int records = 0;                  // records read or written, failed ones included
    std::vector<std::string> failed;  // the error message of each failed record
    std::vector<std::pair<std::uint8_t, int>> failedRecords;  // and its area and index, in the same order
};

// Reads every area the meter's version has into v, and the meter's money
// mode; a failed record leaves its controls as they were (as does a reply
// too short for the record).
// false only when cancelled.
bool ReadAllAreas(OperationContext& ctx, AreaValues& v, AreaSequenceReport& report);
// The same for one area of the read-all (nothing for an area the version
// does not have).
bool ReadAreaRecords(OperationContext& ctx, std::uint8_t area, AreaValues& v, AreaSequenceReport& report);

// Writes every area from v with the current password (16 bits), after
// building every record first: when a control does not hold what its field
// can take nothing is sent, problems says which, and the result is false.
// now: the moment the identification area carries. false also when cancelled.
bool WriteAllAreas(OperationContext& ctx, const AreaValues& v, std::uint16_t password, AreaSequenceReport& report,
                   std::vector<ValueProblem>& problems, const common::DateTime& now = common::DateTime::now());

// The meter's identifier changed as the write-all writes the identification
// area: the area is read first, so that its byte 8 goes back as the meter
// holds it, and carries now as the moment of initialisation; password is
// the current one. false when the read or the write failed.
bool WriteIdentifier(OperationContext& ctx, std::uint32_t identifier, std::uint16_t password,
                     const common::DateTime& now = common::DateTime::now());

// The current password as the hidden edit holds it: its number taken as 16
// bits, 0 when it is not a number.
std::uint16_t CurrentPasswordOf(const std::string& text);

}  // namespace console::core
