#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/interfaces.h"

namespace corvisk::platform {

// Asked of Winsock itself (SIO_GET_INTERFACE_LIST), so the plug-in needs no further system DLL.
std::vector<InterfaceAddress> local_ipv4_interfaces() {
    std::vector<InterfaceAddress> out;
    SOCKET probe = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (probe == INVALID_SOCKET) return out;
    INTERFACE_INFO entries[64];
    DWORD returned = 0;
    if (WSAIoctl(probe, SIO_GET_INTERFACE_LIST, nullptr, 0, entries, sizeof entries, &returned, nullptr, nullptr) ==
        0) {
        const DWORD count = returned / sizeof(INTERFACE_INFO);
        for (DWORD i = 0; i < count; ++i) {
            if ((entries[i].iiFlags & IFF_UP) == 0) continue;
            InterfaceAddress address;
            address.address_be = entries[i].iiAddress.AddressIn.sin_addr.s_addr;
            address.netmask_be = entries[i].iiNetmask.AddressIn.sin_addr.s_addr;
            out.push_back(address);
        }
    }
    closesocket(probe);
    return out;
}

}  // namespace corvisk::platform
