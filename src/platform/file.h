#pragma once
#include <cstddef>
#include <string>

namespace corvisk::platform {

enum class ReadFileStatus {
    ok,
    not_found,    // nothing at that path (or a folder on the way is missing)
    directory,    // a folder where a file was expected
    not_regular,  // a pipe, a device, a socket: reading one could block or never end
    unreadable,   // exists, but opening or reading it failed; `reason` says why
    too_large,    // more than max_bytes; none of it is returned
};

struct ReadFileResult {
    ReadFileStatus status = ReadFileStatus::not_found;
    std::string content;  // the whole file, only with ok
    std::string reason;   // the system's words, only with unreadable
};

// Reads a small regular file whole, from a UTF-8 path (wide-character open on Windows, so
// non-ASCII simulator folders work). Never blocks: anything that is not a regular file is refused
// before a byte is read. A file of more than max_bytes is refused, not cut.
ReadFileResult read_config_file(const std::string& utf8_path, std::size_t max_bytes);

// Whether anything at all (file, folder, pipe, device, unreadable entry) is at the path. Cheap and
// never blocks: nothing is opened.
bool path_exists(const std::string& utf8_path);

}  // namespace corvisk::platform
