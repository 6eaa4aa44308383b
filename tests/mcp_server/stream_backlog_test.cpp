#include "mcp_server/stream_backlog.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace marplune::mcp_server {
namespace {

// Streams "a", "b" and "c" share a budget of 100 bytes; each step queues (positive) or sends
// (negative) bytes on one stream, and the row names the streams dropped by that step.
TEST(StreamBacklog, OverTheBudgetTheStreamFurthestBehindIsDropped) {
  struct Step {
    char stream;
    int bytes;
    std::string dropped;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"the sum fits exactly", {{'a', 60, ""}, {'b', 40, ""}}},
      {"the one that went over is not the one furthest behind", {{'a', 70, ""}, {'b', 20, ""}, {'b', 11, "a"}}},
      {"the one that went over is furthest behind", {{'a', 30, ""}, {'b', 71, "b"}}},
      {"sent bytes no longer count", {{'a', 90, ""}, {'a', -50, ""}, {'b', 60, ""}, {'c', 1, "b"}}},
      {"a dropped stream counts no more", {{'a', 90, ""}, {'b', 20, "a"}, {'a', 90, ""}, {'b', 80, ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StreamBacklog backlog(100);
    std::string dropped;
    std::map<char, StreamBacklog::StreamId> ids;
    for (const char name : std::string("abc")) ids[name] = backlog.join([&dropped, name] { dropped += name; });
    for (const auto& step : c.steps) {
      dropped.clear();
      if (step.bytes >= 0) backlog.queued(ids[step.stream], static_cast<std::size_t>(step.bytes));
      else backlog.sent(ids[step.stream], static_cast<std::size_t>(-step.bytes));
      EXPECT_EQ(dropped, step.dropped) << step.stream << " " << step.bytes;
    }
  }
}

TEST(StreamBacklog, AStreamThatLeftFreesItsShare) {
  StreamBacklog backlog(100);
  int drops = 0;
  const auto first = backlog.join([&] { ++drops; });
  const auto second = backlog.join([&] { ++drops; });
  backlog.queued(first, 90);
  backlog.leave(first);
  backlog.queued(second, 100);
  backlog.queued(first, 500);  // a stream that left is not counted again
  EXPECT_EQ(drops, 0);
}

}  // namespace
}  // namespace marplune::mcp_server
