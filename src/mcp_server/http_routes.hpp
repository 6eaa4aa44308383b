// The server's routing as pure functions over a request's head and body: a repeated Host or
// Origin (400), the local-origin guard (403), unknown paths (404), wrong methods (405), and the
// body checks of the JSON routes (415, 413, 400) that come before any handler runs. Sockets and
// streams live in the connection.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "common/json_fwd.hpp"
#include "mcp_server/query_string.hpp"

namespace marplune::mcp_server {

// The body limit of the JSON routes (2 MiB).
inline constexpr std::uint64_t kMaxBodyBytes = 2'097'152;

struct HttpReply {
  unsigned status = 200;
  // Empty: no Content-Type header (the replies with an empty body).
  std::string content_type;
  std::string body;
  // The methods a 405 names in its Allow header.
  std::string allow;

  bool operator==(const HttpReply&) const = default;
};

enum class Route { Sse, Message, Mcp, Notify, Rename };

struct RequestHead {
  std::string_view method;
  std::string_view target;
  std::optional<std::string_view> host;
  std::optional<std::string_view> origin;
  std::optional<std::string_view> content_type;
  // As declared; nothing for a chunked body or none.
  std::optional<std::uint64_t> content_length;
  // The header came more than once: `host` and `origin` are then only the first of them.
  bool repeated_host = false;
  bool repeated_origin = false;
};

struct RoutedRequest {
  Route route = Route::Mcp;
  QueryParameters query;
};

HttpReply empty_reply(unsigned status);

// "application/json" or any "+json" type, parameters allowed, letter case ignored.
bool is_json_content_type(std::string_view content_type);

// Either the refusal to send at once, or the route whose body (for POST routes) is to be read.
// `trusted_origins` are the pages whose requests are served besides those that send no Origin.
std::variant<HttpReply, RoutedRequest> route_request(const RequestHead& head,
                                                     std::span<const std::string> trusted_origins);

// The body of a JSON route, or the 400 refusal.
std::expected<Json, HttpReply> parse_json_body(std::string_view body);

// The refusal of a body that turned out longer than the limit while it was read.
HttpReply payload_too_large();
// The refusal of a body whose transfer coding is broken.
HttpReply unreadable_body();
// The refusal of a body sent in a transfer coding that does not end in chunked: its end cannot be
// found, so nothing after it on the connection can be read as a request.
HttpReply unframed_body();

}  // namespace marplune::mcp_server
