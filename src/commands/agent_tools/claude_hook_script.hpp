// The text of on-agent-stop.sh, the script Claude Code runs on its Notification event. It posts
// the notification to the queen's MCP server (/notify) and, when the session's index holds a
// summary, the session's folder and that summary (/rename). It only talks to the local server.
#pragma once

#include <string_view>

namespace marplune::commands {

std::string_view claude_hook_script();

}  // namespace marplune::commands
