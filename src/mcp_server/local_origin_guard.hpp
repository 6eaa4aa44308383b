// Refuses requests that a web page could have made: the server can start any command, so a page
// that rebinds a DNS name to 127.0.0.1, or posts cross-site from a browser, must not reach it. The
// one page trusted is the program's own (its origin is given); a dev server or any other page on
// another local port is as foreign as a site on the internet. Clients that send no Origin (agent
// CLIs, curl in the hook script, Node's fetch) are unaffected.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace marplune::mcp_server {

// The Host header names localhost, 127.0.0.1 or [::1] (any port, any letter case).
bool is_local_host_header(std::string_view host);

// No Origin at all, or one of `trusted_origins` ("scheme://host[:port]", letter case ignored);
// "null" never is.
bool is_trusted_origin(std::optional<std::string_view> origin, std::span<const std::string> trusted_origins);

bool is_local_request(std::optional<std::string_view> host, std::optional<std::string_view> origin,
                      std::span<const std::string> trusted_origins);

}  // namespace marplune::mcp_server
