#pragma once
#include <optional>
#include <string>

namespace corvisk::platform {

// Whole-file read of a UTF-8 path (wide-character open on Windows, so non-ASCII simulator
// folders work); nullopt when it cannot be opened.
std::optional<std::string> read_file(const std::string& utf8_path);
bool can_open_for_reading(const std::string& utf8_path);

}  // namespace corvisk::platform
