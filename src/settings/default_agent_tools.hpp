// The agent tools the settings view lists before the user has saved a setting. The page keeps the
// same rows in frontend/src/stores/defaultAgentTools.json (a test holds the two together); the core
// uses them where settings.json does not exist yet, so a first run's agent spawn finds a tool.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "common/json_fwd.hpp"

namespace marplune::settings {

struct DefaultAgentTool {
  std::string_view name;
  std::string_view command;
  std::string_view default_args;
  bool enabled;
  std::string_view detected_type;
};

inline constexpr std::array kDefaultAgentTools = {
    DefaultAgentTool{
        .name = "Claude", .command = "claude", .default_args = "", .enabled = true, .detected_type = "claude"},
    DefaultAgentTool{
        .name = "Codex", .command = "codex", .default_args = "", .enabled = true, .detected_type = "codex"},
    DefaultAgentTool{
        .name = "Gemini", .command = "gemini", .default_args = "", .enabled = true, .detected_type = "gemini"},
    DefaultAgentTool{
        .name = "OpenCode", .command = "opencode", .default_args = "", .enabled = true, .detected_type = "opencode"},
    DefaultAgentTool{.name = "Amp", .command = "amp", .default_args = "", .enabled = true, .detected_type = "amp"},
    DefaultAgentTool{
        .name = "Cline", .command = "cline", .default_args = "", .enabled = true, .detected_type = "cline"},
};

// The rows as the page writes them into the settings document's "agentTools" array.
Json default_agent_tools_json();

// The settings document as it stands before anything has saved one: its "agentTools" alone, the
// only member the core reads with a default of its own.
std::string default_settings_document();

}  // namespace marplune::settings
