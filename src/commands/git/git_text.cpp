/*
 * Splits git's output into lines and decodes its quoted path names in one pass from left to right.
 * The two functions share no state. Lines are views that live only as long as the caller's text,
 * while a decoded name is a string of its own.
 */
#include "commands/git/git_text.hpp"

namespace marplune::commands {

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) {
      lines.push_back(text);
      break;
    }
    std::string_view line = text.substr(0, end);
    // "a\r\nb\r" gives "a" and "b\r": the last "\r" has no "\n" after it and stays part of the
    // line.
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::string> unquote_git_path(std::string_view printed) {
  if (printed.size() < 2 || !printed.starts_with('"')) return std::string(printed);
  if (!printed.ends_with('"')) return std::nullopt;
  const std::string_view body = printed.substr(1, printed.size() - 2);
  std::string name;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    // A quote inside a name must be escaped, so a bare one means the text is malformed.
    if (c == '"') return std::nullopt;
    if (c != '\\') {
      name.push_back(c);
      continue;
    }
    // The backslash was the last byte of the body, so the closing quote was really an escaped one.
    if (++i == body.size()) return std::nullopt;
    switch (body[i]) {
      case '"': name.push_back('"'); break;
      case '\\': name.push_back('\\'); break;
      case 'a': name.push_back('\a'); break;
      case 'b': name.push_back('\b'); break;
      case 't': name.push_back('\t'); break;
      case 'n': name.push_back('\n'); break;
      case 'v': name.push_back('\v'); break;
      case 'f': name.push_back('\f'); break;
      case 'r': name.push_back('\r'); break;
      default: {
        // i is at the first digit, and two more must follow within the body.
        if (i + 2 >= body.size()) return std::nullopt;
        int value = 0;
        for (std::size_t k = 0; k < 3; ++k) {
          const char digit = body[i + k];
          if (digit < '0' || digit > '7') return std::nullopt;
          value = value * 8 + (digit - '0');
        }
        // Three octal digits reach 511, but a byte ends at \377. "\303\251" becomes the two bytes
        // C3 A9, the UTF-8 form of "é".
        if (value > 0xFF) return std::nullopt;
        name.push_back(static_cast<char>(value));
        // The loop's own ++i steps over the third digit.
        i += 2;
      }
    }
  }
  return name;
}

}  // namespace marplune::commands
