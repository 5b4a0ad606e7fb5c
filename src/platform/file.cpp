#include "platform/file.h"

#include <algorithm>
#include <string>
#include <utility>

#if defined(_WIN32)
#include <windows.h>

#include "platform/wide_text_win32.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace corvisk::platform {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

ReadFileResult with_status(ReadFileStatus status, std::string reason = {}) {
    ReadFileResult result;
    result.status = status;
    result.reason = std::move(reason);
    return result;
}

#if defined(_WIN32)

bool is_not_found_error(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_BAD_PATHNAME:
            return true;
        default:
            return false;
    }
}

// The system's own sentence for an error, in UTF-8 and without its closing full stop, so that it
// fits inside one of our sentences.
std::string system_reason(DWORD error) {
    wchar_t* wide = nullptr;
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&wide), 0, nullptr);
    std::string text;
    if (length > 0 && wide != nullptr) {
        int size = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        if (size > 0) {
            text.resize(static_cast<std::size_t>(size));
            WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), text.data(), size, nullptr, nullptr);
        }
    }
    if (wide != nullptr) LocalFree(wide);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) text = "error " + std::to_string(error);
    return text;
}

// Opened for reading, or why not: a folder, a pipe or a device is refused before a byte is read.
struct OpenedFile {
    ReadFileStatus status = ReadFileStatus::ok;
    std::string reason;  // the system's words, with unreadable
    HANDLE handle = INVALID_HANDLE_VALUE;

    OpenedFile() = default;
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    ~OpenedFile() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

void open_regular_file(const std::string& utf8_path, OpenedFile& file) {
    std::wstring wide;
    if (!to_wide(utf8_path, wide)) {
        file.status = ReadFileStatus::unreadable;
        file.reason = system_reason(GetLastError());
        return;
    }
    // A folder cannot be opened as a file at all, so ask first to say what it is.
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (is_not_found_error(GetLastError())) {
            file.status = ReadFileStatus::not_found;
            return;
        }
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        file.status = ReadFileStatus::directory;
        return;
    }
    file.handle = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file.handle == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        file.status = is_not_found_error(error) ? ReadFileStatus::not_found : ReadFileStatus::unreadable;
        if (file.status == ReadFileStatus::unreadable) file.reason = system_reason(error);
        return;
    }
    // Pipes and character devices (NUL, CON, COM ports) are not disk files; reading them may wait.
    if (GetFileType(file.handle) != FILE_TYPE_DISK) file.status = ReadFileStatus::not_regular;
}

#else

// Opened for reading, or why not: a folder, a pipe or a device is refused before a byte is read.
struct OpenedFile {
    ReadFileStatus status = ReadFileStatus::ok;
    std::string reason;  // the system's words, with unreadable
    int fd = -1;
    struct stat info {};

    OpenedFile() = default;
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    ~OpenedFile() {
        if (fd >= 0) ::close(fd);
    }
};

void open_regular_file(const std::string& utf8_path, OpenedFile& file) {
    // Non-blocking, so that opening a FIFO without a writer returns at once; the type check below
    // then refuses it before any read could wait.
    do {
        file.fd = ::open(utf8_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (file.fd < 0 && errno == EINTR);
    if (file.fd < 0) {
        int error = errno;
        file.status = (error == ENOENT || error == ENOTDIR) ? ReadFileStatus::not_found : ReadFileStatus::unreadable;
        if (file.status == ReadFileStatus::unreadable) file.reason = std::strerror(error);
        return;
    }
    if (::fstat(file.fd, &file.info) != 0) {
        file.status = ReadFileStatus::unreadable;
        file.reason = std::strerror(errno);
    } else if (S_ISDIR(file.info.st_mode)) {
        file.status = ReadFileStatus::directory;
    } else if (!S_ISREG(file.info.st_mode)) {
        file.status = ReadFileStatus::not_regular;
    }
}

#endif

}  // namespace

#if defined(_WIN32)

ReadFileResult read_config_file(const std::string& utf8_path, std::size_t max_bytes) {
    OpenedFile file;
    open_regular_file(utf8_path, file);
    if (file.status != ReadFileStatus::ok) return with_status(file.status, file.reason);
    LARGE_INTEGER size;
    if (GetFileSizeEx(file.handle, &size) && static_cast<unsigned long long>(size.QuadPart) > max_bytes)
        return with_status(ReadFileStatus::too_large);

    ReadFileResult result;
    result.status = ReadFileStatus::ok;
    // One byte past the limit tells a file that grew since we asked its size.
    std::string& content = result.content;
    while (content.size() <= max_bytes) {
        std::size_t offset = content.size();
        std::size_t want = std::min(kChunkBytes, max_bytes + 1 - offset);
        content.resize(offset + want);
        DWORD got = 0;
        if (!ReadFile(file.handle, content.data() + offset, static_cast<DWORD>(want), &got, nullptr))
            return with_status(ReadFileStatus::unreadable, system_reason(GetLastError()));
        content.resize(offset + got);
        if (got == 0) break;
    }
    if (content.size() > max_bytes) return with_status(ReadFileStatus::too_large);
    return result;
}

ReadFileStatus read_file_in_blocks(const std::string& utf8_path, std::size_t block_bytes,
                                   const std::function<bool(std::string_view block)>& consume) {
    OpenedFile file;
    open_regular_file(utf8_path, file);
    if (file.status != ReadFileStatus::ok) return file.status;
    std::string block(std::max<std::size_t>(block_bytes, 1), '\0');
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.handle, block.data(), static_cast<DWORD>(block.size()), &got, nullptr))
            return ReadFileStatus::unreadable;
        if (got == 0) return ReadFileStatus::ok;
        if (!consume(std::string_view(block.data(), got))) return ReadFileStatus::ok;
    }
}

bool path_exists(const std::string& utf8_path) {
    std::wstring wide;
    if (!to_wide(utf8_path, wide)) return false;
    if (GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    return !is_not_found_error(GetLastError());
}

std::optional<std::int64_t> file_last_write_time(const std::string& utf8_path) {
    std::wstring wide;
    if (!to_wide(utf8_path, wide)) return std::nullopt;
    // Opening (attributes only, every sharing mode) follows a symbolic link to its target, as the
    // attribute query alone would not.
    HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    FILETIME written;
    const BOOL ok = GetFileTime(handle, nullptr, nullptr, &written);
    CloseHandle(handle);
    if (!ok) return std::nullopt;
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime);
}

#else

ReadFileResult read_config_file(const std::string& utf8_path, std::size_t max_bytes) {
    OpenedFile file;
    open_regular_file(utf8_path, file);
    if (file.status != ReadFileStatus::ok) return with_status(file.status, file.reason);
    if (file.info.st_size > 0 && static_cast<unsigned long long>(file.info.st_size) > max_bytes)
        return with_status(ReadFileStatus::too_large);

    ReadFileResult result;
    result.status = ReadFileStatus::ok;
    // Sizes can lie (files under /proc say 0, a file may grow), so the limit is also kept while
    // reading: one byte past it is enough to know.
    std::string& content = result.content;
    while (content.size() <= max_bytes) {
        std::size_t offset = content.size();
        std::size_t want = std::min(kChunkBytes, max_bytes + 1 - offset);
        content.resize(offset + want);
        ssize_t got = ::read(file.fd, content.data() + offset, want);
        if (got < 0 && errno == EINTR) {
            content.resize(offset);
            continue;
        }
        if (got < 0) return with_status(ReadFileStatus::unreadable, std::strerror(errno));
        content.resize(offset + static_cast<std::size_t>(got));
        if (got == 0) break;
    }
    if (content.size() > max_bytes) return with_status(ReadFileStatus::too_large);
    return result;
}

ReadFileStatus read_file_in_blocks(const std::string& utf8_path, std::size_t block_bytes,
                                   const std::function<bool(std::string_view block)>& consume) {
    OpenedFile file;
    open_regular_file(utf8_path, file);
    if (file.status != ReadFileStatus::ok) return file.status;
    std::string block(std::max<std::size_t>(block_bytes, 1), '\0');
    for (;;) {
        const ssize_t got = ::read(file.fd, block.data(), block.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return ReadFileStatus::unreadable;
        if (got == 0) return ReadFileStatus::ok;
        if (!consume(std::string_view(block.data(), static_cast<std::size_t>(got)))) return ReadFileStatus::ok;
    }
}

bool path_exists(const std::string& utf8_path) {
    struct stat info;
    if (::stat(utf8_path.c_str(), &info) == 0) return true;
    return !(errno == ENOENT || errno == ENOTDIR);
}

std::optional<std::int64_t> file_last_write_time(const std::string& utf8_path) {
    struct stat info;
    if (::stat(utf8_path.c_str(), &info) != 0) return std::nullopt;
    // Nanoseconds: a picture rewritten within the same second still reads as new.
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

#endif

}  // namespace corvisk::platform
