// Whether long use leaves anything behind in the program: the registry and the queen's server
// driven through many short lives of bees, sessions and channels, with the process's open
// descriptors, threads and resident memory compared before and after.
//  - 1,000 spawn/kill cycles, ten bees at a time: each bee's shell starts a child and a
//    grandchild that leaves for a new process group, prints "ready", and is killed once that
//    shows. Every process carries a marker in its environment, so any left over is found in /proc.
//  - 100 MCP sessions on the real server over loopback, backed by the same registry: open the
//    SSE stream, initialize and list the bees through /message, close the stream.
//  - 100 attach/detach cycles on one bee that prints a tick every 10 ms: attach a fresh channel,
//    wait for a live chunk, then detach it by closing its page side. Every channel must be freed.
// The baseline is the same process after one warm-up round of each kind (thread pools, loggers
// and other once-only allocations are part of it). Each figure is taken once no bee's own thread
// is left (bounded wait). Goal: descriptors and threads equal to the
// baseline, resident memory within 4 MiB of it, no marked process left, in both ways bees are
// killed: through a cgroup each where one is delegated, and by the process-tree rules (forced with
// --no-cgroup, and the only way for a user without a delegated group). As the program does, the
// soak is the subreaper of its bees' orphans and reaps them.
// Run: build/bench/soak [--no-cgroup]
// Unprivileged, where the suite runs as root (no delegated group then):
//   setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp/soak-home build/bench/soak
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/mcp_port_state.hpp"
#include "mcp_server/loopback_http_client.hpp"
#include "mcp_server/mcp_server.hpp"
#include "platform/adopted_reaper.hpp"
#include "platform/process_tree.hpp"
#include "process_manager/process_manager.hpp"
#include "support/silent_services.hpp"

namespace {

using namespace marplune;
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr int kSpawnKillCycles = 1000;
// Bees alive at once during the spawn/kill phase: enough to overlap spawns with kills.
constexpr int kBeesAtOnce = 10;
constexpr int kMcpSessions = 100;
constexpr int kAttachCycles = 100;
constexpr long kRssBoundKib = 4 * 1024;
constexpr char kMarkerName[] = "MARPLUNE_SOAK_MARK";

// The child sleeps in the bee's group; the grandchild is put in a group of its own by a subshell
// with job control and orphaned when that subshell ends, so only a kill of the whole session
// reaches it; the daemon starts a session of its own (`setsid -f`), so it is neither a descendant
// nor in the bee's session, and the double-forked daemon leaves both as well: a per-bee cgroup
// reaches them, and without one the bee's mark on the processes the soak adopted.
constexpr char kTreeCommand[] =
    "sleep 600 & (set -m; sleep 600 &); setsid -f sleep 600; (setsid sh -c 'sleep 600' &); echo ready; wait";

struct Figures {
  long descriptors = 0;
  long threads = 0;
  long rss_kib = 0;
};

long count_entries(const char* folder) {
  long count = 0;
  if (DIR* dir = ::opendir(folder)) {
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
  }
  return count;
}

long status_field(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

Figures measure() {
  // The directory stream itself holds one descriptor while it is read.
  return {count_entries("/proc/self/fd") - 1, status_field("Threads"), status_field("VmRSS")};
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = Steady::now() + limit;
  while (!condition()) {
    if (Steady::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// True while one of a bee's own threads ("pty-read-<id>", "child-watch-<id>") is alive.
bool bee_thread_alive() {
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return false;
  bool alive = false;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream comm("/proc/self/task/" + std::string(entry->d_name) + "/comm");
    std::string name;
    std::getline(comm, name);
    if (name.starts_with("pty-read") || name.starts_with("child-watch")) alive = true;
  }
  ::closedir(tasks);
  return alive;
}

// The figures once every bee's threads have ended, as they do by themselves shortly after their
// processes; a thread still alive after the limit shows in the figures.
Figures settled() {
  eventually([] { return !bee_thread_alive(); }, 30s);
  return measure();
}

// A file of /proc/<pid>, empty once the process is gone. Read with plain reads: a stream's read
// of a process that ends meanwhile fails with ESRCH, which the C++ library throws.
std::string proc_file(int pid, const char* name) {
  std::string text;
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[8192];
  ssize_t count;
  while ((count = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(count));
  ::close(fd);
  return text;
}

// Processes whose environment carries this run's marker.
std::vector<int> marked_processes(const std::string& marker) {
  std::vector<int> found;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = ::readdir(proc)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    const std::string environment = '\0' + proc_file(pid, "environ");
    if (environment.find('\0' + marker + '\0') != std::string::npos) found.push_back(pid);
  }
  ::closedir(proc);
  return found;
}

// The processes running "/bin/sleep <length>".
std::vector<int> sleepers_of(const std::string& length) {
  std::vector<int> found;
  const std::string wanted = std::string("/bin/sleep") + '\0' + length + '\0';
  for (const auto& entry : platform::read_process_snapshot()) {
    if (proc_file(entry.pid, "cmdline") == wanted) found.push_back(entry.pid);
  }
  return found;
}

int parent_of(int pid) {
  const auto entry = platform::parse_process_entry(proc_file(pid, "stat"));
  return entry ? entry->parent : 0;
}

int zombie_children() {
  int count = 0;
  for (const auto& entry : platform::read_process_snapshot()) {
    const std::string line = proc_file(entry.pid, "stat");
    const auto close = line.rfind(')');
    if (entry.parent == ::getpid() && close != std::string::npos && line.substr(close + 2, 1) == "Z") ++count;
  }
  return count;
}

using testing::NoSettings;
using testing::SilentEvents;
using testing::SilentNotifier;

// Collects output until its page side closes; from then on every send fails, which detaches it.
class PageChannel final : public Channel {
 public:
  Result<void> send(std::span<const std::uint8_t> chunk) override {
    std::lock_guard lock(mutex_);
    if (closed_) return fail(AppError::invalid_input("page closed"));
    text_.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    arrived_.notify_all();
    return {};
  }
  bool wait_for(std::string_view text, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return text_.find(text) != std::string::npos; });
  }
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string text_;
  bool closed_ = false;
};

struct Soak {
  explicit Soak(bool use_cgroups) : cgroups(use_cgroups ? platform::BeeCgroups::open_delegated() : nullptr) {
    mcp_server::McpServerDependencies dependencies{
        .bees = manager,
        .events = std::make_shared<SilentEvents>(),
        .notifier = std::make_shared<SilentNotifier>(),
        .settings = std::make_shared<NoSettings>(),
        .clock = std::make_shared<SystemClock>(),
        .sleeper = std::make_shared<ThreadSleeper>(),
        .port_state = std::make_shared<McpPortState>(),
        .register_port = [](std::uint16_t) {},
    };
    server = mcp_server::start_mcp_server(std::move(dependencies), {});
  }

  std::string marker = std::string(kMarkerName) + "=" + std::to_string(::getpid());
  // As the program itself runs: a cgroup per bee where one is delegated, else the tree rules.
  std::shared_ptr<platform::BeeCgroups> cgroups;
  std::shared_ptr<process_manager::ProcessManager> manager =
      process_manager::ProcessManager::create({.events = std::make_shared<SilentEvents>(),
                                               .sleeper = std::make_shared<ThreadSleeper>(),
                                               .mcp_port = nullptr,
                                               .shell_environment = nullptr,
                                               .cgroups = cgroups});
  std::unique_ptr<mcp_server::McpServer> server;
  int failures = 0;

  project::BeeConfig tree_config() const {
    project::BeeConfig config;
    config.command = kTreeCommand;
    config.env[kMarkerName] = marker.substr(marker.find('=') + 1);
    return config;
  }

  void spawn_kill_round(int round, int bees) {
    std::vector<std::pair<std::string, std::shared_ptr<PageChannel>>> spawned;
    for (int i = 0; i < bees; ++i) {
      auto channel = std::make_shared<PageChannel>();
      const std::string id = "soak/" + std::to_string(round) + "-" + std::to_string(i);
      if (manager->spawn(id, id, tree_config(), false, channel)) spawned.emplace_back(id, channel);
      else ++failures;
    }
    for (const auto& [id, channel] : spawned) {
      if (!channel->wait_for("ready", 30s)) ++failures;
      manager->kill(id);
    }
  }

  void mcp_session() {
    testing::SseStream stream(server->port());
    const auto endpoint = stream.next_event();
    if (!endpoint || endpoint->event != "endpoint") {
      ++failures;
      return;
    }
    const auto before = server->session_count();
    for (const std::string_view message :
         {R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})",
          R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"list_bees","arguments":{}}})"}) {
      if (testing::post(server->port(), endpoint->data, message).status != 202) ++failures;
      const auto reply = stream.next_event();
      if (!reply || reply->event != "message") ++failures;
    }
    stream.socket().close();
    if (!eventually([&] { return server->session_count() < before; }, 10s)) ++failures;
  }

  // What no rule of one way of killing can find, counted after the kill and then ended by the
  // soak itself; each bee's process is found by its own command line ("/bin/sleep <length>", the
  // length unique to the run, the kind and the bee). `command` starts it where it says "{sleep}";
  // with `orphan` the kill waits until the soak has adopted it, for before that it is a
  // descendant of the bee.
  struct BeyondTheRules {
    std::size_t left_over = 0;
    int not_started = 0;  // bees whose process did not show within the bound, so were not measured
  };
  BeyondTheRules left_over_beyond_the_rules(const std::string& kind, int first_length, const std::string& command,
                                            bool orphan, int bees) {
    BeyondTheRules result;
    std::vector<std::string> lengths;
    for (int i = 0; i < bees; ++i) {
      const std::string length = std::to_string(first_length + i);
      lengths.push_back(length);
      project::BeeConfig config = tree_config();
      config.command = command;
      config.command.replace(config.command.find("{sleep}"), 7, "/bin/sleep " + length);
      auto channel = std::make_shared<PageChannel>();
      const std::string id = "soak/" + kind + "-" + std::to_string(i);
      if (!manager->spawn(id, id, config, false, channel) || !channel->wait_for("ready", 30s)) ++result.not_started;
      const bool started = eventually(
          [&] {
            const auto found = sleepers_of(length);
            return found.size() == 1 && (!orphan || parent_of(found.front()) == ::getpid());
          },
          10s);
      if (!started) ++result.not_started;
      manager->kill(id);
    }
    const auto left_over = [&] {
      std::vector<int> left;
      for (const auto& length : lengths) std::ranges::copy(sleepers_of(length), std::back_inserter(left));
      return left;
    };
    eventually([&] { return left_over().empty(); }, 5s);
    const auto left = left_over();
    for (const int pid : left) ::kill(pid, SIGKILL);
    result.left_over = left.size();
    return result;
  }

  void attach_cycles(int cycles) {
    project::BeeConfig config;
    config.command = "while :; do echo tick; sleep 0.01; done";
    config.env[kMarkerName] = marker.substr(marker.find('=') + 1);
    const std::string id = "soak/ticker";
    if (!manager->spawn(id, id, config, false, nullptr)) {
      ++failures;
      return;
    }
    std::vector<std::weak_ptr<PageChannel>> released;
    for (int i = 0; i < cycles; ++i) {
      auto channel = std::make_shared<PageChannel>();
      if (!manager->attach_channel(id, channel)) ++failures;
      if (!channel->wait_for("tick", 30s)) ++failures;
      channel->close();
      released.push_back(channel);
    }
    manager->kill(id);
    if (!eventually([&] { return std::ranges::all_of(released, [](const auto& c) { return c.expired(); }); }, 30s)) {
      std::printf("  channels still held after the bee ended: %zd\n",
                  std::ranges::count_if(released, [](const auto& c) { return !c.expired(); }));
      ++failures;
    }
  }
};

void report(const char* phase, const Figures& baseline, const Figures& now, double seconds) {
  std::printf("%-22s %6.1f s  fds %4ld (%+ld)  threads %4ld (%+ld)  rss %7.1f MiB (%+.1f MiB, x%.3f)\n", phase, seconds,
              now.descriptors, now.descriptors - baseline.descriptors, now.threads, now.threads - baseline.threads,
              now.rss_kib / 1024.0, (now.rss_kib - baseline.rss_kib) / 1024.0,
              static_cast<double>(now.rss_kib) / static_cast<double>(baseline.rss_kib));
}

double seconds_since(Steady::time_point start) { return std::chrono::duration<double>(Steady::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
  // Each phase's line shows as soon as it is done, also when the output goes to a file.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const bool use_cgroups = !(argc > 1 && std::string_view(argv[1]) == "--no-cgroup");
  if (const auto reaping = platform::reap_adopted_orphans(); !reaping) {
    std::fprintf(stderr, "orphans are not adopted: %s\n", reaping.error().text().c_str());
  }
  Soak soak(use_cgroups);
  if (!soak.server) {
    std::fprintf(stderr, "the queen's server did not start\n");
    return 1;
  }
  std::printf("bees killed through: %s\n", soak.cgroups
                                               ? ("a cgroup each, under " + soak.cgroups->folder().string()).c_str()
                                               : "the process-tree rules (no delegated cgroup)");
  soak.spawn_kill_round(-1, kBeesAtOnce);
  soak.mcp_session();
  soak.attach_cycles(1);
  const Figures baseline = settled();
  report("baseline (warmed up)", baseline, baseline, 0);

  auto start = Steady::now();
  for (int round = 0; round < kSpawnKillCycles / kBeesAtOnce; ++round) soak.spawn_kill_round(round, kBeesAtOnce);
  const Figures after_spawns = settled();
  report("1000 spawn/kill", baseline, after_spawns, seconds_since(start));

  start = Steady::now();
  for (int i = 0; i < kMcpSessions; ++i) soak.mcp_session();
  const Figures after_sessions = settled();
  report("100 MCP sessions", baseline, after_sessions, seconds_since(start));

  start = Steady::now();
  soak.attach_cycles(kAttachCycles);
  const Figures after_attach = settled();
  report("100 attach/detach", baseline, after_attach, seconds_since(start));

  const bool none_left = eventually([&] { return marked_processes(soak.marker).empty(); }, 30s);
  const auto left = marked_processes(soak.marker);
  std::printf("processes left over: %zu\n", left.size());
  // Without a cgroup: a process that clears its environment and is then orphaned carries no mark
  // and is in no session of the bee. With one: a process that moves itself to another group it
  // may write to (here the one above the program's) is no member of the bee's group any more; it
  // ignores the hang-up its terminal gets when the bee's shell is killed.
  constexpr int kBeyondTheRules = 20;
  // Lengths no other sleeper of the machine is likely to have.
  const int length_base = 100000 + (::getpid() % 1000) * 100;
  const auto unmarked = soak.left_over_beyond_the_rules(
      "unmarked", length_base, "env -i /usr/bin/setsid -f {sleep}; echo ready; wait", true, kBeyondTheRules);
  std::printf("beyond the rules (cleared environment, then orphaned): %zu of %d left over (%d not started)\n",
              unmarked.left_over, kBeyondTheRules, unmarked.not_started);
  const std::string other_group = soak.cgroups ? soak.cgroups->folder().parent_path().string() : "/nonexistent";
  const auto moved = soak.left_over_beyond_the_rules(
      "group-leaver", length_base + 50,
      "sh -c 'echo $$ > " + other_group + "/cgroup.procs; trap \"\" HUP; exec {sleep}' 2>/dev/null & echo ready; wait",
      false, kBeyondTheRules);
  std::printf("beyond the rules (moved itself out of the bee's cgroup): %zu of %d left over (%d not started)\n",
              moved.left_over, kBeyondTheRules, moved.not_started);
  const int zombies = eventually([] { return zombie_children() == 0; }, 5s) ? 0 : zombie_children();
  std::printf("zombie children: %d\n", zombies);
  std::printf("failed steps: %d\n", soak.failures);

  const bool held = after_attach.descriptors == baseline.descriptors && after_attach.threads == baseline.threads &&
                    after_attach.rss_kib - baseline.rss_kib <= kRssBoundKib;
  std::printf("goal (fds and threads equal, rss within %ld MiB, nothing left, no zombie): %s\n", kRssBoundKib / 1024,
              held && none_left && zombies == 0 && soak.failures == 0 ? "met" : "NOT met");
  return 0;
}
