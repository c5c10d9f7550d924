// Build + stuff + receive (assemble) of one million meter frames of 64
// payload bytes, the way a reply travels through the frame layer; then whole
// requests of the command layer over an in-memory line (send, receive,
// CheckReply), with nobody listening to the exchange log, with a listener
// that drops what it hears, and with the log's store collecting.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>

#include "common/core/ExchangeLog.h"
#include "meter34/CRCUtils.h"
#include "meter34/FCS16.h"
#include "meter34/MeterExchange.h"
#include "meter34/MeterNew.h"

namespace {

using namespace meter34;

// A meter that answers every GetState at once: the reply is queued as the request is written.
class EchoLine : public links::TCommunication {
public:
    // There is no port behind this line, so it counts as open and connected from the start, and
    // Open and Close only report success.
    EchoLine() { Opened = Connected = true; }
    bool Open() override { return true; }
    bool Close() override { return true; }
    // Unstuffs a copy of the request and answers it at once. The reply is a 15-byte zero payload
    // closed by its Sum8, framed with 0x80 over the request's low nibble of byte 8 and echoing
    // byte 9, then stuffed and queued for Read.
    bool Write(const std::uint8_t* data, int count) override {
        std::uint8_t frame[kFrameBufferSize];
        int n = count;
        std::memcpy(frame, data, static_cast<std::size_t>(count));
        UnstuffFrame(frame, n);
        std::uint8_t payload[15] = {0x00};
        payload[14] = Sum8(payload, 14);
        std::uint8_t reply[kFrameBufferSize], stuffed[kFrameBufferSize];
        const int r = BuildMeterFrame(12345, 4, static_cast<std::uint8_t>(0x80 | (frame[8] & 0x0F)), frame[9], payload,
                                      15, reply);
        const int s = StuffFrame(reply, r, stuffed);
        queue_.insert(queue_.end(), stuffed, stuffed + s);
        return true;
    }
    // Hands out one queued byte per call, as a serial line would, and reports false once the queue
    // is empty.
    bool Read(std::uint8_t* buffer, int& count) override {
        if (queue_.empty()) return false;
        buffer[0] = queue_.front();
        queue_.pop_front();
        count = 1;
        return true;
    }
    std::int32_t InQueue() override { return static_cast<std::int32_t>(queue_.size()); }
    void PurgeInput() override { queue_.clear(); }

private:
    std::deque<std::uint8_t> queue_;
};

// Counts what it hears and keeps nothing, so its cost is the listening alone.
class Discard : public common::TraceListener {
public:
    void OnEntry(common::TraceEntry) override { ++entries; }
    long long entries = 0;
};

// Seconds for count GetState requests.
double Requests(int count) {
    EchoLine line;
    line.Timeout = 1000;
    TDirect_MeterExchange exchange(&line);
    TMeter meter(&exchange);
    meter.MeterNumber = 12345;
    MeterState state{};
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        if (!meter.GetState(state)) {
            std::fprintf(stderr, "request %d failed\n", i);
            return 0;
        }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
    constexpr int kFrames = 1000000;
    std::uint8_t payload[64];
    std::uint8_t frame[kFrameBufferSize], stuffed[kFrameBufferSize];
    DirectFrameAssembler a;
    long long delivered = 0;
    unsigned checksum = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        // i + 7k runs through every byte value as i and k vary, so the flag and escape bytes 7E/7D
        // get stuffed too.
        for (int k = 0; k < 64; ++k) payload[k] = static_cast<std::uint8_t>(i + k * 7);  // some 7E/7D too
        const int n = BuildMeterFrame(12345, 4, static_cast<std::uint8_t>(0x80 | (i & 15)), 3, payload, 64, frame);
        const int s = StuffFrame(frame, n, stuffed);
        for (int k = 0; k < s; ++k) {
            // Feeds the stuffed bytes one at a time; Push::Frame marks a completed frame.
            if (a.push(stuffed[k]) == Push::Frame) {
                ++delivered;
                // Folds one byte and the checksum result of each delivered frame into the printed
                // figure, so the assembled data is read.
                checksum += a.data()[10] + static_cast<unsigned>(CheckFcs16(a.data(), static_cast<std::size_t>(a.length() - 2)));
            }
        }
    }
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%lld frames of 64 payload bytes in %.3f s: %.0f frames/s (check %u)\n", delivered, secs,
                static_cast<double>(delivered) / secs, checksum);

    constexpr int kRequests = 200000;
    const double quiet = Requests(kRequests);
    Discard drop;
    double heard = 0;
    {
        common::ScopedTraceTap tap(&drop);
        // Runs a tenth of the requests and scales the time by ten, e.g. 20000 requests in 0.4 s
        // count as 4 s for the 200000.
        heard = Requests(kRequests / 10) * 10;
    }
    common::ExchangeLog log;
    double stored = 0;
    {
        // The tap lives only in this block, so the log collects this run's entries alone and its
        // Size reports them.
        common::ScopedTraceTap tap(&log);
        stored = Requests(kRequests / 10) * 10;
    }
    std::printf("%d GetState requests over an in-memory line: %.3f us each with nobody listening to the exchange log\n",
                kRequests, quiet * 1e6 / kRequests);
    std::printf("  with a listener that drops the entries: %.3f us each (%lld entries)\n", heard * 1e6 / kRequests,
                drop.entries);
    std::printf("  with the log's store collecting: %.3f us each (%zu entries kept)\n", stored * 1e6 / kRequests,
                log.Size());
    // Succeeds only when all million frames came through and the quiet run had no failed request.
    return delivered == kFrames && quiet > 0 ? 0 : 1;
}
