/*
 * Checks the table that maps session ids to the outboxes of open streams: the form of its ids, its
 * upper limit, and that the limit holds when many threads open at once. The outboxes discard what
 * they get, because admission and removal matter here, not delivery.
 */
#include "mcp_server/session_table.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

namespace marplune::mcp_server {
namespace {

class NullOutbox final : public SseOutbox {
 public:
  void send(std::string) override {}
};

TEST(SessionTable, IdsAreVersion4UuidsInLowerCase) {
  const auto id = new_session_id();
  ASSERT_TRUE(id);
  EXPECT_TRUE(std::regex_match(*id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
      << *id;
  EXPECT_NE(*new_session_id(), *id);
}

TEST(SessionTable, AdmitsUpToTheLimitAndAgainAfterARemoval) {
  SessionTable table;
  std::vector<std::string> ids;
  for (std::size_t i = 0; i < kMaxSseSessions; ++i) {
    auto id = table.open(std::make_shared<NullOutbox>());
    ASSERT_TRUE(id) << i;
    ids.push_back(*id);
  }
  EXPECT_FALSE(table.open(std::make_shared<NullOutbox>()));
  EXPECT_TRUE(table.remove(ids[7]));
  // A second removal of the same id reports false, and the id is then unknown to lookup and send
  // alike.
  EXPECT_FALSE(table.remove(ids[7]));
  EXPECT_FALSE(table.contains(ids[7]));
  EXPECT_FALSE(table.send(ids[7], "{}"));
  EXPECT_TRUE(table.open(std::make_shared<NullOutbox>()));
  // One removal frees exactly one place, so the table is full again after the next open.
  EXPECT_EQ(table.size(), kMaxSseSessions);
}

// The count check and the insert are one critical section: apart, streams opened at the same
// moment could all pass the check.
TEST(SessionTable, ConcurrentOpensNeverOvershootTheLimit) {
  SessionTable table(5);
  std::atomic<int> admitted{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 4; ++j) {
        if (table.open(std::make_shared<NullOutbox>())) admitted.fetch_add(1);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // The 16 threads make 4 attempts apiece, 64 in all for 5 places, and nothing is removed
  // meanwhile, so exactly 5 must succeed.
  EXPECT_EQ(admitted.load(), 5);
  EXPECT_EQ(table.size(), 5u);
}

}  // namespace
}  // namespace marplune::mcp_server
