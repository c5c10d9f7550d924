#pragma once
// Reading stored energy data of one day: the load profile, block by block.

#include <cstdint>
#include <functional>

#include "MeterNew.h"

namespace meter34 {

struct ProfileRow {
    DateTime End;          // end of the interval
    bool HasValue = false; // false: the meter stored nothing (FFFFh)
    std::uint16_t Value = 0;  // bits 0..14 of the stored value
};

enum class ProfileDayResult {
    Ok,       // rows delivered
    NoData,   // the meter has no profile for that day (result 15)
    Failed,   // a request failed; the meter's ResultCode tells why
    BadData,  // the meter answered with a count of 0 or an unknown interval code,
              // or its day has more blocks than a request can address
};

// A request names its block in one byte: a day holds at most this many.
constexpr int kMaxProfileBlocks = 256;

// What block 0 of a day announced: its record count and its interval code
// (after the adjustment for meters below version 100, so that 6 is always
// half an hour), and the blocks of the day they make (0 while the count or
// the code is unusable). Filled whenever block 0 answered.
struct ProfileDayShape {
    int Count = 0;
    int Interval = 0;
    int Blocks = 0;
};

// Reads the load profile of energyType for the day of `day`, calling onRow for
// every interval in order. Block 0 gives the shape of the day and is asked
// again as the first block. A block that answers "no data" still advances the
// time stamps by its intervals, so later blocks keep their true times.
ProfileDayResult ReadLoadProfileDay(TMeter& meter, std::uint8_t energyType, const DateTime& day,
                                    const std::function<void(const ProfileRow&)>& onRow,
                                    ProfileDayShape* shape = nullptr);

}  // namespace meter34
