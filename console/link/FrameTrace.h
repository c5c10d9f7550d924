#pragma once
// The exchange log of meters of versions 51..54 (common/core/ExchangeLog.h):
// what the port and the protocol layer report, and how their frames read.
//
// The protocol layer says which request is under way (its code and data in
// clear, the session key); the port and the links report the frames that
// go out and come in, the rejected ones and the waits that end without a
// reply. All of it runs only while someone listens (common::TraceTap()).

#include <array>
#include <cstdint>
#include <vector>
#include <string>

#include "FrameAssembly.h"
#include "common/core/ExchangeLog.h"

namespace console::trace {

// The request under way, as the protocol layer knows it.
struct Request {
    std::array<std::uint8_t, 4> key{};  // the scrambling key of its frame (zero: not scrambled)
    int code = -1;                      // command code (-1: none known)
};

// What a frame as on the wire means: command or reply code, area and index,
// data length, the check code's verdict, the data unscrambled.
// sent: a request (else a reply); request: the one under way, or nullptr.
std::string Describe(const std::uint8_t* wire, int count, bool sent, const Request* request);
// The name of an area code ("параметры"), empty for an unknown one.
const char* AreaName(int area);

// A request frame as a session file keeps it, when it carries the
// identifier or a password (authorization, area writes): those data bytes
// zeroed in clear (a written identification record sealed anew), scrambled
// again and the check code made anew. Empty when there is nothing to blank.
std::vector<std::uint8_t> Blanked(const std::uint8_t* frame, int count, const Request* request);

// The request of the protocol layer under way (made only while someone listens).
class RequestScope {
public:
    RequestScope(const std::array<std::uint8_t, 4>& key, std::uint8_t code);
    ~RequestScope();
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;

private:
    Request request_;
    const Request* previous_;
};

// Bytes written to the port: a frame, or a modem command line.
void Written(const std::uint8_t* bytes, int count);
// A frame sent by a link that writes elsewhere (the TCP server).
void Sent(const std::uint8_t* frame, int count);
// The end of one reply receive: the frame, or why none came, with the bytes that came.
void Received(common::Received result, FrameAssembler::Fault fault, const std::vector<std::uint8_t>& bytes);
// The same for a link that only knows the fault (the TCP server; bytes: the rejected frame, if any).
void Received(ExchangeFault fault, const std::uint8_t* bytes, int count);

}  // namespace console::trace
