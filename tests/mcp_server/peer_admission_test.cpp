/*
 * Checks which local users may connect, by comparing the user id found for a connection with the
 * program's own. judge_peer gives the bare verdict, while PeerAdmission keeps its own user id and
 * also logs refusals, remembering which it has already reported.
 */
#include "mcp_server/peer_admission.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.hpp"

namespace marplune::mcp_server {
namespace {

// Stands for a failed lookup of the peer's user. Its message reappears at the end of the third
// warning below.
const Result<std::uint32_t> kUnknown = fail(AppError::invalid_input("its socket is no longer held by any process"));

TEST(JudgePeer, ServesOnlyTheProgramsOwnUser) {
  struct Row {
    std::string label;
    Result<std::uint32_t> peer;
    std::uint32_t own;
    PeerVerdict verdict;
  };
  // Root gets no exception in either direction, and a failed lookup is refused even when the
  // program runs as root.
  const std::vector<Row> rows{
      {"same user", 1000u, 1000, PeerVerdict::Serve},
      {"same user, root", 0u, 0, PeerVerdict::Serve},
      {"other user", 65534u, 1000, PeerVerdict::Refuse},
      {"other user while we are root", 1000u, 0, PeerVerdict::Refuse},
      {"root while we are not", 0u, 1000, PeerVerdict::Refuse},
      {"unknown user", kUnknown, 1000, PeerVerdict::Refuse},
      {"unknown user while we are root", kUnknown, 0, PeerVerdict::Refuse},
  };
  for (const auto& row : rows) EXPECT_EQ(judge_peer(row.peer, row.own), row.verdict) << row.label;
}

TEST(PeerAdmission, WarnsOncePerRefusedUserAndNeverForItsOwn) {
  testing::LogCapture logs;
  PeerAdmission admission(1000);
  // Three rounds make nine refusals but must leave three warnings, one for each refused user and
  // one for the failed lookup.
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(admission.admit(1000u), PeerVerdict::Serve);
    EXPECT_EQ(admission.admit(65534u), PeerVerdict::Refuse);
    EXPECT_EQ(admission.admit(1001u), PeerVerdict::Refuse);
    EXPECT_EQ(admission.admit(kUnknown), PeerVerdict::Refuse);
  }
  std::vector<std::string> warnings;
  for (const auto& line : logs.lines()) {
    EXPECT_EQ(line.level, spdlog::level::warn);
    EXPECT_EQ(line.target, "marplune_lib::mcp_server");
    warnings.push_back(line.text);
  }
  // Warnings stand in the order of first refusal.
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "Queen MCP server refuses connections from user 65534: only its own user (1000) may connect",
                          "Queen MCP server refuses connections from user 1001: only its own user (1000) may connect",
                          "Queen MCP server refuses connections whose user cannot be learned: its socket is no longer "
                          "held by any process",
                      }));
}

}  // namespace
}  // namespace marplune::mcp_server
