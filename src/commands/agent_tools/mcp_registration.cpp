#include "commands/agent_tools/mcp_registration.hpp"

#include <filesystem>
#include <string>

#include "commands/agent_tools/agent_tool_files.hpp"
#include "commands/agent_tools/codex_config_toml.hpp"
#include "common/file_io.hpp"
#include "common/log.hpp"
#include "settings/data_dir.hpp"

namespace marplune::commands {
namespace {

constexpr const char* kServerKey = "marplune";
constexpr const char* kServersKey = "mcpServers";
// Ports below this belong to system services; the server never binds one.
constexpr std::uint16_t kLowestPort = 1024;

// A tool whose configuration is a JSON document holding an `mcpServers` object.
struct JsonMcpTool {
  std::filesystem::path relative_path;
  const char* invalid_config;  // the Config error's text for a document it cannot use
};

const JsonMcpTool kClaude{".claude.json", "Invalid claude config"};
const JsonMcpTool kGemini{std::filesystem::path(".gemini") / "settings.json", "Invalid gemini config"};

std::filesystem::path home_file(const std::filesystem::path& relative) { return settings::user_home_dir() / relative; }
std::filesystem::path codex_config_path() { return home_file(std::filesystem::path(".codex") / "config.toml"); }

std::uint16_t bound_port(const CommandContext& context) {
  return context.port_state ? context.port_state->port.load() : 0;
}

// 0 stands for the port the server is bound to; removing an entry needs a valid port as well.
Result<std::uint16_t> resolve_port(std::uint16_t requested, const CommandContext& context) {
  const std::uint16_t port = requested == 0 ? bound_port(context) : requested;
  if (port < kLowestPort) {
    return fail(AppError::invalid_input("Port " + std::to_string(port) + " out of valid range (1024-65535)"));
  }
  return port;
}

// The JSON tools point at the server-sent-events route.
Json sse_entry(std::uint16_t port) {
  return Json{{"type", "sse"}, {"url", "http://localhost:" + std::to_string(port) + "/sse"}};
}

JsonFileRules json_rules(const JsonMcpTool& tool) {
  return {.file = {.create_folder = true},
          .invalid_document = [&tool](std::string_view) { return AppError::config(tool.invalid_config); }};
}

bool has_server_entry(const Json& document) {
  const auto servers = document.find(kServersKey);
  return servers != document.end() && servers->is_object() && servers->contains(kServerKey);
}

// Replaces the whole entry, so members added to it by hand do not survive. An `mcpServers` that
// is not an object would silently keep the server unregistered, so it is refused instead.
Result<void> put_server_entry(Json& document, std::uint16_t port, const JsonMcpTool& tool) {
  auto servers = document.find(kServersKey);
  if (servers == document.end()) servers = document.emplace(kServersKey, Json::object()).first;
  if (!servers->is_object()) return fail(AppError::config(tool.invalid_config));
  (*servers)[kServerKey] = sse_entry(port);
  return {};
}

Result<void> set_json_mcp(const JsonMcpTool& tool, bool enabled, std::uint16_t port) {
  return edit_json_file(home_file(tool.relative_path), json_rules(tool), [&](Json& document) -> Result<void> {
    if (enabled) return put_server_entry(document, port, tool);
    // Only the entry goes; an `mcpServers` left empty stays, as does one of another type.
    if (auto servers = document.find(kServersKey); servers != document.end() && servers->is_object()) {
      servers->erase(kServerKey);
    }
    return {};
  });
}

Result<void> set_codex_mcp(bool enabled, std::uint16_t port) {
  return edit_text_file(codex_config_path(), {.create_folder = true},
                        [&](const std::optional<std::string>& current) -> Result<std::string> {
                          std::string text = remove_toml_table(current.value_or(""));
                          if (enabled) text += codex_mcp_table(port);
                          return text;
                        });
}

// Every failure reads as "not registered": the settings view only shows a switch.
bool json_mcp_enabled(const JsonMcpTool& tool) {
  auto text = read_utf8_file(home_file(tool.relative_path));
  if (!text) return false;
  auto document = parse_json(*text);
  return document && document->is_object() && has_server_entry(*document);
}

// A plain text search: a header inside a comment or a longer line counts too.
bool codex_mcp_enabled() {
  auto text = read_utf8_file(codex_config_path());
  return text && text->find(kCodexTableHeader) != std::string::npos;
}

CommandReply status_reply(bool enabled, const CommandContext& context) {
  OrderedJson status;
  status["enabled"] = enabled;
  status["port"] = bound_port(context);
  return reply_json(status);
}

template <typename SetEntry>
CommandHandler set_command(SetEntry set_entry) {
  return [set_entry](const CommandArgs& args, CommandContext& context) -> CommandReply {
    auto enabled = args.boolean("enabled");
    if (!enabled) return std::unexpected(enabled.error());
    auto requested = args.u16("port");
    if (!requested) return std::unexpected(requested.error());
    auto port = resolve_port(*requested, context);
    if (!port) return reply_error(port.error());
    if (auto done = set_entry(*enabled, *port); !done) return reply_error(done.error());
    return reply_null();
  };
}

}  // namespace

void register_mcp_registration_commands(CommandTable& table) {
  table.add("get_queen_mcp_status", {}, [](const CommandArgs&, CommandContext& context) {
    return status_reply(json_mcp_enabled(kClaude), context);
  });
  table.add("get_gemini_mcp_status", {}, [](const CommandArgs&, CommandContext& context) {
    return status_reply(json_mcp_enabled(kGemini), context);
  });
  table.add("get_codex_mcp_status", {},
            [](const CommandArgs&, CommandContext& context) { return status_reply(codex_mcp_enabled(), context); });
  table.add("set_queen_mcp", {"enabled", "port"},
            set_command([](bool enabled, std::uint16_t port) { return set_json_mcp(kClaude, enabled, port); }));
  table.add("set_gemini_mcp", {"enabled", "port"},
            set_command([](bool enabled, std::uint16_t port) { return set_json_mcp(kGemini, enabled, port); }));
  table.add("set_codex_mcp", {"enabled", "port"}, set_command(set_codex_mcp));
}

void auto_register_queen_mcp(std::uint16_t port) {
  const auto path = home_file(kClaude.relative_path);
  bool updated = false;
  auto done = edit_json_file(path, json_rules(kClaude), [&](Json& document) {
    updated = has_server_entry(document);
    return put_server_entry(document, port, kClaude);
  });
  if (!done) {
    log::error(log::kCommands, "Queen MCP: failed to auto-register: " + done.error().detail());
    return;
  }
  const std::string where = std::to_string(port) + " in " + lossy_utf8(path.string());
  log::info(log::kCommands, (updated ? "Queen MCP: updated port to " : "Queen MCP: auto-registered on port ") + where);
}

}  // namespace marplune::commands
