#pragma once
// The command layer against a scripted meter on an in-memory link: the
// fixture answers each request (unstuffed) with the byte chunks respond gives.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "meter34/MeterNew.h"
#include "tests/support/MemoryLink.h"
#include "tests/support/MeterFrames.h"

namespace meter34test {

using frames34::Bytes;

struct MeterFixture : ::testing::Test {
    testsupport::MemoryLink link;
    meter34::TDirect_MeterExchange exchange{&link};
    meter34::TMeter meter{&exchange};
    // Given a request (unstuffed), the byte chunks to answer with.
    std::function<std::vector<Bytes>(const Bytes&)> respond = [](const Bytes&) { return std::vector<Bytes>{}; };
    std::vector<Bytes> requests;

    void SetUp() override {
        link.Timeout = 300;
        link.TryCount = 1;
        link.RetryPause = 10;
        meter.MeterNumber = 12345;
        meter.MeterVersion = 4;
        link.responder = [this](const Bytes& written, testsupport::MemoryLink& l) {
            const Bytes req = frames34::Unstuff(written);
            requests.push_back(req);
            for (const auto& chunk : respond(req)) l.Send(chunk);
        };
    }
    void Respond(std::function<std::vector<Bytes>(const Bytes&)> f) { respond = std::move(f); }
    const std::vector<Bytes>& Requests() const { return requests; }
};

}  // namespace meter34test
