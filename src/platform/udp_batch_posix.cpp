// POSIX: Linux hands a whole batch to the kernel in one sendmmsg; other systems send one by one.
#if defined(__linux__)
#include <errno.h>
#include <sys/socket.h>
#endif

#include <algorithm>

#include "platform/socket_api.h"
#include "platform/udp_batch.h"

namespace corvisk::platform {

#if defined(__linux__)

namespace {

// Messages per system call; the client registry holds far fewer, so one call usually does.
constexpr std::size_t kBatch = 64;

}  // namespace

std::size_t udp_send_to_each(SocketHandle socket, const void* data, std::size_t size, std::span<const Ipv4Address> to) {
    if (socket == kInvalidSocket) return 0;
    sockaddr_in addresses[kBatch];
    mmsghdr messages[kBatch];
    // Every message points at the same bytes; the kernel only reads them.
    iovec bytes{const_cast<void*>(data), size};
    std::size_t accepted = 0;
    while (!to.empty()) {
        const std::size_t count = std::min(to.size(), kBatch);
        for (std::size_t i = 0; i < count; ++i) {
            addresses[i] = os::to_sockaddr(to[i]);
            messages[i] = {};
            messages[i].msg_hdr.msg_name = &addresses[i];
            messages[i].msg_hdr.msg_namelen = sizeof addresses[i];
            messages[i].msg_hdr.msg_iov = &bytes;
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        // The kernel stops a batch at the first message it refuses and reports how many went
        // before; the refused one is then retried alone, so its own error is seen and skipped.
        std::size_t done = 0;
        while (done < count) {
            // MSG_NOSIGNAL: a send must never raise a signal inside the simulator.
            const int sent =
                ::sendmmsg(os::native(socket), messages + done, static_cast<unsigned>(count - done), MSG_NOSIGNAL);
            if (sent > 0) {
                accepted += static_cast<std::size_t>(sent);
                done += static_cast<std::size_t>(sent);
            } else if (sent < 0 && errno == EINTR) {
                continue;
            } else {
                ++done;
            }
        }
        to = to.subspan(count);
    }
    return accepted;
}

#else

std::size_t udp_send_to_each(SocketHandle socket, const void* data, std::size_t size, std::span<const Ipv4Address> to) {
    if (socket == kInvalidSocket) return 0;
    std::size_t accepted = 0;
    for (const Ipv4Address& address : to)
        if (udp_send_to(socket, data, size, address) >= 0) ++accepted;
    return accepted;
}

#endif

}  // namespace corvisk::platform
