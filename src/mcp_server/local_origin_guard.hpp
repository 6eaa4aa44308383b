// Refuses requests that a web page could have made: the server can start any command, so a page
// that rebinds a DNS name to 127.0.0.1, or posts cross-site from a browser, must not reach it.
// Clients that send no Origin (agent CLIs, curl in the hook script, Node's fetch) are unaffected.
#pragma once

#include <optional>
#include <string_view>

namespace marplune::mcp_server {

// The Host header names localhost, 127.0.0.1 or [::1] (any port, any letter case).
bool is_local_host_header(std::string_view host);

// No Origin at all, or one whose host is one of the local names ("null" is not).
bool is_local_origin(std::optional<std::string_view> origin);

bool is_local_request(std::optional<std::string_view> host, std::optional<std::string_view> origin);

}  // namespace marplune::mcp_server
