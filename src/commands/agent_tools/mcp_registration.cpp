#include "commands/agent_tools/mcp_registration.hpp"

#include <filesystem>
#include <string>

#include "commands/agent_tools/agent_tool_files.hpp"
#include "commands/agent_tools/claude_hook.hpp"
#include "commands/agent_tools/codex_config_toml.hpp"
#include "commands/agent_tools/json_text_splice.hpp"
#include "commands/agent_tools/tool_file_read.hpp"
#include "common/file_io.hpp"
#include "common/json.hpp"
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
  const char* log_name;        // how the start-up log lines name it
};

const JsonMcpTool kClaude{".claude.json", "Invalid claude config", "Queen MCP"};
const JsonMcpTool kGemini{std::filesystem::path(".gemini") / "settings.json", "Invalid gemini config", "Gemini MCP"};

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
std::string sse_url(std::uint16_t port) { return "http://localhost:" + std::to_string(port) + "/sse"; }
Json sse_entry(std::uint16_t port) { return Json{{"type", "sse"}, {"url", sse_url(port)}}; }

// The reason goes with the error: a user who wrote the file by hand needs to know what to fix.
JsonFileRules json_rules(const JsonMcpTool& tool, std::function<void()> before_replace = {}) {
  return {.file = {.create_folder = true,
                   .max_bytes = kMaxToolJsonBytes,
                   .only_existing = false,
                   .before_replace = std::move(before_replace)},
          .members = {kServersKey},
          .invalid_document =
              [&tool](std::string_view reason) {
                return AppError::config(std::string(tool.invalid_config) + ": " + std::string(reason));
              },
          .any_top_level = false};
}

// Only `mcpServers` is built, however large the rest of the file.
std::optional<Json> servers_document(const JsonMcpTool& tool) {
  auto text = read_tool_file(home_file(tool.relative_path), kMaxToolJsonBytes);
  if (!text) return std::nullopt;
  auto document = parse_json_members(*text, {kServersKey});
  if (!document || !document->is_object()) return std::nullopt;
  return std::move(*document);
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
  if (!servers->is_object()) {
    return fail(AppError::config(std::string(tool.invalid_config) + ": mcpServers is not an object"));
  }
  (*servers)[kServerKey] = sse_entry(port);
  return {};
}

Result<void> set_json_mcp(const JsonMcpTool& tool, bool enabled, std::uint16_t port, const CommandContext& context) {
  return edit_json_file(home_file(tool.relative_path), json_rules(tool, context.before_replacing_file),
                        [&](Json& document) -> Result<void> {
                          if (enabled) return put_server_entry(document, port, tool);
                          // Only the entry goes; an `mcpServers` left empty stays, as does one of another type.
                          if (auto servers = document.find(kServersKey);
                              servers != document.end() && servers->is_object()) {
                            servers->erase(kServerKey);
                          }
                          return {};
                        });
}

// `only_present`: change the file only while it holds the entry (a start-up update must not add
// back one that the user removed meanwhile).
Result<void> edit_codex_config(const ToolFileRules& rules, std::optional<std::uint16_t> port, bool only_present) {
  const auto path = codex_config_path();
  return edit_text_file(path, rules, [&](std::optional<std::string>& current) -> Result<bool> {
    if (only_present && !(current && has_codex_entry(*current))) return false;
    auto text = set_codex_table(current.value_or(""), port);
    if (!text) return fail(AppError::config("Cannot edit " + lossy_utf8(path.string()) + ": " + text.error()));
    if (current && *text == *current) return false;
    current = std::move(*text);
    return true;
  });
}

Result<void> set_codex_mcp(bool enabled, std::uint16_t port, const CommandContext& context) {
  return edit_codex_config({.create_folder = true,
                            .max_bytes = kMaxToolTomlBytes,
                            .only_existing = false,
                            .before_replace = context.before_replacing_file},
                           enabled ? std::optional(port) : std::nullopt, false);
}

// On only while the entry names the port the server is bound to: an entry left from an earlier
// start points the tool at a port nobody listens on. Every failure reads as "not registered": the
// settings view only shows a switch.
bool json_mcp_enabled(const JsonMcpTool& tool, std::uint16_t port) {
  if (port == 0) return false;
  auto document = servers_document(tool);
  if (!document || !has_server_entry(*document)) return false;
  const Json& entry = (*document)[kServersKey][kServerKey];
  const auto url = entry.find("url");
  return url != entry.end() && *url == sse_url(port);
}

bool codex_mcp_enabled(std::uint16_t port) {
  if (port == 0) return false;
  auto text = read_tool_file(codex_config_path(), kMaxToolTomlBytes);
  return text && codex_entry_url(*text) == codex_mcp_url(port);
}

CommandReply status_reply(bool enabled, const CommandContext& context) {
  OrderedJson status;
  status["enabled"] = enabled;
  status["port"] = bound_port(context);
  return reply_json(status);
}

void log_port_update(const char* tool, const std::filesystem::path& path, std::uint16_t port,
                     const Result<void>& done) {
  if (done) {
    log::info(log::kCommands,
              std::string(tool) + ": updated port to " + std::to_string(port) + " in " + lossy_utf8(path.string()));
  } else {
    log::error(log::kCommands, std::string(tool) + ": failed to update the port: " + done.error().detail());
  }
}

// Gemini's and Codex's entries are ours only where the user asked for them, so only an entry
// that exists is pointed at the new port; nothing is added and no file is created.
void update_other_registrations(std::uint16_t port) {
  const auto gemini = home_file(kGemini.relative_path);
  if (auto document = servers_document(kGemini)) {
    if (has_server_entry(*document)) {
      JsonFileRules rules = json_rules(kGemini);
      rules.file.only_existing = true;
      log_port_update(kGemini.log_name, gemini, port, edit_json_file(gemini, rules, [&](Json& current) -> Result<void> {
                        if (!has_server_entry(current)) return {};  // removed meanwhile
                        return put_server_entry(current, port, kGemini);
                      }));
    }
  }
  if (auto text = read_tool_file(codex_config_path(), kMaxToolTomlBytes); text && has_codex_entry(*text)) {
    log_port_update(
        "Codex MCP", codex_config_path(), port,
        edit_codex_config(
            {.create_folder = false, .max_bytes = kMaxToolTomlBytes, .only_existing = true, .before_replace = {}}, port,
            true));
  }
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
    if (auto done = set_entry(*enabled, *port, context); !done) return reply_error(done.error());
    return reply_null();
  };
}

}  // namespace

void register_mcp_registration_commands(CommandTable& table) {
  table.add("get_queen_mcp_status", {}, [](const CommandArgs&, CommandContext& context) {
    return status_reply(json_mcp_enabled(kClaude, bound_port(context)), context);
  });
  table.add("get_gemini_mcp_status", {}, [](const CommandArgs&, CommandContext& context) {
    return status_reply(json_mcp_enabled(kGemini, bound_port(context)), context);
  });
  table.add("get_codex_mcp_status", {}, [](const CommandArgs&, CommandContext& context) {
    return status_reply(codex_mcp_enabled(bound_port(context)), context);
  });
  table.add("set_queen_mcp", {"enabled", "port"},
            set_command([](bool enabled, std::uint16_t port, const CommandContext& context) {
              return set_json_mcp(kClaude, enabled, port, context);
            }));
  table.add("set_gemini_mcp", {"enabled", "port"},
            set_command([](bool enabled, std::uint16_t port, const CommandContext& context) {
              return set_json_mcp(kGemini, enabled, port, context);
            }));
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
  } else {
    const std::string where = std::to_string(port) + " in " + lossy_utf8(path.string());
    log::info(log::kCommands,
              (updated ? "Queen MCP: updated port to " : "Queen MCP: auto-registered on port ") + where);
  }
  update_other_registrations(port);
}

void remove_abandoned_agent_tool_saves() {
  for (const auto& file : {home_file(kClaude.relative_path), home_file(kGemini.relative_path), codex_config_path()}) {
    remove_abandoned_temp_files(file);
  }
  for (const auto& file : claude_hook_files()) remove_abandoned_temp_files(file);
}

}  // namespace marplune::commands
