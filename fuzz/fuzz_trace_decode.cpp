// The exchange log's readings of bytes from the line, whatever comes: the
// decoders of both protocols and the watched assemblers that log dropped
// frames and bytes outside a frame. The first byte picks envelope, direction
// and whether a session key is known.
#include "common/core/ExchangeLog.h"
#include "console/link/FrameTrace.h"
#include "meter34/MeterTrace.h"

namespace {

struct Discard : common::TraceListener {
    void OnEntry(common::TraceEntry e) override {
        volatile std::size_t sink = e.text.size() + e.bytes.size();
        (void)sink;
    }
};

template <class Assembler>
void Watch(Assembler a, meter34::trace::Envelope envelope, std::uint8_t start, const std::uint8_t* data, std::size_t size) {
    meter34::trace::Watched<Assembler> w(a, envelope, start);
    for (std::size_t i = 0; i < size; ++i)
        if (w.push(data[i]) != common::Push::NeedMore) break;
    meter34::trace::Received(envelope, common::Received::TimedOut, w.Bytes(), 100);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static Discard discard;
    common::ScopedTraceTap tap(&discard);
    const std::uint8_t pick = data[0];
    ++data;
    --size;
    const int n = static_cast<int>(size);
    const auto envelope = static_cast<meter34::trace::Envelope>(pick % 3);
    meter34::trace::Request request{meter34::Key4::FromNumber(0x7D7E1234), static_cast<std::uint8_t>(pick >> 4),
                                    {data, data + std::min<std::size_t>(size, 3)}};
    (void)meter34::trace::Describe(envelope, data, n, (pick & 0x08) ? &request : nullptr);
    const console::trace::Request consoleRequest{{0x11, 0x22, 0x33, 0x44}, pick >> 4};
    (void)console::trace::Describe(data, n, (pick & 0x04) != 0, (pick & 0x08) ? &consoleRequest : nullptr);
    switch (envelope) {
        case meter34::trace::Envelope::Direct: Watch(meter34::DirectFrameAssembler{}, envelope, 0x7E, data, size); break;
        case meter34::trace::Envelope::RFRoute: Watch(meter34::RFFrameAssembler{}, envelope, 0x7A, data, size); break;
        case meter34::trace::Envelope::PLC: Watch(meter34::PLCFrameAssembler(0x68), envelope, 0xCA, data, size); break;
    }
    return 0;
}
