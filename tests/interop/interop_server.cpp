// The queen's MCP server as independently written clients meet it: the real HTTP server, tools
// and dispatch on port 0 (or argv[1]), its port printed as "PORT <n>", every event and desktop
// notification printed as a line, until SIGTERM or SIGINT.
//
// The registry behind it is a transcript registry: a spawned bee "prints" its command line and
// echoes what is written to it, as a terminal in cooked mode would. It stands in for the process
// manager so the clients exercise every tool path; it starts no process.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <pthread.h>
#include <string>

#include "common/clock.hpp"
#include "common/event_sink.hpp"
#include "mcp_server/mcp_server.hpp"

namespace {

using namespace marplune;
using process_manager::BeeInfo;
using project::BeeConfig;

std::mutex output_mutex;

void print_line(const std::string& line) {
  std::lock_guard lock(output_mutex);
  std::cout << line << std::endl;
}

class TranscriptBees final : public process_manager::BeeOperations {
 public:
  std::vector<BeeInfo> list() const override {
    std::lock_guard lock(mutex_);
    std::vector<BeeInfo> records;
    for (const auto& id : order_) records.push_back(bees_.at(id).info);
    return records;
  }
  std::unordered_map<std::string, std::uint32_t> running_pids() const override { return {}; }
  Result<BeeInfo> get_info(const std::string& bee_id) const override {
    std::lock_guard lock(mutex_);
    const auto found = bees_.find(bee_id);
    if (found == bees_.end()) return fail(AppError::process_not_found(bee_id));
    return found->second.info;
  }
  Result<BeeConfig> get_config(const std::string& bee_id) const override {
    std::lock_guard lock(mutex_);
    const auto found = bees_.find(bee_id);
    if (found == bees_.end()) return fail(AppError::process_not_found(bee_id));
    return found->second.config;
  }
  Result<std::string> read_output(const std::string& bee_id, std::optional<std::size_t> count) const override {
    std::lock_guard lock(mutex_);
    const auto found = bees_.find(bee_id);
    if (found == bees_.end()) return fail(AppError::process_not_found(bee_id));
    const auto& output = found->second.output;
    if (!count || *count >= output.size()) return output;
    return output.substr(output.size() - *count);
  }
  Result<void> write(const std::string& bee_id, std::string_view bytes) override {
    std::lock_guard lock(mutex_);
    const auto found = bees_.find(bee_id);
    if (found == bees_.end()) return fail(AppError::process_not_found(bee_id));
    found->second.output += bytes;
    return {};
  }
  Result<BeeInfo> spawn_without_channel(const std::string& bee_id, const std::string& name,
                                        const BeeConfig& config) override {
    std::lock_guard lock(mutex_);
    remove_locked(bee_id);
    Bee bee{{bee_id, name, config.command, config.working_dir, process_manager::BeeStatus::Running, std::nullopt,
             next_pid_++, config.group},
            config,
            config.command + "\r\n"};
    bees_.emplace(bee_id, bee);
    order_.push_back(bee_id);
    return bee.info;
  }
  void remove_and_kill(const std::string& bee_id) override {
    std::lock_guard lock(mutex_);
    remove_locked(bee_id);
  }

 private:
  struct Bee {
    BeeInfo info;
    BeeConfig config;
    std::string output;
  };

  void remove_locked(const std::string& bee_id) {
    bees_.erase(bee_id);
    std::erase(order_, bee_id);
  }

  mutable std::mutex mutex_;
  std::map<std::string, Bee> bees_;
  std::vector<std::string> order_;
  std::uint32_t next_pid_ = 1000;
};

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
  auto port_state = std::make_shared<mcp_server::McpPortState>();
  auto server = mcp_server::start_mcp_server(
      {std::make_shared<TranscriptBees>(), std::make_shared<PrintingEvents>(), std::make_shared<PrintingNotifier>(),
       std::make_shared<NoSettings>(), std::make_shared<SystemClock>(), std::make_shared<ThreadSleeper>(), port_state,
       nullptr},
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
