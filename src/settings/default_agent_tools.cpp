/*
 * Copies the compile-time tool table, in its order, into a JSON array and wraps that array in a
 * one-member settings document.
 */
#include "settings/default_agent_tools.hpp"

#include "common/json.hpp"

namespace marplune::settings {

Json default_agent_tools_json() {
  Json tools = Json::array();
  for (const auto& tool : kDefaultAgentTools) {
    // These keys are part of the document's format, camel case where the struct has underscores,
    // so renaming a field must leave them alone.
    tools.push_back(Json{{"name", tool.name},
                         {"command", tool.command},
                         {"defaultArgs", tool.default_args},
                         {"enabled", tool.enabled},
                         {"detectedType", tool.detected_type}});
  }
  return tools;
}

std::string default_settings_document() { return to_compact(Json{{"agentTools", default_agent_tools_json()}}); }

}  // namespace marplune::settings
