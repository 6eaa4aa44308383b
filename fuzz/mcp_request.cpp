// One HTTP request to the queen's server, written as it comes over the wire but with the head's
// lines ended by "\n": "METHOD target", then "Name: value" lines, an empty line and the body. The
// head is routed, the body of a JSON route is parsed, and a JSON-RPC message is dispatched to the
// tools over a fake registry, so tool arguments from the fuzzer reach every tool.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "mcp_server/http_routes.hpp"
#include "mcp_server/json_rpc.hpp"
#include "mcp_tools/fake_tool_services.hpp"

using namespace marplune;

namespace {

std::string_view next_line(std::string_view& text) {
  const auto end = text.find('\n');
  const auto line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

void read_header(std::string_view line, mcp_server::RequestHead& head) {
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const auto name = line.substr(0, colon);
  auto value = line.substr(colon + 1);
  while (value.starts_with(' ')) value.remove_prefix(1);
  if (name == "Host") {
    head.repeated_host = head.repeated_host || head.host.has_value();
    if (!head.host) head.host = value;
  } else if (name == "Origin") {
    head.repeated_origin = head.repeated_origin || head.origin.has_value();
    if (!head.origin) head.origin = value;
  } else if (name == "Content-Type") head.content_type = value;
  else if (name == "Content-Length") {
    std::uint64_t length = 0;
    if (std::from_chars(value.data(), value.data() + value.size(), length).ec == std::errc{})
      head.content_length = length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  mcp_server::RequestHead head;
  const auto request_line = next_line(text);
  const auto blank = request_line.find(' ');
  head.method = request_line.substr(0, blank);
  head.target = blank == std::string_view::npos ? std::string_view() : request_line.substr(blank + 1);
  for (auto line = next_line(text); !line.empty(); line = next_line(text)) read_header(line, head);

  // The program's own page, as the window serves it.
  static const std::vector<std::string> trusted{"marplune://localhost"};
  const auto routed = mcp_server::route_request(head, trusted);
  const auto* request = std::get_if<mcp_server::RoutedRequest>(&routed);
  if (request == nullptr || request->route == mcp_server::Route::Sse) return 0;
  const auto body = mcp_server::parse_json_body(text);
  if (!body || (request->route != mcp_server::Route::Mcp && request->route != mcp_server::Route::Message)) return 0;

  testing::ToolHarness harness;
  harness.bees.add("queen-1", "/tmp/project", testing::BeeStatus::Running, "line one\r\nline two\r\n");
  harness.bees.add("stopped-1", std::nullopt, testing::BeeStatus::Stopped);
  const auto dispatch = [&](const Json& message) {
    if (const auto reply = mcp_server::handle_mcp_request(harness.services, message)) to_compact(*reply);
  };
  if (body->is_array()) {
    for (const auto& message : *body) dispatch(message);
  } else {
    dispatch(*body);
  }
  return 0;
}
