// The settings view lists default agent tools before anything is saved, and the queen's agent
// spawn uses the core's copy of them while no settings.json exists. The two must not drift apart:
// a tool added to the page only would be offered to the user but unknown to the queen.
#include "settings/default_agent_tools.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/json.hpp"

namespace marplune::settings {
namespace {

TEST(DefaultAgentTools, ThePagesDefaultRowsAreTheCoresOwn) {
  std::ifstream file(MARPLUNE_PAGE_DEFAULT_AGENT_TOOLS);
  std::stringstream text;
  text << file.rdbuf();
  const auto page_rows = parse_json(text.str());
  ASSERT_TRUE(page_rows) << "cannot read " << MARPLUNE_PAGE_DEFAULT_AGENT_TOOLS;
  EXPECT_EQ(*page_rows, default_agent_tools_json());
}

TEST(DefaultAgentTools, TheDefaultDocumentHoldsTheRowsAsAgentTools) {
  const auto document = parse_json(default_settings_document());
  ASSERT_TRUE(document);
  EXPECT_EQ(*document, (Json{{"agentTools", default_agent_tools_json()}}));
  EXPECT_EQ((*document)["agentTools"][0], (Json{{"name", "Claude"},
                                                {"command", "claude"},
                                                {"defaultArgs", ""},
                                                {"enabled", true},
                                                {"detectedType", "claude"}}));
}

}  // namespace
}  // namespace marplune::settings
