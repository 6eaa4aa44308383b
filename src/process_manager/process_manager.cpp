#include "process_manager/process_manager.hpp"

#include "common/json.hpp"
#include "common/page_events.hpp"
#include "platform/instance_record.hpp"
#include "platform/process_tree.hpp"
#include "process_manager/child_watch.hpp"
#include "process_manager/managed_bee.hpp"
#include "pty_bridge/output_reader.hpp"
#include "pty_bridge/spawn_pty.hpp"

namespace marplune::process_manager {
namespace {

constexpr platform::PtySize kSpawnSize{.columns = 80, .rows = 24};
constexpr char kInterrupt = '\x03';
// Runs on a record no other caller can reach any more (taken out of the table, or under its write
// lock). The tree is stopped before the Ctrl+C: a shell that exited on it would hand its children
// to init, and one that leads a session of its own would then belong to nobody's tree. Queued
// input is dropped; the Ctrl+C is one attempt that never waits: a bee whose input is full must not
// delay its own kill.
//
// A bee's cgroup holds what changes parent or session, and the kernel kills all of it at once; but
// a process may move itself into another group it may write to, so the tree rules (which follow
// the bee's mark too) stop and kill what is left outside.
void kill_record(ManagedBee& bee, bool interrupt_first) {
  auto tree = bee.tree ? platform::stop_process_tree(*bee.tree) : platform::StoppedTree{};
  if (interrupt_first) bee.input->close_with(kInterrupt);
  if (bee.cgroup) bee.cgroup->kill();
  tree.kill();
}

// Whether a side table by bee id (placements, orchestrators) holds enough records of ids no longer
// listed to sweep: at most as many as the bees, and a few more, so each sweep is paid for by as
// many records as it looks at.
bool side_table_needs_sweep(std::size_t records, const BeeTable& table) {
  constexpr std::size_t kUnlistedRecordsKept = 16;
  return records >= 2 * table.bees.size() + kUnlistedRecordsKept;
}

}  // namespace

std::shared_ptr<ProcessManager> ProcessManager::create(ProcessManagerOptions options) {
  if (!options.events) options.events = std::make_shared<NullEventSink>();
  if (!options.sleeper) options.sleeper = std::make_shared<ThreadSleeper>();
  if (options.instance_tag.empty()) options.instance_tag = platform::fresh_instance_tag();
  return std::shared_ptr<ProcessManager>(new ProcessManager(std::move(options)));
}

ProcessManager::ProcessManager(ProcessManagerOptions options)
    : options_(std::move(options)), table_(std::make_shared<BeeTable>()) {}

ProcessManager::~ProcessManager() { kill_all(); }

Result<BeeInfo> ProcessManager::spawn(const std::string& bee_id, const std::string& name,
                                      const project::BeeConfig& config, bool interactive, ChannelPtr channel,
                                      std::string_view separator) {
  return spawn_bee(bee_id, name, config, interactive, std::move(channel), separator);
}

Result<BeeInfo> ProcessManager::spawn_without_channel(const std::string& bee_id, const std::string& name,
                                                      const project::BeeConfig& config) {
  return spawn_bee(bee_id, name, config, false, nullptr, {});
}

std::shared_ptr<BeeOutput> ProcessManager::ended_output(const std::string& bee_id) const {
  std::shared_lock lock(table_->lock);
  const auto found = table_->bees.find(bee_id);
  if (found == table_->bees.end() || found->second->info.status == BeeStatus::Running) return nullptr;
  return found->second->output;
}

Result<BeeInfo> ProcessManager::spawn_bee(const std::string& bee_id, const std::string& name,
                                          const project::BeeConfig& config, bool interactive, ChannelPtr channel,
                                          std::string_view separator) {
  const std::shared_ptr<BeeOutput> earlier = separator.empty() ? nullptr : ended_output(bee_id);
  remove_and_kill(bee_id);

  const std::uint64_t serial = table_->next_serial.fetch_add(1);
  const auto started_at = std::chrono::system_clock::now();
  // Without a group of its own the bee still runs, and the tree rules find its processes.
  std::unique_ptr<platform::BeeCgroup> cgroup;
  if (options_.cgroups) {
    if (auto made = options_.cgroups->make_bee_group(serial)) cgroup = std::move(*made);
  }
  pty_bridge::SpawnRequest request{.command = config.command,
                                   .working_dir = config.working_dir,
                                   .bee_environment = {},
                                   .size = kSpawnSize,
                                   .interactive = interactive,
                                   .cgroup = cgroup.get()};
  request.bee_environment.insert(config.env.begin(), config.env.end());
  const platform::BeeMark mark{.instance = options_.instance_tag, .bee_id = bee_id};
  request.bee_environment[std::string(platform::kBeeIdVariable)] = mark.bee_id;
  request.bee_environment[std::string(platform::kInstanceVariable)] = mark.instance;
  // A port the bee's own configuration names is the user's choice and wins.
  if (const std::uint16_t port = options_.mcp_port ? options_.mcp_port() : 0; port != 0) {
    request.bee_environment.try_emplace(std::string(platform::kPortVariable), std::to_string(port));
  }
  const pty_bridge::Environment captured =
      options_.shell_environment ? options_.shell_environment() : pty_bridge::Environment{};

  auto spawned = pty_bridge::spawn_pty(request, captured);
  if (!spawned) return fail(spawned.error());

  auto output = std::make_shared<BeeOutput>(std::move(channel));
  // Read once the old bee is killed, so its last output is in; before the reader starts, so the
  // separator comes before the new run's output.
  if (earlier) output->follow(earlier->read(std::nullopt), separator);
  auto reader = pty_bridge::start_pty_reader(spawned->master, bee_id,
                                             [output](std::span<const std::uint8_t> chunk) { output->deliver(chunk); });
  // On every failure below, releasing `spawned` (or the child handle) kills and reaps the child.
  if (!reader) return fail(AppError::pty("Failed to spawn read thread: " + reader.error()));
  auto input = BeeInput::start(std::move(spawned->writer), bee_id);
  if (!input) return fail(AppError::pty("Failed to spawn write thread: " + input.error()));

  const std::uint32_t pid = spawned->child.pid();
  BeeInfo info{.id = bee_id,
               .name = name,
               .command = config.command,
               .working_dir = config.working_dir,
               .status = BeeStatus::Running,
               .exit_code = std::nullopt,
               .pid = pid,
               .group = config.group,
               .started_at = started_at};
  auto child = std::make_shared<platform::Child>(std::move(spawned->child));
  auto record = std::make_unique<ManagedBee>(info, serial, std::move(*input), std::move(spawned->master), config,
                                             std::move(output));
  // Read while the root is our unreaped child, so the number cannot belong to anyone else yet.
  const auto root = platform::read_tree_root(pid);
  if (root && options_.record_root) options_.record_root(*root);
  record->tree =
      platform::TreeRoot{.pid = root ? root->pid : 0, .start_time = root ? root->start_time : 0, .mark = mark};
  record->cgroup = std::move(cgroup);

  std::unique_ptr<ManagedBee> replaced;
  std::unique_ptr<ManagedBee> abandoned;
  std::expected<void, std::string> watcher;
  {
    std::unique_lock lock(table_->lock);
    auto& slot = table_->bees[bee_id];
    replaced = std::exchange(slot, std::move(record));
    if (replaced) table_->by_age.erase(replaced->serial);
    table_->by_age.emplace(serial, slot.get());
    // A spawn of the same id that slipped in meanwhile loses its tree like any replaced bee.
    if (replaced) kill_record(*replaced, true);
    // Started while the record is in place and the lock held: the watcher cannot look for the
    // record before it exists, so even an instant exit is recorded.
    watcher =
        start_child_watch(ChildWatch{table_, bee_id, name, config, serial, child, options_.events, options_.sleeper});
    if (!watcher) {
      abandoned = std::move(slot);
      table_->bees.erase(bee_id);
      table_->by_age.erase(serial);
    }
  }
  if (!watcher) {
    abandoned.reset();
    child.reset();
    return fail(AppError::pty("Failed to spawn watch thread: " + watcher.error()));
  }
  return info;
}

void ProcessManager::remove_and_kill(const std::string& bee_id) {
  std::unique_ptr<ManagedBee> removed;
  {
    std::unique_lock lock(table_->lock);
    auto node = table_->bees.extract(bee_id);
    if (node.empty()) return;
    removed = std::move(node.mapped());
    table_->by_age.erase(removed->serial);
  }
  // Out of the table, the bee is this call's alone: a tree of many processes takes a while to
  // kill, and the other bees' input, resizes and listings go on meanwhile.
  kill_record(*removed, true);
}

void ProcessManager::kill(const std::string& bee_id) {
  remove_and_kill(bee_id);
  (void)options_.events->emit(bee_event(kBeeStatusEventPrefix, bee_id),
                              bee_status_payload(bee_id, BeeStatus::Stopped, std::nullopt));
}

void ProcessManager::kill_all() {
  decltype(table_->bees) removed;
  {
    std::unique_lock lock(table_->lock);
    removed.swap(table_->bees);
    table_->by_age.clear();
  }
  // Out of the table, as one bee's kill: the main loop asks the registry for the running bees while
  // a quit kills them all, and must not wait for every tree to be killed and every record dropped.
  // Every tree is stopped in the same scans of the process table.
  std::vector<platform::TreeRoot> roots;
  roots.reserve(removed.size());
  for (const auto& [id, bee] : removed) {
    if (bee->tree) roots.push_back(*bee->tree);
  }
  auto stopped = platform::stop_process_trees(roots);
  for (const auto& [id, bee] : removed) {
    if (bee->cgroup) bee->cgroup->kill();
  }
  stopped.kill();
}

Result<std::string> ProcessManager::attach_channel(const std::string& bee_id, ChannelPtr channel) {
  std::shared_lock lock(table_->lock);
  const auto found = table_->bees.find(bee_id);
  if (found == table_->bees.end()) return fail(AppError::process_not_found(bee_id));
  return found->second->output->attach(std::move(channel));
}

Result<std::string> ProcessManager::read_output(const std::string& bee_id, std::optional<std::size_t> count) const {
  std::shared_lock lock(table_->lock);
  const auto found = table_->bees.find(bee_id);
  if (found == table_->bees.end()) return fail(AppError::process_not_found(bee_id));
  return found->second->output->read(count);
}

Result<void> ProcessManager::write(const std::string& bee_id, std::string_view bytes) {
  std::shared_lock lock(table_->lock);
  const auto found = table_->bees.find(bee_id);
  if (found == table_->bees.end()) return fail(AppError::process_not_found(bee_id));
  return found->second->input->enqueue(bytes);
}

Result<void> ProcessManager::resize(const std::string& bee_id, std::uint16_t columns, std::uint16_t rows) {
  std::shared_lock lock(table_->lock);
  const auto found = table_->bees.find(bee_id);
  if (found == table_->bees.end()) return fail(AppError::process_not_found(bee_id));
  ManagedBee& bee = *found->second;
  std::lock_guard master(bee.master_mutex);
  return bee.master.resize({columns, rows});
}

std::vector<BeeInfo> ProcessManager::list() const {
  std::vector<BeeInfo> result;
  std::shared_lock lock(table_->lock);
  result.reserve(table_->by_age.size());
  for (const auto& [serial, bee] : table_->by_age) result.push_back(bee->info);
  return result;
}

std::optional<BeeInfo> ProcessManager::oldest_bee(const std::function<bool(const BeeInfo&)>& wanted) const {
  std::shared_lock lock(table_->lock);
  for (const auto& [serial, bee] : table_->by_age) {
    if (wanted(bee->info)) return bee->info;
  }
  return std::nullopt;
}

Result<project::BeeConfig> ProcessManager::get_config(const std::string& bee_id) const {
  std::shared_lock lock(table_->lock);
  const auto found = table_->bees.find(bee_id);
  if (found == table_->bees.end()) return fail(AppError::process_not_found(bee_id));
  return found->second->config;
}

void ProcessManager::record_queen_placement(const std::string& bee_id, QueenPlacement placement) {
  std::unique_lock lock(table_->lock);
  if (!table_->bees.contains(bee_id)) return;
  if (side_table_needs_sweep(table_->queen_placements.size(), *table_)) {
    std::erase_if(table_->queen_placements, [&](const auto& entry) { return !table_->bees.contains(entry.first); });
  }
  table_->queen_placements.insert_or_assign(bee_id, std::move(placement));
}

std::optional<QueenPlacement> ProcessManager::queen_placement(const std::string& bee_id) const {
  std::shared_lock lock(table_->lock);
  if (!table_->bees.contains(bee_id)) return std::nullopt;
  const auto found = table_->queen_placements.find(bee_id);
  if (found == table_->queen_placements.end()) return std::nullopt;
  return found->second;
}

void ProcessManager::record_orchestrator(const std::string& bee_id) {
  std::unique_lock lock(table_->lock);
  if (!table_->bees.contains(bee_id)) return;
  if (side_table_needs_sweep(table_->orchestrators.size(), *table_)) {
    std::erase_if(table_->orchestrators, [&](const std::string& id) { return !table_->bees.contains(id); });
  }
  table_->orchestrators.insert(bee_id);
}

bool ProcessManager::is_orchestrator(const std::string& bee_id) const {
  std::shared_lock lock(table_->lock);
  return table_->bees.contains(bee_id) && table_->orchestrators.contains(bee_id);
}

Result<BeeInfo> ProcessManager::get_info(const std::string& bee_id) const {
  std::shared_lock lock(table_->lock);
  const auto found = table_->bees.find(bee_id);
  if (found == table_->bees.end()) return fail(AppError::process_not_found(bee_id));
  return found->second->info;
}

std::unordered_map<std::string, std::uint32_t> ProcessManager::running_pids() const {
  std::shared_lock lock(table_->lock);
  std::unordered_map<std::string, std::uint32_t> result;
  for (const auto& [id, bee] : table_->bees) {
    if (bee->info.status == BeeStatus::Running && bee->info.pid) result.emplace(id, *bee->info.pid);
  }
  return result;
}

std::vector<RunningTree> ProcessManager::running_trees() const {
  std::shared_lock lock(table_->lock);
  std::vector<RunningTree> result;
  result.reserve(table_->bees.size());
  for (const auto& [id, bee] : table_->bees) {
    if (bee->info.status != BeeStatus::Running || !bee->info.pid) continue;
    result.push_back(
        {id, *bee->info.pid, bee->tree, bee->cgroup ? std::optional(bee->cgroup->folder()) : std::nullopt});
  }
  return result;
}

}  // namespace marplune::process_manager
