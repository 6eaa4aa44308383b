/*
 * Checks the resource monitor from the JSON text of one update up to the thread that runs it. The
 * fixture's tests call single passes on a listed set of bees and read what reached the recording
 * sink, with real child processes as the bees. The loop test replaces sleeping with a script that
 * changes the list between passes, so its pauses take no real time. The last test starts the real
 * thread and ends it by dropping its owner.
 */
#include "monitor/resource_monitor.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "common/named_thread.hpp"
#include "monitor/metrics_update.hpp"
#include "support/child_process.hpp"
#include "support/listed_bees.hpp"
#include "support/processes.hpp"
#include "support/recording_sink.hpp"
#include "support/wait.hpp"

namespace marplune::monitor {
namespace {

using namespace std::chrono_literals;
using marplune::testing::ChildProcess;
using marplune::testing::RecordingSink;

using FakeRegistry = marplune::testing::ListedBees;
using marplune::testing::has_thread_named;

// A pid that named a process of ours a moment ago and now names none.
std::uint32_t ended_pid() {
  ChildProcess child("exit 0");
  // Read while the child is still unreaped; reaping is what frees the number.
  const auto pid = static_cast<std::uint32_t>(child.pid());
  child.kill_and_reap();
  return pid;
}

TEST(MetricsUpdateJson, DeclaredKeysAndShortestFloatText) {
  const struct {
    float cpu;
    // The shortest digits that read back as the same float: a third gives 0.33333334, not the
    // longer digits of a double, and whole numbers keep their ".0".
    std::string text;
  } rows[] = {{0.0f, "0.0"},     {0.1f, "0.1"},     {12.5f, "12.5"},
              {50.0f, "50.0"},   {250.0f, "250.0"}, {1.0f / 3.0f, "0.33333334"},
              {99.99f, "99.99"}, {1e-7f, "1e-07"}};
  for (const auto& row : rows) {
    // The memory figure needs more than 32 bits, so a narrower field would show here.
    const MetricsUpdate update{{{"web", 4242, row.cpu, 123456789012}}};
    // Compared as one whole string, so the order of the keys counts too.
    EXPECT_EQ(to_compact(to_ordered_json(update)), R"({"processes":[{"beeId":"web","pid":4242,"cpuPercent":)" +
                                                       row.text + R"(,"memoryBytes":123456789012}]})");
  }
}

class ResourceMonitorPass : public ::testing::Test {
 protected:
  FakeRegistry registry;
  RecordingSink sink;
  SystemClock clock;
  // The sampler is built from the clock, and the monitor from the three objects above it, so the
  // order of these members matters.
  platform::ProcessSampler sampler{platform::make_proc_source(), clock};
  ResourceMonitor monitor{registry, sink, sampler};
};

TEST_F(ResourceMonitorPass, NoRunningBeeSendsNothingAndWaitsLonger) {
  EXPECT_EQ(monitor.run_pass(), kPauseWhenIdle);
  EXPECT_TRUE(sink.events().empty());
}

TEST_F(ResourceMonitorPass, RunningBeesAreMeasuredAndEndedOnesLeftOut) {
  ChildProcess bee("exec sleep 60");
  const auto pid = static_cast<std::uint32_t>(bee.pid());
  // In the middle of its exec a process has no memory yet: measured once it sleeps.
  ASSERT_TRUE(marplune::testing::eventually([&] { return marplune::testing::sleeps_in_program(bee.pid(), "sleep"); }));
  // One live and one ended bee: the update must still go out, with the live one alone.
  registry.set_running({{"queen/web-1", pid}, {"gone", ended_pid()}});
  EXPECT_EQ(monitor.run_pass(), kPauseAfterPass);

  const auto events = sink.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "metrics:update");
  const auto payload = Json::parse(events[0].payload);
  ASSERT_EQ(payload.at("processes").size(), 1u);
  const auto& entry = payload["processes"][0];
  EXPECT_EQ(entry.at("beeId"), "queen/web-1");
  EXPECT_EQ(entry.at("pid"), pid);
  EXPECT_EQ(entry.at("cpuPercent"), 0.0) << "a first figure has nothing to compare with";
  EXPECT_GT(entry.at("memoryBytes").get<std::uint64_t>(), 0u);
}

// The pause follows what the registry lists, not what could be measured: one listed bee without a
// process gives no event, yet the short pause.
TEST_F(ResourceMonitorPass, OnlyEndedBeesSendNothingButKeepTheShortPause) {
  registry.set_running({{"gone", ended_pid()}});
  EXPECT_EQ(monitor.run_pass(), kPauseAfterPass);
  EXPECT_TRUE(sink.events().empty());
}

// Records each pause and plays the registry's changes between passes.
class ScriptedSleeper final : public Sleeper {
 public:
  ScriptedSleeper(std::function<void(std::size_t)> between_passes) : between_passes_(std::move(between_passes)) {}
  void sleep_for(std::chrono::milliseconds duration) override {
    // Recorded before the callback runs, so the script sees 1 during the first pause.
    pauses.push_back(duration);
    between_passes_(pauses.size());
  }
  std::vector<std::chrono::milliseconds> pauses;

 private:
  std::function<void(std::size_t)> between_passes_;
};

TEST_F(ResourceMonitorPass, LoopPausesFiveSecondsWhileBeesRunAndFifteenOtherwise) {
  ChildProcess bee("exec sleep 60");
  std::stop_source stop;
  // Pass 1 finds no bee and pauses 15 s. The bee listed during that pause gives passes 2 and 3
  // their 5 s, and the list emptied in pause 3 gives pass 4 its 15 s. The stop requested in pause
  // 4 prevents a fifth pass.
  ScriptedSleeper sleeper([&](std::size_t pauses) {
    if (pauses == 1) registry.set_running({{"web", static_cast<std::uint32_t>(bee.pid())}});
    if (pauses == 3) registry.set_running({});
    if (pauses == 4) stop.request_stop();
  });
  monitor.run(sleeper, stop.get_token());
  EXPECT_EQ(sleeper.pauses, (std::vector<std::chrono::milliseconds>{15s, 5s, 5s, 15s}));
  // Passes 2 and 3 had a bee to report; 1 and 4 sent nothing.
  EXPECT_EQ(sink.events().size(), 2u);
}

TEST(ResourceMonitorThread, FirstPassRunsAtOnceAndTheOwnerEndsTheLoop) {
  ChildProcess bee("exec sleep 60");
  auto registry = std::make_shared<FakeRegistry>();
  registry->set_running({{"web", static_cast<std::uint32_t>(bee.pid())}});
  auto sink = std::make_shared<RecordingSink>();
  auto monitor = start_resource_monitor(registry, sink);
  ASSERT_TRUE(monitor);
  ASSERT_TRUE(sink->wait_for(1));
  EXPECT_TRUE(has_thread_named(kernel_thread_name("resource-monitor")));
  // The thread is now in its 5 s pause; ending it must not wait that out.
  const auto before = std::chrono::steady_clock::now();
  monitor.reset();
  // The limit lies below the 5 s pause, so a join that sat the pause out would fail.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 4s);
  // The join returns as the thread ends; the kernel lists it a moment longer.
  EXPECT_TRUE(marplune::testing::eventually([] { return !has_thread_named(kernel_thread_name("resource-monitor")); }));
}

}  // namespace
}  // namespace marplune::monitor
