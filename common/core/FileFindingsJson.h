#pragma once
// The findings of a file (FileFindings.h) as the command-line tools give
// them with --json: an array of {"key", "value", "reason"}, the value null
// for a key the file lacks and the key "" for the file as a whole.
// Header-only, for the tools that link nlohmann-json.

#include <nlohmann/json.hpp>

#include "common/core/FileFindings.h"

namespace common {

inline nlohmann::ordered_json FindingsJson(const FileFindings& findings) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const FileFinding& f : findings) {
        nlohmann::ordered_json item;
        item["key"] = f.Key;
        item["value"] = f.Value ? nlohmann::ordered_json(*f.Value) : nlohmann::ordered_json(nullptr);
        item["reason"] = f.Reason;
        out.push_back(std::move(item));
    }
    return out;
}

}  // namespace common
