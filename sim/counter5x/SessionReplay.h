#pragma once
// The replay rules of meters of versions 51..54 (sim/replay/Replay.h).
//
// A request frame is taken whole by its length byte and compared byte for
// byte, except:
//   - fields written as zeros for privacy: the identifier of the
//     authorization (3), the password of an area write (9), the record of a
//     write to the passwords (area 0), the identifier of a write to the
//     identification (area 3);
//   - clock values: the clock of a clock write (8) and the moment a write of
//     the identification carries;
//   - the seal of a record with such fields, and the frame's check code,
//     which must hold for the bytes received.
// The session key is the one the recorded authorization reply hands out, so
// the scrambled bytes are the recording's. Lines (a modem's) match byte for
// byte.

#include <array>
#include <cstdint>
#include <memory>

#include "sim/replay/Replay.h"

namespace sim5x {

class ReplayProtocol5x : public simreplay::Protocol {
public:
    const char* Name() const override;
    std::unique_ptr<simreplay::RequestRule> Rule(const common::SessionEntry& request) override;
    void Answered(const common::SessionEntry& answer) override;

private:
    std::array<std::uint8_t, 4> key_{};  // the scrambling key of the session under way
};

}  // namespace sim5x
