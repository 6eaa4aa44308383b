/*
 * Checks how background pieces are started: setup_app calls the start points in list order and
 * returns what they hand back, one entry for each. The second test pins the names and order of the
 * program's own list.
 */
#include "app/setup.hpp"

#include <gtest/gtest.h>

#include "desktop/fake_host.hpp"

namespace marplune::app {
namespace {

TEST(Setup, StartsEveryPieceInOrderAndKeepsWhatKeepsThemRunning) {
  std::vector<std::string> started;
  auto released = std::make_shared<int>(0);
  std::vector<StartPoint> points;
  for (const char* name : {"first", "second", "third"}) {
    points.push_back({name, [&started, name](const SetupContext&) -> RunningPiece {
                        started.emplace_back(name);
                        // The second start point returns null, which neither stops the third from
                        // starting nor drops out of the result: its slot stays, so positions match
                        // the start points.
                        return std::string(name) == "second" ? nullptr : std::make_shared<int>(1);
                      }});
  }
  auto host = std::make_shared<desktop::FakeHost>();
  const auto running = setup_app({host, make_shared_state(host)}, points);
  EXPECT_EQ(started, (std::vector<std::string>{"first", "second", "third"}));
  ASSERT_EQ(running.size(), 3u);
  EXPECT_TRUE(running[0] && !running[1] && running[2]);
}

TEST(Setup, ThePiecesStartInTheProgramsOrder) {
  std::vector<std::string> names;
  for (const StartPoint& point : background_start_points()) names.push_back(point.name);
  EXPECT_EQ(names, (std::vector<std::string>{"shell-env-warmup", "abandoned-save-sweep", "config-watcher",
                                             "resource-monitor", "token-watcher", "mcp-server"}));
}

}  // namespace
}  // namespace marplune::app
