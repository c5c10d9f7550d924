// Session files as a user may hand them to an emulator: the reader, then the
// replay rules of both protocols over the recorded requests and answers.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "common/core/SessionFile.h"
#include "sim/counter5x/SessionReplay.h"
#include "sim/meter34/SessionReplay.h"

namespace {

void Replay(const common::Session& session, simreplay::Protocol& protocol) {
    try {
        simreplay::Replayer r(session, protocol, 1000, "fuzz.jsonl");
        std::vector<simreplay::Taken> taken;
        std::vector<simreplay::Answer> answers;
        r.Opening();
        // The recorded requests as they were, then the answers as if they were requests.
        for (const auto& e : session.entries)
            if (e.direction == common::SessionDirection::Out) r.Feed(e.bytes.data(), e.bytes.size(), taken, answers);
        for (const auto& e : session.entries)
            if (e.direction == common::SessionDirection::In) r.Feed(e.bytes.data(), e.bytes.size(), taken, answers);
    } catch (const std::invalid_argument&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    common::Session session;
    std::string error;
    if (!common::ParseSession(std::string_view(reinterpret_cast<const char*>(data), size), session, error)) return 0;
    session.header.protocol = common::kProtocol34;
    sim34::ReplayProtocol34 v34;
    Replay(session, v34);
    session.header.protocol = common::kProtocol5x;
    sim5x::ReplayProtocol5x v5x;
    Replay(session, v5x);
    return 0;
}
