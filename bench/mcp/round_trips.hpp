// The closed-loop load of the throughput figures: N clients, each an MCP session on its own
// keep-alive connection (initialize, notifications/initialized, then `tools/call list_bees` one
// after another, and DELETE when the server gave a session id), spread over a few generator
// threads. Every answer is checked (status 200 and
// its own id); each client's first listing is compared with the expected text, so both servers
// are seen to do the same work. Calls that start inside the measured window count.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "rpc_connection.hpp"

namespace marplune::bench {

struct RoundTripFigures {
  double calls_per_second = 0;
  double p50_ms = 0;
  double p99_ms = 0;
  // Calls inside the window, and all calls including the warm-up.
  std::uint64_t calls = 0;
  std::uint64_t all_calls = 0;
  std::uint64_t failures = 0;
  std::uint64_t wrong_listings = 0;
  // The generator's CPU time over its threads' wall time: near 1 would mean it limits the rate.
  double generator_busy = 0;
};

namespace detail {

inline const std::string kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-03-26",)"
    R"("capabilities":{},"clientInfo":{"name":"marplune-bench","version":"1.0.0"}}})";
inline const std::string kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

// The answer carries the call's own id as a JSON-RPC member (inside the text item quotes are escaped).
inline bool answers_id(const HttpAnswer& answer, std::uint64_t id) {
  if (answer.status != 200) return false;
  const auto key = fmt::format(R"("id":{})", id);
  for (auto at = answer.body.find(key); at != std::string::npos; at = answer.body.find(key, at + 1)) {
    const auto next = at + key.size();
    if (next < answer.body.size() && (answer.body[next] == ',' || answer.body[next] == '}')) return true;
  }
  return false;
}

inline std::string listing_text(const std::string& body) {
  const auto value = nlohmann::json::parse(body, nullptr, false);
  if (value.is_discarded()) return {};
  const auto text = value.value("/result/content/0/text"_json_pointer, std::string());
  return text;
}

struct ClientOutcome {
  std::vector<double> latencies_ms;
  std::uint64_t all_calls = 0;
  std::uint64_t failures = 0;
  std::uint64_t wrong_listings = 0;
};

inline net::awaitable<void> run_client(tcp::endpoint endpoint, SteadyClock::time_point measure_from,
                                       SteadyClock::time_point measure_until, const std::string& expected_listing,
                                       ClientOutcome& outcome) {
  RpcConnection connection(co_await net::this_coro::executor);
  if (co_await connection.connect(endpoint)) {
    ++outcome.failures;
    co_return;
  }
  const auto initialized = co_await connection.post("/mcp", kInitialize);
  if (!initialized || initialized->status != 200) {
    ++outcome.failures;
    co_return;
  }
  const std::string session = initialized->session_id;
  const auto acknowledged = co_await connection.post("/mcp", kInitialized, session);
  if (!acknowledged || (acknowledged->status != 200 && acknowledged->status != 202)) {
    ++outcome.failures;
    co_return;
  }
  for (std::uint64_t id = 1;; ++id) {
    const auto started = SteadyClock::now();
    if (started >= measure_until) break;
    const auto answer = co_await connection.post("/mcp", list_bees_call(id), session);
    const auto finished = SteadyClock::now();
    if (!answer) {
      ++outcome.failures;
      co_return;
    }
    ++outcome.all_calls;
    if (!answers_id(*answer, id)) ++outcome.failures;
    if (id == 1 && listing_text(answer->body) != expected_listing) ++outcome.wrong_listings;
    if (started >= measure_from) {
      outcome.latencies_ms.push_back(std::chrono::duration<double, std::milli>(finished - started).count());
    }
  }
  // A server that gave the session an id keeps it until told otherwise.
  if (!session.empty()) (void)co_await connection.end_session("/mcp", session);
  connection.close();
}

inline double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& value) { return static_cast<double>(value.tv_sec) + value.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace detail

inline RoundTripFigures measure_round_trips(std::uint16_t port, std::size_t clients, std::size_t generator_threads,
                                            std::chrono::milliseconds warm_up, std::chrono::milliseconds window,
                                            const std::string& expected_listing) {
  const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
  const std::size_t thread_count = std::min(clients, generator_threads);
  std::vector<std::unique_ptr<net::io_context>> contexts;
  for (std::size_t index = 0; index < thread_count; ++index) contexts.push_back(std::make_unique<net::io_context>(1));
  std::vector<detail::ClientOutcome> outcomes(clients);
  const auto measure_from = SteadyClock::now() + warm_up;
  const auto measure_until = measure_from + window;
  for (std::size_t index = 0; index < clients; ++index) {
    net::co_spawn(*contexts[index % thread_count],
                  detail::run_client(endpoint, measure_from, measure_until, expected_listing, outcomes[index]),
                  net::detached);
  }
  const double cpu_before = detail::process_cpu_seconds();
  const auto wall_before = SteadyClock::now();
  {
    std::vector<std::jthread> threads;
    for (auto& context : contexts) threads.emplace_back([&context] { context->run(); });
  }
  const double wall = std::chrono::duration<double>(SteadyClock::now() - wall_before).count();
  const double cpu = detail::process_cpu_seconds() - cpu_before;

  RoundTripFigures figures;
  std::vector<double> latencies;
  for (auto& outcome : outcomes) {
    latencies.insert(latencies.end(), outcome.latencies_ms.begin(), outcome.latencies_ms.end());
    figures.all_calls += outcome.all_calls;
    figures.failures += outcome.failures;
    figures.wrong_listings += outcome.wrong_listings;
  }
  std::ranges::sort(latencies);
  figures.calls = latencies.size();
  figures.calls_per_second = static_cast<double>(latencies.size()) / std::chrono::duration<double>(window).count();
  if (!latencies.empty()) {
    const auto rank = [&](double fraction) {
      return latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(fraction * latencies.size()))];
    };
    figures.p50_ms = rank(0.50);
    figures.p99_ms = rank(0.99);
  }
  figures.generator_busy = cpu / (wall * static_cast<double>(thread_count));
  return figures;
}

}  // namespace marplune::bench
