#include "mcp_server/local_origin_guard.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace marplune::mcp_server {
namespace {

bool is_local_name(std::string_view name) {
  std::string lowered(name);
  std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  constexpr std::array<std::string_view, 3> kLocalNames{"localhost", "127.0.0.1", "[::1]"};
  return std::ranges::find(kLocalNames, lowered) != kLocalNames.end();
}

bool is_port(std::string_view text) {
  return std::ranges::all_of(text, [](unsigned char c) { return std::isdigit(c) != 0; });
}

// "name", "name:port", "[v6]" or "[v6]:port" → the name (brackets kept); nothing when malformed.
std::optional<std::string_view> host_name(std::string_view authority) {
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    const auto rest = authority.substr(close + 1);
    if (!rest.empty() && (!rest.starts_with(':') || !is_port(rest.substr(1)))) return std::nullopt;
    return authority.substr(0, close + 1);
  }
  const auto colon = authority.find(':');
  if (colon == std::string_view::npos) return authority;
  if (!is_port(authority.substr(colon + 1))) return std::nullopt;
  return authority.substr(0, colon);
}

}  // namespace

bool is_local_host_header(std::string_view host) {
  const auto name = host_name(host);
  return name && is_local_name(*name);
}

bool is_trusted_origin(std::optional<std::string_view> origin, std::span<const std::string> trusted_origins) {
  if (!origin) return true;
  return std::ranges::any_of(trusted_origins, [&](const std::string& trusted) {
    return std::ranges::equal(*origin, trusted,
                              [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
  });
}

bool is_local_request(std::optional<std::string_view> host, std::optional<std::string_view> origin,
                      std::span<const std::string> trusted_origins) {
  return host && is_local_host_header(*host) && is_trusted_origin(origin, trusted_origins);
}

}  // namespace marplune::mcp_server
