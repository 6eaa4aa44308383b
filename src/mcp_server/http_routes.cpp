#include "mcp_server/http_routes.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "common/json.hpp"
#include "mcp_server/local_origin_guard.hpp"

namespace marplune::mcp_server {
namespace {

constexpr std::string_view kPlainText = "text/plain; charset=utf-8";

struct RouteEntry {
  std::string_view path;
  std::string_view method;
  Route route;
};

constexpr std::array<RouteEntry, 5> kRoutes{{
    {"/sse", "GET", Route::Sse},
    {"/message", "POST", Route::Message},
    {"/mcp", "POST", Route::Mcp},
    {"/notify", "POST", Route::Notify},
    {"/rename", "POST", Route::Rename},
}};

HttpReply plain_text_reply(unsigned status, std::string text) { return {status, std::string(kPlainText), text, {}}; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

HttpReply empty_reply(unsigned status) { return {status, {}, {}, {}}; }

HttpReply payload_too_large() {
  return plain_text_reply(413, "Payload Too Large: the request body is longer than 2097152 bytes");
}

HttpReply unreadable_body() { return plain_text_reply(400, "Failed to read the request body"); }

HttpReply unframed_body() {
  return plain_text_reply(400, "Unsupported Transfer-Encoding: the last coding must be chunked");
}

bool is_json_content_type(std::string_view content_type) {
  std::string media(trim(content_type.substr(0, content_type.find(';'))));
  std::ranges::transform(media, media.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto slash = media.find('/');
  if (slash == std::string::npos || slash == 0) return false;
  const auto subtype = std::string_view(media).substr(slash + 1);
  return media == "application/json" || (subtype.size() > 5 && subtype.ends_with("+json"));
}

std::variant<HttpReply, RoutedRequest> route_request(const RequestHead& head,
                                                     std::span<const std::string> trusted_origins) {
  // A second Host or Origin is read by some peers and not by others (a proxy, a browser, this
  // guard), so what one checks need not be what another acts on: such a request is malformed.
  if (head.repeated_host || head.repeated_origin) return empty_reply(400);
  if (!is_local_request(head.host, head.origin, trusted_origins)) return empty_reply(403);

  const auto question = head.target.find('?');
  const auto path = head.target.substr(0, question);
  const auto entry = std::ranges::find(kRoutes, path, &RouteEntry::path);
  if (entry == kRoutes.end()) return empty_reply(404);
  if (head.method != entry->method) {
    auto reply = empty_reply(405);
    reply.allow = std::string(entry->method);
    return reply;
  }

  RoutedRequest routed{entry->route, {}};
  if (entry->route == Route::Sse) return routed;

  if (question != std::string_view::npos) {
    auto query = parse_query(head.target.substr(question + 1));
    if (!query) return plain_text_reply(400, "Failed to deserialize query string");
    routed.query = std::move(*query);
  }
  if (!head.content_type || !is_json_content_type(*head.content_type)) {
    return plain_text_reply(415, "Expected request with `Content-Type: application/json`");
  }
  if (head.content_length && *head.content_length > kMaxBodyBytes) return payload_too_large();
  return routed;
}

std::expected<Json, HttpReply> parse_json_body(std::string_view body) {
  auto value = parse_json(body);
  if (!value)
    return std::unexpected(plain_text_reply(400, "Failed to parse the request body as JSON: " + value.error()));
  return std::move(*value);
}

}  // namespace marplune::mcp_server
