// The socket seam's addresses, the same on every OS: only the parsing is left to inet_pton,
// whose dotted-decimal rules are the system's own.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

#include <string>

#include "platform/net_address.h"

namespace tk::net {

sockaddr_in MakeAddress(Ipv4 address, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(port);
  sa.sin_addr.s_addr = htonl(address);
  return sa;
}

std::optional<Ipv4> ParseIpv4(std::u16string_view text) {
  // inet_pton's IPv4 form is exactly dotted decimal with four parts; the text must be plain ASCII
  // for it to see the same characters.
  std::string ascii;
  ascii.reserve(text.size());
  for (const char16_t c : text) {
    if (c == 0 || c > 0x7F) return std::nullopt;
    ascii.push_back(static_cast<char>(c));
  }
  in_addr addr{};
  if (::inet_pton(AF_INET, ascii.c_str(), &addr) != 1) return std::nullopt;
  return ntohl(addr.s_addr);
}

// Four decimal parts without leading zeros, which is what inet_ntop writes for IPv4; built here
// so that no system call is needed for it.
std::u16string FormatIpv4(Ipv4 address) {
  std::u16string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const unsigned part = (address >> shift) & 0xFFu;
    for (const char c : std::to_string(part)) out.push_back(static_cast<char16_t>(c));
    if (shift != 0) out.push_back(u'.');
  }
  return out;
}

}  // namespace tk::net
