// A client on 127.0.0.1 that is another local user: a forked child that drops to that user's
// ids, connects, sends one request and passes back whatever the server answers until the server
// closes. Only root may become another user, so tests that need one are skipped otherwise.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "common/unique_fd.hpp"
#include "support/wait.hpp"

namespace marplune::testing {

struct LocalAccount {
  uid_t uid = 0;
  gid_t gid = 0;
};

// The unprivileged account "nobody"; else why this process cannot act as it.
std::expected<LocalAccount, std::string> unprivileged_account();

struct ForeignReply {
  bool connected = false;
  std::string received;
};

class ForeignUserClient {
 public:
  // Connects at once; `request` may be empty, to connect and only wait.
  ForeignUserClient(LocalAccount account, std::uint16_t port, std::string request);
  ForeignUserClient(const ForeignUserClient&) = delete;
  ForeignUserClient& operator=(const ForeignUserClient&) = delete;
  // Kills and reaps the child if it is still there.
  ~ForeignUserClient();

  // Waits for the server to close the connection; nothing if it has not within `limit`.
  std::optional<ForeignReply> finish(std::chrono::milliseconds limit = kHangLimit);

 private:
  pid_t pid_ = -1;
  UniqueFd report_;
};

}  // namespace marplune::testing
