#include "mcp_server/json_rpc.hpp"

#include "common/json.hpp"
#include "mcp_tools/tool_table.hpp"

namespace marplune::mcp_server {
namespace {

constexpr int kMethodNotFound = -32601;
constexpr int kInternalError = -32603;

const Json* member(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  const auto found = value.find(key);
  return found == value.end() ? nullptr : &*found;
}

Json rpc_error(int code, std::string message) { return Json{{"code", code}, {"message", std::move(message)}}; }

Json initialize_result() {
  return Json{{"capabilities", Json{{"tools", Json::object()}}},
              {"protocolVersion", kProtocolVersion},
              {"serverInfo", Json{{"name", kServerName}, {"version", kServerVersion}}}};
}

// The tool's value goes out as pretty JSON text inside one text item, with its structured form
// beside it where the tool has one.
Json tool_call_outcome(mcp_tools::ToolServices& services, const Json& params, bool& failed) {
  const Json* name = member(params, "name");
  const Json* arguments = member(params, "arguments");
  const std::string tool_name = name != nullptr && name->is_string() ? name->get<std::string>() : std::string();
  auto result = mcp_tools::mcp_call_tool(tool_name, arguments != nullptr ? *arguments : Json::object(), services);
  if (!result) {
    failed = true;
    return rpc_error(kInternalError, result.error());
  }
  Json outcome{{"content", Json::array({Json{{"text", to_pretty(*result)}, {"type", "text"}}})}};
  if (auto structured = mcp_tools::mcp_structured_content(tool_name, std::move(*result))) {
    outcome["structuredContent"] = std::move(*structured);
  }
  return outcome;
}

}  // namespace

std::optional<Json> handle_mcp_request(mcp_tools::ToolServices& services, const Json& request) {
  const Json* method_value = member(request, "method");
  const std::string method =
      method_value != nullptr && method_value->is_string() ? method_value->get<std::string>() : std::string();
  const Json* id = member(request, "id");
  const Json* params_value = member(request, "params");
  static const Json kNoParams = Json::object();
  const Json& params = params_value != nullptr ? *params_value : kNoParams;

  bool failed = false;
  Json outcome;
  if (method == "initialize") {
    outcome = initialize_result();
  } else if (method == "ping") {
    outcome = Json::object();
  } else if (method == "tools/list") {
    outcome = Json{{"tools", mcp_tools::mcp_tool_definitions()}};
  } else if (method == "tools/call") {
    outcome = tool_call_outcome(services, params, failed);
  } else if (method == "notifications/initialized" || method == "notifications/cancelled") {
    return std::nullopt;
  } else {
    failed = true;
    outcome = rpc_error(kMethodNotFound, "Method not found: " + method);
  }

  if (id == nullptr) return std::nullopt;
  Json reply = Json::object();
  reply["jsonrpc"] = "2.0";
  reply["id"] = *id;
  reply[failed ? "error" : "result"] = std::move(outcome);
  return reply;
}

bool mcp_request_may_block(const Json& request) {
  const Json* method = member(request, "method");
  if (method == nullptr || *method != "tools/call") return false;
  const Json* params = member(request, "params");
  const Json* name = params != nullptr ? member(*params, "name") : nullptr;
  // A call without a usable name fails at once, but deciding that is the tool table's business.
  return mcp_tools::mcp_tool_may_block(name != nullptr && name->is_string() ? name->get<std::string>() : std::string());
}

}  // namespace marplune::mcp_server
