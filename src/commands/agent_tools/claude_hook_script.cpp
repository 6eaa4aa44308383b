#include "commands/agent_tools/claude_hook_script.hpp"

namespace marplune::commands {

// Written in the portable subset of sh so that it behaves the same under bash and dash. The hook
// input is outside text: it reaches jq only on standard input or through --arg, never through the
// filter, and every expansion is quoted, so no value in it can become part of a command. The port
// must be digits, since it is spliced into the URL and anything else could name another host.
std::string_view claude_hook_script() {
  return R"SCRIPT(#!/bin/bash
# Marplune hook for Claude Code: forwards Claude Code notifications to Marplune and renames
# Marplune bees after their session's summary.
# Registered on Claude Code's Notification event in ~/.claude/settings.json.
# The port is read from queenMcpPort in ~/.marplune/settings.json; MARPLUNE_PORT overrides it.

command -v jq >/dev/null 2>&1 || exit 0
command -v curl >/dev/null 2>&1 || exit 0

if [ -z "${MARPLUNE_PORT:-}" ]; then
  marplune_settings="$HOME/.marplune/settings.json"
  if [ -f "$marplune_settings" ]; then
    MARPLUNE_PORT="$(jq -r '.queenMcpPort // 0' "$marplune_settings" 2>/dev/null)"
  fi
fi
case "${MARPLUNE_PORT:-}" in
  '' | 0 | null | *[!0-9]*) exit 0 ;;
esac

post_to_marplune() {
  curl -s -X POST -H 'Content-Type: application/json' --data-binary @- --max-time 5 \
    "http://localhost:${MARPLUNE_PORT}$1" >/dev/null 2>&1
}

hook_input="$(cat)"
cwd="$(printf '%s' "$hook_input" | jq -r '.cwd // ""' 2>/dev/null)"
session_id="$(printf '%s' "$hook_input" | jq -r '.session_id // ""' 2>/dev/null)"
transcript_path="$(printf '%s' "$hook_input" | jq -r '.transcript_path // ""' 2>/dev/null)"

notification="$(printf '%s' "$hook_input" | jq -c '{
  title: (.title // "Claude Code"),
  body: (.message // ("Notification in " + (.cwd | if type == "string" and . != "" then (split("/") | last) else "project" end)))
}' 2>/dev/null)"
if [ -n "$notification" ]; then
  printf '%s' "$notification" | post_to_marplune /notify
fi

if [ -n "$transcript_path" ] && [ -n "$session_id" ] && [ -n "$cwd" ]; then
  sessions_index="$(dirname -- "$transcript_path")/sessions-index.json"
  if [ -f "$sessions_index" ]; then
    session_name="$(jq -r --arg sid "$session_id" '.entries[] | select(.sessionId == $sid) | .summary // empty' "$sessions_index" 2>/dev/null)"
    if [ -n "$session_name" ]; then
      jq -n -c --arg cwd "$cwd" --arg name "$session_name" '{cwd: $cwd, name: $name}' | post_to_marplune /rename
    fi
  fi
fi
)SCRIPT";
}

}  // namespace marplune::commands
