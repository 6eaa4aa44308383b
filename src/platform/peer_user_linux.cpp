// The peer's user from the kernel's socket diagnostics (NETLINK_SOCK_DIAG, inet_diag): the socket
// at the other end is looked up by its exact addresses, seen from its side, and the kernel
// reports the user that created it. Unlike /proc/net/tcp, the answer is for exactly that one
// socket, read in one request, with no text to parse.
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "common/unique_fd.hpp"
#include "platform/peer_user.hpp"

namespace marplune::platform {
namespace {

struct DiagRequest {
  nlmsghdr header;
  inet_diag_req_v2 body;
};

// One reply is a header and one inet_diag_msg with no attributes asked for; the rest is slack.
constexpr std::size_t kReplyBytes = 4096;

Result<std::uint32_t> failure(std::string detail) { return fail(AppError::invalid_input(std::move(detail))); }

// The addresses of one end of the connection in the form the kernel keys its sockets by.
bool copy_address(const sockaddr_storage& address, __be16& port, __be32 (&words)[4]) {
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    port = v4.sin_port;
    words[0] = v4.sin_addr.s_addr;
    return true;
  }
  if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    port = v6.sin6_port;
    std::memcpy(words, &v6.sin6_addr, sizeof words);
    return true;
  }
  return false;
}

}  // namespace

Result<std::uint32_t> local_peer_user(int connected_socket) {
  sockaddr_storage local{};
  sockaddr_storage peer{};
  socklen_t local_size = sizeof local;
  socklen_t peer_size = sizeof peer;
  if (::getsockname(connected_socket, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
      ::getpeername(connected_socket, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) {
    return fail(AppError::io_from_errno());
  }
  int type = 0;
  socklen_t type_size = sizeof type;
  if (::getsockopt(connected_socket, SOL_SOCKET, SO_TYPE, &type, &type_size) != 0 || type != SOCK_STREAM) {
    return failure("not a TCP connection");
  }

  DiagRequest request{};
  request.header.nlmsg_len = sizeof request;
  request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  request.header.nlmsg_flags = NLM_F_REQUEST;
  request.header.nlmsg_seq = 1;
  request.body.sdiag_family = static_cast<__u8>(local.ss_family);
  request.body.sdiag_protocol = IPPROTO_TCP;
  request.body.idiag_states = ~0u;
  // The peer's socket: its source is our peer's address, its destination our own.
  auto& id = request.body.id;
  if (!copy_address(peer, id.idiag_sport, id.idiag_src) || !copy_address(local, id.idiag_dport, id.idiag_dst)) {
    return failure("not an internet socket");
  }
  id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;

  const UniqueFd diag(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (!diag) return fail(AppError::io_from_errno());
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(diag.get(), &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
      static_cast<ssize_t>(sizeof request)) {
    return fail(AppError::io_from_errno());
  }
  // The kernel answers while it handles the request, so the reply is queued by now; waiting
  // would only ever wait on a kernel that does not answer at all.
  alignas(nlmsghdr) std::array<char, kReplyBytes> reply{};
  const auto received = ::recv(diag.get(), reply.data(), reply.size(), MSG_DONTWAIT);
  if (received < 0) return fail(AppError::io_from_errno());

  const auto* message = reinterpret_cast<const nlmsghdr*>(reply.data());
  if (static_cast<std::size_t>(received) < sizeof(nlmsghdr) || message->nlmsg_len < sizeof(nlmsghdr) ||
      message->nlmsg_len > static_cast<std::size_t>(received) || message->nlmsg_seq != request.header.nlmsg_seq) {
    return failure("the kernel's reply is malformed");
  }
  if (message->nlmsg_type == NLMSG_ERROR) {
    const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
    if (message->nlmsg_len < NLMSG_LENGTH(sizeof *error) || error->error == 0) {
      return failure("the kernel's reply is malformed");
    }
    if (error->error == -ENOENT) return failure("no socket on this machine has its addresses");
    return fail(AppError::io(std::error_code(-error->error, std::system_category())));
  }
  if (message->nlmsg_type != SOCK_DIAG_BY_FAMILY || message->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) {
    return failure("the kernel's reply is malformed");
  }
  const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(message));
  // With no connected socket of those addresses left, the kernel's lookup falls back to one
  // listening on the peer's port, whoever that is; only the peer's own socket may answer.
  if (socket->idiag_state == TCP_LISTEN || socket->id.idiag_sport != id.idiag_sport ||
      socket->id.idiag_dport != id.idiag_dport) {
    return failure("no socket on this machine has its addresses");
  }
  // A socket that no process holds any more (closed, or only waiting out its last packets) is
  // reported with no inode and, once it waits out its time, with user 0, which would pass for
  // root: such a peer cannot read an answer, and nobody can be named for what it sent.
  if (socket->idiag_inode == 0) return failure("its socket is no longer held by any process");
  return socket->idiag_uid;
}

std::uint32_t this_program_user() { return ::geteuid(); }

}  // namespace marplune::platform
