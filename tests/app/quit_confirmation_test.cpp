#include "app/quit_confirmation.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>

#include "desktop/fake_host.hpp"
#include "support/wait.hpp"

namespace marplune::app {
namespace {

using namespace std::chrono_literals;

// Bees as the quit flow sees them: a table of running ones and a record of kill-alls.
struct Bees {
  std::mutex mutex;
  std::unordered_map<std::string, std::uint32_t> running;
  int kill_alls = 0;

  BeeShutdown shutdown() {
    return {[this] {
              std::lock_guard lock(mutex);
              return running;
            },
            [this] {
              std::lock_guard lock(mutex);
              running.clear();
              ++kill_alls;
            }};
  }
};

// Runs the fake host's loop on a thread of its own, as the main thread would, with the quit flow
// installed the way start-up installs it.
struct RunningApp {
  std::shared_ptr<desktop::FakeHost> host = std::make_shared<desktop::FakeHost>();
  Bees bees;
  std::future<int> exit_code;

  RunningApp() {
    desktop::Host::Handlers handlers;
    handlers.on_close_requested = [this] { return on_close_requested(host, bees.shutdown()); };
    handlers.on_exit = [this] { bees.shutdown().kill_all(); };
    exit_code = std::async(std::launch::async, [this, handlers] { return host->run(handlers); });
  }
  ~RunningApp() {
    host->request_exit(0);
    if (exit_code.valid()) exit_code.wait_for(testing::kHangLimit);
  }
};

TEST(QuitConfirmation, TheQuestionCountsTheRunningBees) {
  EXPECT_EQ(quit_question(3), "3 process(es) are still running. All processes will be terminated.");
}

TEST(QuitConfirmation, WithoutRunningBeesTheWindowClosesAtOnce) {
  RunningApp app;
  app.host->request_close();
  ASSERT_EQ(app.exit_code.wait_for(testing::kHangLimit), std::future_status::ready);
  EXPECT_EQ(app.exit_code.get(), 0);
  EXPECT_EQ(app.bees.kill_alls, 1);  // the exit event's kill-all
}

TEST(QuitConfirmation, CancelKeepsTheWindowAndEveryBee) {
  RunningApp app;
  app.bees.running = {{"p/a", 100}, {"p/b", 101}};
  app.host->request_close();
  auto box = app.host->wait_for_message_box(testing::kHangLimit);
  ASSERT_TRUE(box);
  EXPECT_EQ(box->title, "Quit Marplune?");
  EXPECT_EQ(box->text, "2 process(es) are still running. All processes will be terminated.");
  EXPECT_EQ(box->level, desktop::MessageLevel::Warning);
  EXPECT_EQ(box->buttons, desktop::MessageButtons::OkCancel);
  app.host->answer_message_box(desktop::MessageAnswer::Cancel);
  EXPECT_EQ(app.exit_code.wait_for(300ms), std::future_status::timeout);
  std::lock_guard lock(app.bees.mutex);
  EXPECT_EQ(app.bees.running.size(), 2u);
  EXPECT_EQ(app.bees.kill_alls, 0);
}

TEST(QuitConfirmation, OkInEitherOfTwoBoxesKillsEveryBeeAndExitsWithZero) {
  RunningApp app;
  app.bees.running = {{"p/a", 100}};
  app.host->request_close();
  ASSERT_TRUE(app.host->wait_for_message_box(testing::kHangLimit));
  app.host->request_close();  // a second click while the first box is open asks again
  app.host->answer_message_box(desktop::MessageAnswer::Ok);
  ASSERT_EQ(app.exit_code.wait_for(testing::kHangLimit), std::future_status::ready);
  EXPECT_EQ(app.exit_code.get(), 0);
  std::lock_guard lock(app.bees.mutex);
  EXPECT_TRUE(app.bees.running.empty());
  EXPECT_GE(app.bees.kill_alls, 2);  // the box's and the exit event's
}

}  // namespace
}  // namespace marplune::app
