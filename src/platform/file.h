#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

// Reads a regular file from a UTF-8 path in blocks of at most `block_bytes`, handing each to
// `consume` until it returns false or the file ends: a large file is never held whole. The same
// refusals as read_config_file (not_found, directory, not_regular, unreadable); ok otherwise, also
// when `consume` stopped early.
ReadFileStatus read_file_in_blocks(const std::string& utf8_path, std::size_t block_bytes,
                                   const std::function<bool(std::string_view block)>& consume);

// Whether anything at all (file, folder, pipe, device, unreadable entry) is at the path. Cheap and
// never blocks: nothing is opened.
bool path_exists(const std::string& utf8_path);

// The last-write time of whatever the path names, following symbolic links, in the platform's
// own units (nanoseconds since 1970 on POSIX, 100 ns since 1601 on Windows): only ever compared
// with another reading. Nothing when the path cannot be examined.
std::optional<std::int64_t> file_last_write_time(const std::string& utf8_path);

}  // namespace corvisk::platform
