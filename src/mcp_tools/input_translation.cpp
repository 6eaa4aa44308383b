#include "mcp_tools/input_translation.hpp"

namespace marplune::mcp_tools {
namespace {

// Left to right, without overlap: a backslash that is not followed by `letter` is kept as it is,
// so "\\n" (backslash, backslash, n) keeps its first backslash and turns the rest into `with`.
std::string replace_escape(std::string_view text, char letter, char with) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == letter) {
      out += with;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string translate_terminal_input(std::string_view text) {
  std::string out = replace_escape(text, 'n', '\r');
  out = replace_escape(out, 'r', '\r');
  for (char& c : out) {
    if (c == '\n') c = '\r';
  }
  return replace_escape(out, 't', '\t');
}

}  // namespace marplune::mcp_tools
