/*
 * Holds the advertised tool list as one JSON constant and turns it into a value on first use.
 * Later calls copy that parsed value instead of parsing again. The texts are instructions to the
 * calling agent, so a changed word can change how agents use a tool. The schemas only describe the
 * arguments: nothing here checks a call against them, and `spawn_bee_tool` reads its arguments by
 * its own rules.
 */
#include "mcp_tools/tool_catalogue.hpp"

#include <string_view>

#include "common/json.hpp"

namespace marplune::mcp_tools {
namespace {

// Kept as JSON text so the texts read exactly as the agent receives them; objects come out with
// sorted keys because the generic value sorts them, arrays keep this order.
constexpr std::string_view kCatalogue = R"json([
  {
    "name": "spawn_bee",
    "description": "Spawn a new process in Marplune. It appears in the sidebar and its output is captured. For agents: set type to 'agent', use a descriptive name based on the task (e.g. 'Code Reviewer', 'Test Runner'), and omit command to use the user's configured agent tool. To give an agent an initial task, append it as a quoted argument: 'claude --dangerously-skip-permissions \"your task here\"'. Do NOT use -p/--print (that exits after one response) or --prompt (doesn't exist).",
    "inputSchema": {
      "type": "object",
      "properties": {
        "command": {"type": "string", "description": "Shell command to run. For agents, omit to use the configured Agent Tool command. To pass an initial task: claude --dangerously-skip-permissions \"task description\" (do NOT use -p, it exits after one response)"},
        "env": {"type": "object", "description": "Environment variables", "additionalProperties": {"type": "string"}},
        "name": {"type": "string", "description": "Display name for the process"},
        "parent_id": {"type": "string", "description": "Bee ID of the parent agent. ALWAYS pass $MARPLUNE_BEE_ID from your environment to create the correct tree hierarchy in the sidebar."},
        "project_id": {"type": "string", "description": "Project ID to add the bee to. If omitted, auto-detects from working_dir or uses 'queen'."},
        "type": {"type": "string", "description": "Process type (default: command)", "enum": ["agent", "command"]},
        "working_dir": {"type": "string", "description": "Working directory (absolute path)"}
      },
      "required": ["name"]
    }
  },
  {
    "name": "kill_bee",
    "description": "Kill a running process by ID.",
    "inputSchema": {
      "type": "object",
      "properties": {"bee_id": {"type": "string", "description": "The bee ID to kill"}},
      "required": ["bee_id"]
    }
  },
  {
    "name": "restart_bee",
    "description": "Restart a process by ID (kill + respawn with same config).",
    "inputSchema": {
      "type": "object",
      "properties": {"bee_id": {"type": "string", "description": "The bee ID to restart"}},
      "required": ["bee_id"]
    }
  },
  {
    "name": "list_bees",
    "description": "List all processes across all projects with their status.",
    "inputSchema": {"type": "object", "properties": {}}
  },
  {
    "name": "get_bee_status",
    "description": "Get detailed status of a specific process.",
    "inputSchema": {
      "type": "object",
      "properties": {"bee_id": {"type": "string", "description": "The bee ID"}},
      "required": ["bee_id"]
    }
  },
  {
    "name": "read_output",
    "description": "Read recent PTY output from a process. Returns up to 256KB of buffered output.",
    "inputSchema": {
      "type": "object",
      "properties": {
        "bee_id": {"type": "string", "description": "The bee ID"},
        "encoding": {"type": "string", "description": "Output encoding (default: utf8)", "enum": ["utf8", "base64"]},
        "last_n_bytes": {"type": "integer", "description": "Only return the last N bytes"}
      },
      "required": ["bee_id"]
    }
  },
  {
    "name": "write_input",
    "description": "Write raw text to a process's PTY stdin. Use \\n or \\r for Enter. IMPORTANT: This only works reliably for Claude Code. Multi-line CLIs like Codex and Gemini treat Enter as new line (not submit), so write_input CANNOT submit prompts to them. For Codex/Gemini, the ONLY way to send a prompt is via the command argument at spawn time: spawn_bee(name: 'Codex', command: 'codex \"your prompt\"', type: 'agent'). Do NOT use write_input for Codex or Gemini.",
    "inputSchema": {
      "type": "object",
      "properties": {
        "bee_id": {"type": "string", "description": "The bee ID"},
        "data": {"type": "string", "description": "Text to send to stdin"},
        "input": {"type": "string", "description": "Alias for data — text to send to stdin"}
      },
      "required": ["bee_id", "data"]
    }
  },
  {
    "name": "notify",
    "description": "Send a desktop notification to the user. Use this to alert the user when a long-running task completes, when something needs attention, or to provide a status update. The notification appears as a native OS notification.",
    "inputSchema": {
      "type": "object",
      "properties": {
        "body": {"type": "string", "description": "Notification body with details"},
        "title": {"type": "string", "description": "Notification title (e.g. 'Task Complete', 'Build Failed')"}
      },
      "required": ["title", "body"]
    }
  }
])json";

}  // namespace

// Two layers of quoting meet in the constant. The raw string passes backslashes through untouched,
// so the escapes in it belong to JSON: \" reaches the agent as a plain quote, and \\n as a
// backslash followed by the letter n, not as a line break. A single backslash before the n would
// give the agent a real line break instead. The text may contain quotes and parentheses freely,
// but not the closing sequence of the raw string, which would end it early.
Json mcp_tool_definitions() {
  // The text is a constant checked byte for byte by the catalogue's golden test, so it parses.
  static const Json catalogue = Json::parse(kCatalogue);
  // Returning by value copies the whole tree, so a caller may change or move its result without
  // touching the shared one. The static is initialised once even when several threads arrive
  // together, and after that it is only read, so no lock is needed. Should the parse throw, the
  // static stays uninitialised, the exception reaches the caller and the next call tries again.
  // Since the value is kept until the program ends, the constant is not consulted again after a
  // successful parse.
  return catalogue;
}

}  // namespace marplune::mcp_tools
