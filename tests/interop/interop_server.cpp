// The queen's MCP server as independently written clients meet it: the real HTTP server, tools,
// dispatch and bee registry (real commands in real pseudo-terminals) on port 0 (or argv[1]), its
// port printed as "PORT <n>", every event and desktop notification printed as a line, until
// SIGTERM or SIGINT. Leaving kills every bee it started.
#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "common/clock.hpp"
#include "common/event_sink.hpp"
#include "common/json.hpp"
#include "mcp_server/mcp_server.hpp"
#include "process_manager/process_manager.hpp"

namespace {

using namespace marplune;

std::mutex output_mutex;

void print_line(const std::string& line) {
  std::lock_guard lock(output_mutex);
  std::cout << line << std::endl;
}

class PrintingEvents final : public EventSink {
 protected:
  Result<void> deliver(std::string_view name, std::string payload_json) override {
    print_line("EVENT " + std::string(name) + " " + payload_json);
    return {};
  }
};

class PrintingNotifier final : public mcp_tools::DesktopNotifier {
 public:
  std::expected<void, std::string> show(const std::string& title, const std::string& body) override {
    print_line("NOTIFY " + to_compact(Json{{"body", body}, {"title", title}}));
    return {};
  }
};

class NoSettings final : public mcp_tools::SettingsDocumentReader {
 public:
  std::optional<std::string> read_settings_text() override { return std::nullopt; }
};

}  // namespace

int main(int argc, char** argv) {
  // Blocked before any thread starts, so only sigwait below ever takes them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  mcp_server::McpServerOptions options;
  if (argc > 1) options.port = static_cast<std::uint16_t>(std::stoul(argv[1]));
  auto port_state = std::make_shared<McpPortState>();
  auto events = std::make_shared<PrintingEvents>();
  auto sleeper = std::make_shared<ThreadSleeper>();
  auto bees = process_manager::ProcessManager::create(
      {events, sleeper, [port_state] { return port_state->port.load(std::memory_order_relaxed); }, nullptr,
       platform::BeeCgroups::open_delegated()});
  auto server =
      mcp_server::start_mcp_server({bees, events, std::make_shared<PrintingNotifier>(), std::make_shared<NoSettings>(),
                                    std::make_shared<SystemClock>(), sleeper, port_state, nullptr},
                                   options);
  if (!server) {
    std::cerr << "the server could not bind" << std::endl;
    return 1;
  }
  print_line("PORT " + std::to_string(port_state->port.load()));
  int signal = 0;
  sigwait(&stop_signals, &signal);
  server.reset();
  return 0;
}
