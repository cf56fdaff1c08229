// Socket addresses as every OS's backend of the socket seam builds them.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#else
#include <netinet/in.h>
#endif

#include <cstdint>

#include "platform/net.h"

namespace tk::net {

// An IPv4 socket address, both parts in network order.
sockaddr_in MakeAddress(Ipv4 address, uint16_t port);

}  // namespace tk::net
