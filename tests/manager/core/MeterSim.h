#pragma once
// The emulated meter on a pseudo-terminal with an open connection to it,
// addressed as meter 12345: short time-outs and one try, so that a silent
// meter fails fast.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/core/OperationHooks.h"
#include "manager/core/Addressing.h"
#include "manager/core/ParameterJobs.h"
#include "sim/meter34/Emulator.h"

// One such line; a test may open several.
struct MeterLine {
    std::unique_ptr<sim34::Emulator> emu;
    meter34::TMeterConnection conn;

    void Open(int timeoutMs = 300) {
        emu = std::make_unique<sim34::Emulator>(sim34::Config{});
        std::string error;
        ASSERT_TRUE(emu->startPty(&error)) << error;
        meter34::ConnectionSettings s;
        s.DevicePath = emu->slavePath();
        s.BaudRateText = "9600";
        s.Timeout = timeoutMs;
        s.TryCount = 1;
        s.RetryPause = 10;
        ASSERT_TRUE(conn.Open(s)) << conn.ErrorText;
        std::string status;
        ASSERT_TRUE(manager::core::PrepareAddressing(conn, manager::core::AddressingValues{"12345", 0, ""}, status))
            << status;
    }
};

struct MeterSim : ::testing::Test, MeterLine {
    void SetUp() override { Open(); }
    // Packet types of the frames the meter received (offset 9, cipher bit
    // dropped): 1 session steps, 2 closing, 3 read, 4 write.
    std::vector<int> Types() const {
        std::vector<int> out;
        for (const auto& r : emu->requests())
            if (r.size() > 9 && r[0] == 0x7E) out.push_back(r[9] & 0x7F);
        return out;
    }
};

// Step lines as the progress dialog would show them; a cancel on request.
// onEvent runs whenever a sequence lets pending events run (the moment the
// user could press "Отмена"), with the number of such moments so far.
struct RecordingHooks : common::OperationHooks {
    std::vector<std::string> steps;
    bool cancel = false;
    int events = 0;
    std::function<void(int)> onEvent;
    void SetStep(const std::string& text) override { steps.push_back(text); }
    void ProcessEvents() override {
        ++events;
        if (onEvent) onEvent(events);
    }
    bool CancelRequested() override { return cancel; }
};

// A row of the parameter jobs over a values object and its read and write.
template <class V>
manager::core::ParameterBlock BlockOver(V& values, bool (*read)(manager::core::OperationContext&, V&),
                                        bool (*write)(manager::core::OperationContext&, const V&)) {
    return {[&values, read](manager::core::OperationContext& c) { return read(c, values); },
            [&values, write](manager::core::OperationContext& c) { return write(c, values); }};
}
