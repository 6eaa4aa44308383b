#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "process_manager/process_manager.hpp"
#include "support/processes.hpp"
#include "support/recording_sink.hpp"
#include "support/subreaper.hpp"

namespace marplune::process_manager {
namespace {

// Two kinds of process escape a kill that looks only at descendants and sessions where no cgroup
// holds a bee: a daemon that forks twice into a session of its own (no descendant of the bee, in
// none of its sessions), and a child that leaves for a session of its own while the bee's root
// still runs and is orphaned when the root exits. Both must be gone after every way a bee ends, and
// no zombie may stay behind.

constexpr std::chrono::seconds kEscapePatience{20};
bool happens_in_time(const std::function<bool()>& condition) { return testing::eventually(condition, kEscapePatience); }

constexpr char kDaemon[] = "sh -c '(setsid sh -c \"sleep 1000\" &) ; sleep 1000'";
// The root waits until its child has left the root's session (field 6 of its stat line), then exits.
constexpr char kSessionLeaver[] =
    "setsid sleep 1000 & while [ \"$(cut -d' ' -f6 /proc/$!/stat)\" = $$ ]; do :; done; echo moved";

// A process as /proc shows it now: its number and start time, so a later holder of the number is
// never taken for it.
using Victim = std::pair<int, std::string>;

std::string start_time_of(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line) || line.rfind(')') == std::string::npos) return {};
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  std::string field;
  // State is field 3; the start time is field 22.
  for (int number = 3; number <= 22 && rest >> field; ++number) {
  }
  return field;
}

// The processes whose environment carries both this instance and the bee's id.
std::set<Victim> marked_processes(const std::string& instance, const std::string& bee_id) {
  const std::string instance_entry = "MARPLUNE_INSTANCE=" + instance + '\0';
  const std::string bee_entry = "MARPLUNE_BEE_ID=" + bee_id + '\0';
  std::set<Victim> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string text = '\0' + testing::environment_block(entry.path());
    if (text.find('\0' + instance_entry) == std::string::npos || text.find('\0' + bee_entry) == std::string::npos)
      continue;
    const int pid = std::atoi(entry.path().filename().c_str());
    found.emplace(pid, start_time_of(pid));
  }
  return found;
}

std::size_t sleepers_among(const std::set<Victim>& processes) {
  std::size_t count = 0;
  for (const auto& [pid, start] : processes) {
    std::string name;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/comm"), name);
    if (name == "sleep") ++count;
  }
  return count;
}

bool all_gone(const std::set<Victim>& victims) {
  return std::ranges::all_of(victims, [](const Victim& victim) {
    return testing::has_ended(victim.first) || start_time_of(victim.first) != victim.second;
  });
}

project::BeeConfig escaping_bee(std::string text) {
  project::BeeConfig config;
  config.command = std::move(text);
  return config;
}

enum class Ending { kill_bee, restart_bee, kill_all, release_registry };

const char* name_of(Ending ending) {
  switch (ending) {
    case Ending::kill_bee: return "kill_bee";
    case Ending::restart_bee: return "restart_bee";
    case Ending::kill_all: return "kill_all";
    case Ending::release_registry: return "release of the registry";
  }
  return "";
}

class EscapingProcessesTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    testing::become_subreaper();
    if (GetParam()) {
      cgroups = platform::BeeCgroups::open_delegated();
      if (!cgroups) GTEST_SKIP() << "no delegated cgroup v2 group here";
    }
  }

  std::shared_ptr<ProcessManager> make_manager() {
    ProcessManagerOptions options;
    options.events = std::make_shared<testing::RecordingSink>();
    options.cgroups = cgroups;
    options.instance_tag = instance;
    return ProcessManager::create(std::move(options));
  }

  // Spawns both kinds and returns their processes once every sleeper runs.
  std::set<Victim> start_escapers(ProcessManager& manager, const std::string& daemon, const std::string& leaver) {
    EXPECT_TRUE(manager.spawn_without_channel(daemon, daemon, escaping_bee(kDaemon)));
    EXPECT_TRUE(manager.spawn_without_channel(leaver, leaver, escaping_bee(kSessionLeaver)));
    EXPECT_TRUE(happens_in_time([&] { return sleepers_among(marked_processes(instance, daemon)) == 2; }));
    // The leaver's root has exited: what it left is an orphan in a session of its own.
    EXPECT_TRUE(happens_in_time([&] {
      const auto info = manager.get_info(leaver);
      return info && info->status == BeeStatus::Stopped && sleepers_among(marked_processes(instance, leaver)) == 1;
    }));
    auto victims = marked_processes(instance, daemon);
    victims.merge(marked_processes(instance, leaver));
    return victims;
  }

  std::string instance = "escapetest" + std::to_string(::getpid());
  std::shared_ptr<platform::BeeCgroups> cgroups;
};

TEST_P(EscapingProcessesTest, DaemonsAndSessionLeaversEndWithTheirBee) {
  for (const Ending ending : {Ending::kill_bee, Ending::restart_bee, Ending::kill_all, Ending::release_registry}) {
    SCOPED_TRACE(name_of(ending));
    auto manager = make_manager();
    const std::string daemon = std::string("t/daemon-") + name_of(ending);
    const std::string leaver = std::string("t/leaver-") + name_of(ending);
    const auto victims = start_escapers(*manager, daemon, leaver);
    ASSERT_EQ(sleepers_among(victims), 3u);

    switch (ending) {
      case Ending::kill_bee:
        manager->kill(daemon);
        manager->kill(leaver);
        break;
      case Ending::restart_bee:
        ASSERT_TRUE(manager->spawn_without_channel(daemon, daemon, escaping_bee("exec sleep 1001")));
        ASSERT_TRUE(manager->spawn_without_channel(leaver, leaver, escaping_bee("exec sleep 1001")));
        break;
      case Ending::kill_all: manager->kill_all(); break;
      case Ending::release_registry: manager.reset(); break;
    }
    EXPECT_TRUE(happens_in_time([&] { return all_gone(victims); }));
    manager.reset();
    EXPECT_TRUE(happens_in_time(
        [&] { return marked_processes(instance, daemon).empty() && marked_processes(instance, leaver).empty(); }));
    EXPECT_TRUE(happens_in_time([] { return !testing::has_zombie_child(); }));
  }
}

INSTANTIATE_TEST_SUITE_P(BothModes, EscapingProcessesTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "InCgroups" : "WithoutCgroups"; });

}  // namespace
}  // namespace marplune::process_manager
