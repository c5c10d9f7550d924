#pragma once
// Files as a user damages them, for the tables of the loaders' tests: a
// text with one piece of it changed, or cut after a line.

#include <gtest/gtest.h>

#include <string>

#include "common/core/TextCodec.h"

namespace testsupport {

// utf8 with its first from made to, in Windows-1251.
inline std::string Edited(std::string utf8, const std::string& from, const std::string& to) {
    const auto at = utf8.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) utf8.replace(at, from.size(), to);
    return common::Utf8ToCp1251(utf8);
}

// utf8 up to and with the first line, in Windows-1251.
inline std::string CutAfter(const std::string& utf8, const std::string& line) {
    const auto at = utf8.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    return common::Utf8ToCp1251(utf8.substr(0, at == std::string::npos ? utf8.size() : at + line.size()));
}

}  // namespace testsupport
