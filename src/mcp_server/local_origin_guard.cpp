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

bool is_local_origin(std::optional<std::string_view> origin) {
  if (!origin) return true;
  const auto scheme_end = origin->find("://");
  if (scheme_end == std::string_view::npos) return false;
  auto authority = origin->substr(scheme_end + 3);
  // An origin has no path, but a stray "/" must not smuggle a foreign host past the check.
  if (authority.find_first_of("/?#@") != std::string_view::npos) return false;
  return is_local_host_header(authority);
}

bool is_local_request(std::optional<std::string_view> host, std::optional<std::string_view> origin) {
  return host && is_local_host_header(*host) && is_local_origin(origin);
}

}  // namespace marplune::mcp_server
