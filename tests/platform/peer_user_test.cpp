/*
 * Runs local_peer_user against real sockets and compares the user it names with the one known to
 * hold the other end. The tests share one path: a Listener takes a free loopback port, a client
 * connects to it, and the accepted descriptor is what the question is asked about. Both ends must
 * stay open while it is asked, except where a closed peer is the case under test. Failures in the
 * socket helpers throw, so a broken setup ends the test instead of passing for an answer.
 */
#include "platform/peer_user.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "common/unique_fd.hpp"
#include "support/foreign_user_client.hpp"

namespace marplune::platform {
namespace {

// A listener on 127.0.0.1 with a system-chosen port.
class Listener {
 public:
  Listener() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port in address is still zero at bind, which makes the kernel pick a free one;
    // getsockname then writes the choice back into address, so port_ can be read only after this
    // chain has succeeded.
    if (!fd_ || ::bind(fd_.get(), reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd_.get(), 8) != 0 ||
        ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("listen failed");
    }
    port_ = ntohs(address.sin_port);
  }
  std::uint16_t port() const { return port_; }
  // The next connection, or none within ten seconds.
  UniqueFd accept() {
    pollfd poller{.fd = fd_.get(), .events = POLLIN, .revents = 0};
    // A timeout (0) and a poll error (-1) both give an empty descriptor, so a client that never
    // arrives fails the caller's assertion instead of hanging the test.
    if (::poll(&poller, 1, 10'000) <= 0) return UniqueFd();
    return UniqueFd(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
  }

 private:
  UniqueFd fd_;
  std::uint16_t port_ = 0;
};

UniqueFd connect_v4(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The kernel completes the handshake from the listen backlog, so this returns before anyone
  // calls accept and one thread can play both ends.
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("connect");
  return fd;
}

// A dual-stack client reaches an IPv4 listener through ::ffff:127.0.0.1; its own socket is IPv6.
UniqueFd connect_v4_mapped(std::uint16_t port) {
  UniqueFd fd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_port = htons(port);
  ::inet_pton(AF_INET6, "::ffff:127.0.0.1", &address.sin6_addr);
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("connect");
  return fd;
}

TEST(LocalPeerUser, NamesThisProgramsUserForItsOwnConnectionsFromEitherEnd) {
  const std::vector<std::pair<std::string, std::function<UniqueFd(std::uint16_t)>>> clients{
      {"IPv4", connect_v4}, {"IPv4 through an IPv6 socket", connect_v4_mapped}};
  for (const auto& [label, connect] : clients) {
    Listener listener;
    const auto client = connect(listener.port());
    const auto accepted = listener.accept();
    ASSERT_TRUE(accepted) << label;
    // In the mapped case the accepted end is an IPv4 socket and the client an IPv6 one, so asking
    // from both covers each address family for the same connection.
    for (const int end : {accepted.get(), client.get()}) {
      const auto user = local_peer_user(end);
      ASSERT_TRUE(user) << label << ": " << user.error().text();
      EXPECT_EQ(*user, this_program_user()) << label;
    }
  }
}

TEST(LocalPeerUser, NamesTheUserOfAPeerThatIsAnotherAccount) {
  const auto account = testing::unprivileged_account();
  if (!account) GTEST_SKIP() << "Needs a second local user: " << account.error();
  Listener listener;
  testing::ForeignUserClient client(*account, listener.port(), "");
  auto accepted = listener.accept();
  ASSERT_TRUE(accepted);
  const auto user = local_peer_user(accepted.get());
  ASSERT_TRUE(user) << user.error().text();
  // An answer that merely repeated this program's own user would pass the test above but not this
  // one.
  EXPECT_EQ(*user, account->uid);
  accepted.reset();
  const auto reply = client.finish();
  ASSERT_TRUE(reply);
  EXPECT_TRUE(reply->connected);
}

// A peer that sent its request and closed at once is no longer held by anyone; the kernel then
// reports user 0 for it, which must not pass for root.
TEST(LocalPeerUser, FailsWhenNoProcessCanBeNamed) {
  Listener listener;
  auto gone = connect_v4(listener.port());
  const auto after_close = listener.accept();
  ASSERT_TRUE(after_close);
  ASSERT_EQ(::send(gone.get(), "x", 1, MSG_NOSIGNAL), 1);
  // Only the client's end closes; after_close stays open with the sent byte unread.
  gone.reset();

  int unix_pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, unix_pair), 0);
  const UniqueFd unix_end(unix_pair[0]);
  // Held so that the Unix pair is still connected when asked about, leaving the socket's family as
  // the reason to fail.
  const UniqueFd unix_other(unix_pair[1]);
  const UniqueFd unconnected(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));

  // The table borrows plain descriptor numbers; the UniqueFd objects above own them and outlive
  // the loop.
  const std::vector<std::pair<std::string, int>> cases{{"peer closed its socket", after_close.get()},
                                                       {"Unix socket", unix_end.get()},
                                                       {"not connected", unconnected.get()},
                                                       {"not a descriptor", -1}};
  for (const auto& [label, fd] : cases) {
    EXPECT_FALSE(local_peer_user(fd)) << label;
  }
}

}  // namespace
}  // namespace marplune::platform
