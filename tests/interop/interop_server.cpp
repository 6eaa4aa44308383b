// The queen's MCP server as independently written clients meet it: the real HTTP server, tools,
// dispatch and bee registry (real commands in real pseudo-terminals) on port 0 (or argv[1]), its
// port printed as "PORT <n>", every event and desktop notification printed as a line, until
// SIGTERM or SIGINT. Leaving kills every bee it started.
#include <iostream>
#include <mutex>
#include <string>

#include "common/event_sink.hpp"
#include "common/json.hpp"
#include "mcp_tools/desktop_notifier.hpp"
#include "support/headless_queen.hpp"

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

}  // namespace

int main(int argc, char** argv) {
  mcp_server::McpServerOptions options;
  if (argc > 1) options.port = static_cast<std::uint16_t>(std::stoul(argv[1]));
  return testing::serve_headless_queen({
      .events = std::make_shared<PrintingEvents>(),
      .notifier = std::make_shared<PrintingNotifier>(),
      .options = options,
      .announce_port = [](std::uint16_t port) { print_line("PORT " + std::to_string(port)); },
  });
}
