/*
 * Cuts the query into pairs first and decodes each name and value afterwards, so an escaped "&" or
 * "=" stays part of its text.
 */
#include "mcp_server/query_string.hpp"

#include "common/file_io.hpp"

namespace marplune::mcp_server {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> decode_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%') {
      // Two digits must follow: "%4" ends too early, while "%41" gives 4 * 16 + 1 = 65, the letter
      // A.
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  // Checked on the decoded bytes, since one character may arrive as several escapes, as in
  // "%C3%A9".
  if (!is_valid_utf8(out)) return std::nullopt;
  return out;
}

}  // namespace

std::optional<QueryParameters> parse_query(std::string_view query) {
  QueryParameters parameters;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto pair = query.substr(0, amp);
    // Without the npos case, npos + 1 would wrap to 0 and the last pair would be parsed for ever.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.empty()) continue;
    const auto equals = pair.find('=');
    auto name = decode_component(pair.substr(0, equals));
    // Only the first "=" splits: "a=b=c" gives a the value "b=c", and a bare "a" gets an empty
    // one.
    auto value = decode_component(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
    if (!name || !value) return std::nullopt;
    parameters.emplace(std::move(*name), std::move(*value));
  }
  return parameters;
}

}  // namespace marplune::mcp_server
