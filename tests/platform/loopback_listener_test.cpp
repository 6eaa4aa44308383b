#include "platform/loopback_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace marplune::platform {
namespace {

sockaddr_in bound_address(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
  return address;
}

// A child started while the socket is open must not inherit it, and the server's event loop must
// never block on it; and only this machine may reach it.
TEST(LoopbackListener, ListensOnLoopbackCloseOnExecAndNonBlocking) {
  auto listening = listen_on_loopback(0);
  ASSERT_TRUE(listening) << listening.error().message();
  EXPECT_TRUE(::fcntl(listening->get(), F_GETFD) & FD_CLOEXEC);
  EXPECT_TRUE(::fcntl(listening->get(), F_GETFL) & O_NONBLOCK);
  const sockaddr_in address = bound_address(listening->get());
  EXPECT_EQ(ntohl(address.sin_addr.s_addr), INADDR_LOOPBACK);
  ASSERT_NE(ntohs(address.sin_port), 0);

  UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(client);
  EXPECT_EQ(::connect(client.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

TEST(LoopbackListener, APortInUseIsTheSystemsError) {
  auto first = listen_on_loopback(0);
  ASSERT_TRUE(first);
  auto second = listen_on_loopback(ntohs(bound_address(first->get()).sin_port));
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), std::errc::address_in_use);
}

}  // namespace
}  // namespace marplune::platform
