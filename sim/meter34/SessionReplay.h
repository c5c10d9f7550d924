#pragma once
// The replay rules of version 3/4 meters (sim/replay/Replay.h).
//
// A request is taken whole by its own framing: a meter frame (0x7E, ended by
// its length), a route envelope (0x7A), a station frame (0xCA), or a line
// ("+++", "AT...\r\n", "*****"). Meter frames are compared unstuffed, field
// by field, except:
//   - the packet number (low nibble of byte 8): any; the recorded answers
//     then carry the packet number of the request received, shifted as in
//     the recording (a stale reply stays stale), their checks made anew;
//   - fields written as zeros for privacy, and the payload sum after them:
//     any (AUTH_1's answer, AUTH_2's password, the keys and password of
//     command 0x04);
//   - the clock of SetDateTime (command 0x0B, written): any;
//   - the frame check (FCS) and the envelopes' lengths and checks: they
//     must hold for the bytes received.
// The session key follows from the recorded challenge and key A, so the
// enciphered bytes are the recording's when the program uses the same key A;
// the command code of an enciphered request is read with the keystream that
// the session's AUTH_2 gives away (its first byte is always 0x02).
// The controller's login line matches with any password.

#include <cstdint>
#include <memory>
#include <optional>

#include "sim/replay/Replay.h"

namespace sim34 {

class ReplayProtocol34 : public simreplay::Protocol {
public:
    const char* Name() const override;
    std::unique_ptr<simreplay::RequestRule> Rule(const common::SessionEntry& request) override;

private:
    std::optional<std::uint8_t> keystream0_;  // first keystream byte of the access session under way
};

}  // namespace sim34
