// What refusing other local users costs the queen server: the kernel lookup of the peer's user,
// made once for every connection it accepts.
//
// Input: the real server on 127.0.0.1 with its default options (the tools over stand-ins, since
// only the connection path is measured) and one client in this process.
// Baseline: a fresh connection carrying one `ping` to POST /mcp, answered and closed, as the hook
// script makes for every call; each such connection pays for one lookup.
// Measured: the lookup itself (`local_peer_user`) on an established loopback connection, and its
// share of the baseline. Medians of 5 batches of 1000 each.
// Goal: under 10 % of the baseline, so a connection costs about what it did without the check.
// Run: build/bench/peer_check_cost
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "common/json.hpp"
#include "mcp_server/loopback_http_client.hpp"
#include "mcp_server/mcp_server.hpp"
#include "mcp_tools/fake_tool_services.hpp"
#include "platform/peer_user.hpp"

namespace {

using namespace marplune;

constexpr int kBatches = 5;
constexpr int kPerBatch = 1000;

// Microseconds per call of `work`, the median over the batches.
double median_micros(const std::function<void()>& work) {
  std::vector<double> batches;
  for (int batch = 0; batch < kBatches; ++batch) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPerBatch; ++i) work();
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    batches.push_back(took.count() / kPerBatch);
  }
  std::ranges::sort(batches);
  return batches[batches.size() / 2];
}

}  // namespace

int main() {
  const auto server = mcp_server::start_mcp_server(
      {
          .bees = std::make_shared<testing::FakeBees>(),
          .events = std::make_shared<testing::RecordingSink>(),
          .notifier = std::make_shared<testing::FakeNotifier>(),
          .settings = std::make_shared<testing::FixedSettings>(),
          .clock = std::make_shared<testing::FixedClock>(),
          .sleeper = std::make_shared<testing::RecordingSleeper>(),
          .port_state = std::make_shared<McpPortState>(),
          .register_port = nullptr,
      },
      {});
  if (!server) return 1;
  const auto ping = testing::post_text("/mcp", R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
  bool all_answered = true;
  const double round = median_micros([&] {
    if (testing::send_request(server->port(), ping).status != 200) all_answered = false;
  });

  // Answered once, so the server holds its end: a socket still waiting to be accepted has no owner.
  testing::LoopbackSocket held(server->port());
  held.send_all(ping);
  if (testing::read_answer(held).status != 200) all_answered = false;
  std::optional<AppError> lookup_error;
  const double lookup = median_micros([&] {
    if (auto user = platform::local_peer_user(held.fd()); !user) lookup_error = user.error();
  });
  if (!all_answered) {
    std::fprintf(stderr, "a ping went unanswered\n");
    return 1;
  }
  if (lookup_error) {
    std::fprintf(stderr, "a lookup failed: %s\n", lookup_error->text().c_str());
    return 1;
  }
  std::printf("fresh connection with one ping (baseline): %8.1f us\n", round);
  std::printf("peer user lookup:                          %8.1f us  (%.1f %% of the baseline)\n", lookup,
              100.0 * lookup / round);
  return 0;
}
