/*
 * Keeps what is advertised about a tool and what runs for it in the same row of a constant table.
 * The catalogue is built from the rows once, while calls, structured results and the blocking
 * question each look up their row by name. The table is never written, so these lookups need no
 * lock; whatever a call changes, it changes through the services handed to its body.
 */
#include "mcp_tools/tool_table.hpp"

#include <array>

#include "common/json.hpp"
#include "mcp_tools/bee_tools.hpp"
#include "mcp_tools/spawn_bee_tool.hpp"

namespace marplune::mcp_tools {
namespace {

using ToolBody = ToolResult (*)(const Json&, ToolServices&);

// The rows name their fields, and C++ requires those names in declaration order, so moving a field
// here means moving it in each row. The table's length is written out as well: removing a row
// without lowering it would leave a last row with an empty name and a null body, which a call for
// the tool "" would find and run.
struct ToolRow {
  std::string_view name;
  // What the calling agent reads about the tool, exactly as it reads it.
  std::string_view description;
  // Kept as JSON text so the schema reads as the agent receives it; its objects go out with sorted
  // keys because the generic value sorts them, its arrays in this order.
  std::string_view input_schema;
  // A plain function pointer, so a body can carry no state of its own and gets everything through
  // its two parameters.
  ToolBody body;
  // Stated by hand for each row and not derived from the body, so it has to be revisited when a
  // body starts to wait on something.
  bool may_block;
  // The member that holds a value which is not an object in the result's structured content.
  std::string_view structured_key = {};
};

// In their advertised order. Agents cache the catalogue, so its texts change only on purpose: the
// catalogue's golden test holds them byte for byte.
constexpr std::array<ToolRow, 8> kTools{{
    {
        .name = "spawn_bee",
        .description =
            R"text(Spawn a new process in Marplune. It appears in the sidebar and its output is captured. For agents: set type to 'agent', use a descriptive name based on the task (e.g. 'Code Reviewer', 'Test Runner'), and omit command to use the user's configured agent tool. To give an agent an initial task, append it as a quoted argument: 'claude --dangerously-skip-permissions "your task here"'. Do NOT use -p/--print (that exits after one response) or --prompt (doesn't exist).)text",
        .input_schema = R"json({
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
})json",
        .body = spawn_bee_tool,
        .may_block = true,
    },
    {
        .name = "kill_bee",
        .description = R"text(Kill a running process by ID.)text",
        .input_schema = R"json({
  "type": "object",
  "properties": {"bee_id": {"type": "string", "description": "The bee ID to kill"}},
  "required": ["bee_id"]
})json",
        .body = kill_bee_tool,
        .may_block = true,
    },
    {
        .name = "restart_bee",
        .description = R"text(Restart a process by ID (kill + respawn with same config).)text",
        .input_schema = R"json({
  "type": "object",
  "properties": {"bee_id": {"type": "string", "description": "The bee ID to restart"}},
  "required": ["bee_id"]
})json",
        .body = restart_bee_tool,
        .may_block = true,
    },
    {
        .name = "list_bees",
        .description = R"text(List all processes across all projects with their status.)text",
        .input_schema = R"json({"type": "object", "properties": {}})json",
        .body = list_bees_tool,
        .may_block = false,
        .structured_key = "bees",
    },
    {
        .name = "get_bee_status",
        .description = R"text(Get detailed status of a specific process.)text",
        .input_schema = R"json({
  "type": "object",
  "properties": {"bee_id": {"type": "string", "description": "The bee ID"}},
  "required": ["bee_id"]
})json",
        .body = get_bee_status_tool,
        .may_block = false,
    },
    {
        .name = "read_output",
        .description = R"text(Read recent PTY output from a process. Returns up to 256KB of buffered output.)text",
        .input_schema = R"json({
  "type": "object",
  "properties": {
    "bee_id": {"type": "string", "description": "The bee ID"},
    "encoding": {"type": "string", "description": "Output encoding (default: utf8)", "enum": ["utf8", "base64"]},
    "last_n_bytes": {"type": "integer", "description": "Only return the last N bytes"}
  },
  "required": ["bee_id"]
})json",
        .body = read_output_tool,
        .may_block = false,
    },
    {
        .name = "write_input",
        .description =
            R"text(Write raw text to a process's PTY stdin. Use \n or \r for Enter. IMPORTANT: This only works reliably for Claude Code. Multi-line CLIs like Codex and Gemini treat Enter as new line (not submit), so write_input CANNOT submit prompts to them. For Codex/Gemini, the ONLY way to send a prompt is via the command argument at spawn time: spawn_bee(name: 'Codex', command: 'codex "your prompt"', type: 'agent'). Do NOT use write_input for Codex or Gemini.)text",
        .input_schema = R"json({
  "type": "object",
  "properties": {
    "bee_id": {"type": "string", "description": "The bee ID"},
    "data": {"type": "string", "description": "Text to send to stdin"},
    "input": {"type": "string", "description": "Alias for data — text to send to stdin"}
  },
  "required": ["bee_id", "data"]
})json",
        .body = write_input_tool,
        .may_block = false,
    },
    {
        .name = "notify",
        .description =
            R"text(Send a desktop notification to the user. Use this to alert the user when a long-running task completes, when something needs attention, or to provide a status update. The notification appears as a native OS notification.)text",
        .input_schema = R"json({
  "type": "object",
  "properties": {
    "body": {"type": "string", "description": "Notification body with details"},
    "title": {"type": "string", "description": "Notification title (e.g. 'Task Complete', 'Build Failed')"}
  },
  "required": ["title", "body"]
})json",
        .body = notify_tool,
        .may_block = true,
    },
}};

// Compares exactly, including case: "Kill_Bee" finds nothing. The pointer refers to the constant
// table and stays valid for the whole run.
const ToolRow* find_tool(std::string_view name) {
  for (const ToolRow& tool : kTools) {
    if (tool.name == name) return &tool;
  }
  return nullptr;
}

// Each schema is parsed so that it goes out as a nested object; pushing the text itself would
// advertise a JSON string. `body`, `may_block` and `structured_key` stay internal.
Json build_catalogue() {
  Json catalogue = Json::array();
  for (const ToolRow& tool : kTools) {
    // The schemas are constants checked by the catalogue's golden test, so they parse.
    catalogue.push_back(
        Json{{"name", tool.name}, {"description", tool.description}, {"inputSchema", Json::parse(tool.input_schema)}});
  }
  return catalogue;
}

}  // namespace

// The first call builds the catalogue and later ones copy it. The copy lets a caller edit its
// result without changing what the next caller gets.
Json mcp_tool_definitions() {
  static const Json catalogue = build_catalogue();
  return catalogue;
}

// The arguments go to the body unchecked against the advertised schema, so each body has to cope
// with missing or mistyped members itself.
ToolResult mcp_call_tool(const std::string& name, const Json& arguments, ToolServices& services) {
  const ToolRow* tool = find_tool(name);
  // An unknown name comes back as an ordinary error text, in the same form as a failure inside a
  // tool.
  if (tool == nullptr) return std::unexpected("Unknown tool: " + name);
  return tool->body(arguments, services);
}

// Takes the value by copy or move, so a caller that still needs it for the text form must not move
// it in.
std::optional<Json> mcp_structured_content(std::string_view name, Json value) {
  const ToolRow* tool = find_tool(name);
  // An unknown tool and a tool without a key get the same answer, and the value passed in is
  // dropped.
  if (tool == nullptr || tool->structured_key.empty()) return std::nullopt;
  // The inner braces form a key and value pair, which makes the result an object with one member:
  // for `list_bees`, [] becomes {"bees": []}.
  return Json{{tool->structured_key, std::move(value)}};
}

// Only reads the table and runs nothing, so a caller can ask before deciding where to run the
// call.
bool mcp_tool_may_block(std::string_view name) {
  const ToolRow* tool = find_tool(name);
  // The null test has to come first, as it keeps an unknown name from being dereferenced.
  // "kill_bee" gives true from its row, "read_output" false, and "no_such_tool" true without a
  // row.
  return tool == nullptr || tool->may_block;
}

}  // namespace marplune::mcp_tools
