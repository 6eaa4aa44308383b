// The registry of bees: spawns each bee's command in a pseudo-terminal, keeps its newest output,
// streams it to an attached channel, takes input and size changes, records exits and kills whole
// process trees. It owns no window: events leave through an EventSink, the MCP port and the
// captured shell environment come in through the options, so all of it runs headless.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/app_error.hpp"
#include "common/channel.hpp"
#include "common/clock.hpp"
#include "common/event_sink.hpp"
#include "platform/cgroup.hpp"
#include "platform/process_tree.hpp"
#include "process_manager/bee_info.hpp"
#include "process_manager/bee_operations.hpp"
#include "project/bee_config.hpp"
#include "pty_bridge/environment.hpp"

namespace marplune::process_manager {

class BeeOutput;
struct BeeTable;

// Pause between a crash's "bee:status:" and its "bee:auto-restart:".
inline constexpr std::chrono::milliseconds kAutoRestartDelay{2000};

struct ProcessManagerOptions {
  // Receives "bee:status:<id>" and "bee:auto-restart:<id>"; emission failures are ignored.
  std::shared_ptr<EventSink> events;
  // Drives the auto-restart delay; tests put an instant or controlled sleeper here.
  std::shared_ptr<Sleeper> sleeper;
  // The queen server's bound port, 0 while it is not bound; a bound port reaches every bee as
  // MARPLUNE_PORT. Unset means never bound.
  std::function<std::uint16_t()> mcp_port;
  // The user's shell environment, layered under each bee's own; unset means none was captured.
  std::function<pty_bridge::Environment()> shell_environment;
  // Where each bee gets a cgroup of its own; null: the process-tree rules alone find its processes.
  std::shared_ptr<platform::BeeCgroups> cgroups;
  // This instance's tag (see platform::InstanceRecord), which every bee's processes carry with the
  // bee's id so that they are found wherever they go; empty: a random tag no record names.
  std::string instance_tag = {};
  // Told each bee's root as it starts, for the instance's record: a later start that finds this
  // instance killed kills what is still in the roots' sessions. Unset: nothing is recorded.
  std::function<void(const platform::TreeRoot&)> record_root = {};
};

class ProcessManager final : public BeeOperations {
 public:
  // The registry is shared by the commands, the MCP tools and the monitors; releasing the last
  // handle kills every bee's process tree.
  static std::shared_ptr<ProcessManager> create(ProcessManagerOptions options);

  ProcessManager(const ProcessManager&) = delete;
  ProcessManager& operator=(const ProcessManager&) = delete;
  ~ProcessManager() override;

  // Replaces a bee of the same id (its tree is killed first). `channel` receives every chunk of
  // output from the start; an interactive bee runs the command's first word as a shell. With a
  // `separator`, a replaced bee whose process has ended passes its output on: the new bee's
  // output begins with it and the separator, so every run stays readable in one replay as far as
  // the buffer reaches, and the channel receives the separator first.
  Result<BeeInfo> spawn(const std::string& bee_id, const std::string& name, const project::BeeConfig& config,
                        bool interactive, ChannelPtr channel, std::string_view separator = {});
  Result<BeeInfo> spawn_without_channel(const std::string& bee_id, const std::string& name,
                                        const project::BeeConfig& config) override;

  // Removes the bee, drops its queued input, sends it Ctrl+C and kills its process tree; no event.
  // The kill runs after the removal, outside the registry's lock. Unknown ids do nothing.
  void remove_and_kill(const std::string& bee_id) override;
  // remove_and_kill, then "bee:status:<id>" as stopped with a null exit code, known id or not.
  void kill(const std::string& bee_id);
  // Every bee's tree, without Ctrl+C and without events.
  void kill_all();

  // The whole buffered output; from now on live chunks go to `channel` (the previous one is dropped).
  Result<std::string> attach_channel(const std::string& bee_id, ChannelPtr channel);
  Result<std::string> read_output(const std::string& bee_id, std::optional<std::size_t> count) const override;
  // Queues the bytes for the bee's writer and returns: all of them, or none with "PTY error: input
  // queue full" while a bee that does not read has a full queue. A write larger than the queue goes
  // into an empty one; one above kLargestInputWrite never goes, and fails with its own text.
  Result<void> write(const std::string& bee_id, std::string_view bytes) override;
  Result<void> resize(const std::string& bee_id, std::uint16_t columns, std::uint16_t rows);

  // Oldest spawn first.
  std::vector<BeeInfo> list() const override;
  std::optional<BeeInfo> oldest_bee(const std::function<bool(const BeeInfo&)>& wanted) const override;
  Result<BeeInfo> get_info(const std::string& bee_id) const override;
  Result<project::BeeConfig> get_config(const std::string& bee_id) const override;
  std::unordered_map<std::string, std::uint32_t> running_pids() const override;
  void record_queen_placement(const std::string& bee_id, QueenPlacement placement) override;
  std::optional<QueenPlacement> queen_placement(const std::string& bee_id) const override;
  void record_orchestrator(const std::string& bee_id) override;
  bool is_orchestrator(const std::string& bee_id) const override;
  std::vector<RunningTree> running_trees() const override;

 private:
  explicit ProcessManager(ProcessManagerOptions options);

  Result<BeeInfo> spawn_bee(const std::string& bee_id, const std::string& name, const project::BeeConfig& config,
                            bool interactive, ChannelPtr channel, std::string_view separator);
  // The output of the bee with this id, when its process has ended.
  std::shared_ptr<BeeOutput> ended_output(const std::string& bee_id) const;

  ProcessManagerOptions options_;
  std::shared_ptr<BeeTable> table_;
};

}  // namespace marplune::process_manager
