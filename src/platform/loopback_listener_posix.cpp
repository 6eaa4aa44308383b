/*
 * Creates, binds and starts a socket in one go, so the caller can accept on it directly; a failing
 * step returns its errno at once, except the address-reuse option, whose result is ignored.
 */
#include "platform/loopback_listener.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>

namespace marplune::platform {

std::expected<UniqueFd, std::error_code> listen_on_loopback(std::uint16_t port) {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket) return std::unexpected(std::error_code(errno, std::system_category()));
  // Has to be set before bind: it lets a restarted server take a port whose old connections still
  // linger in TIME_WAIT.
  const int on = 1;
  (void)::setsockopt(socket.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(socket.get(), SOMAXCONN) != 0) {
    return std::unexpected(std::error_code(errno, std::system_category()));
  }
  return socket;
}

}  // namespace marplune::platform
