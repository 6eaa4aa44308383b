/*
 * Walks a TOML text once from front to back and cuts it into statements whose byte ranges join
 * without gaps, so put together they give back the text. The scanning methods share one position,
 * p_: they start at it, move it past what they accept, and a false from one of them ends the whole
 * scan. statements() picks the kind from the first character after the blanks, key_path() decodes
 * keys, and value() steps over values by recursion. On failure the position stays where scanning
 * stopped, and line() turns it into the line number of the error.
 */
#include "commands/agent_tools/toml_statements.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace marplune::commands {
namespace {

// Nesting of arrays and inline tables beyond this is refused: no configuration comes near it, and
// the value skipper recurses once per level.
constexpr int kMaxValueDepth = 128;

bool is_bare_key_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Appends one code point as one to four UTF-8 bytes: 0xE9 falls in the two-byte case and becomes
// 0xC3 0xA9. Surrogates and codes above 0x10FFFF are not checked here; hex_escape refuses them
// first.
void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Holds only a view, so the text must outlive the scanner. The position is never reset, so an
// instance serves for one scan.
class TomlScanner {
 public:
  explicit TomlScanner(std::string_view text) : t_(text) {}

  std::optional<std::vector<TomlStatement>> statements() {
    std::vector<TomlStatement> result;
    while (p_ < t_.size()) {
      const std::size_t begin = p_;
      blanks();
      // A line with nothing but blanks keeps these defaults: kind Blank and an empty value range
      // at its start.
      TomlStatement statement{.kind = TomlStatement::Kind::Blank,
                              .path = {},
                              .begin = begin,
                              .end = begin,
                              .value_begin = begin,
                              .value_end = begin};
      if (at_line_end()) {
      } else if (peek() == '#') {
        statement.kind = TomlStatement::Kind::Comment;
      } else if (peek() == '[') {
        ++p_;
        const bool array = peek() == '[';
        if (array) ++p_;
        statement.kind = array ? TomlStatement::Kind::ArrayOfTables : TomlStatement::Kind::Table;
        // A header opened by two brackets must also close with two.
        if (!key_path(statement.path) || !take(']') || (array && !take(']'))) return std::nullopt;
      } else {
        statement.kind = TomlStatement::Kind::KeyValue;
        if (!key_path(statement.path) || !take('=')) return std::nullopt;
        blanks();
        statement.value_begin = p_;
        if (!value(0)) return std::nullopt;
        statement.value_end = p_;
      }
      // Only blanks and a comment may follow on the line, so "a = 1 b = 2" fails here.
      if (!line_end()) return std::nullopt;
      statement.end = p_;
      result.push_back(std::move(statement));
    }
    return result;
  }

  // Meant for after a failed scan: an unclosed one-line string reports its own line, an unclosed
  // multi-line string the last line of the text. The clamp is needed because an escape at the end
  // can leave p_ beyond it.
  std::size_t line() const {
    const auto end = t_.begin() + static_cast<std::ptrdiff_t>(std::min(p_, t_.size()));
    return 1 + static_cast<std::size_t>(std::count(t_.begin(), end, '\n'));
  }

 private:
  // Gives '\0' past the end, so a test for a particular character simply fails there. Loops that
  // run until a character turns up must check the position as well.
  char peek(std::size_t ahead = 0) const { return p_ + ahead < t_.size() ? t_[p_ + ahead] : '\0'; }
  // An escape at the very end steps past it, so every look checks the position.
  bool at(std::string_view what) const { return p_ <= t_.size() && t_.substr(p_).starts_with(what); }
  bool at_line_end() const { return p_ >= t_.size() || peek() == '\n' || at("\r\n"); }

  void blanks() {
    while (peek() == ' ' || peek() == '\t') ++p_;
  }
  // Blanks, comments and line breaks, as allowed between the elements of an array.
  void blank_lines() {
    while (true) {
      blanks();
      if (peek() == '#') comment();
      if (peek() == '\n') ++p_;
      else if (at("\r\n")) p_ += 2;
      else return;
    }
  }
  void comment() {
    while (p_ < t_.size() && !at_line_end()) ++p_;
  }
  bool take(char c) {
    blanks();
    if (peek() != c) return false;
    ++p_;
    return true;
  }
  // Blanks, a comment, then the line break or the end of the text.
  bool line_end() {
    blanks();
    if (peek() == '#') comment();
    if (p_ >= t_.size()) return true;
    if (peek() == '\n') ++p_;
    else if (at("\r\n")) p_ += 2;
    else return false;
    return true;
  }

  // Quoted parts are decoded and may hold dots themselves: a . "b.c" gives the two keys a and b.c.
  // After a failure the path may hold the parts read so far.
  bool key_path(std::vector<std::string>& path) {
    while (true) {
      blanks();
      std::string key;
      if (!simple_key(key)) return false;
      path.push_back(std::move(key));
      blanks();
      if (peek() != '.') return true;
      ++p_;
    }
  }

  bool simple_key(std::string& key) {
    if (peek() == '"') return basic_string(&key);
    if (peek() == '\'') return literal_string(&key);
    const std::size_t begin = p_;
    while (is_bare_key_char(peek())) ++p_;
    key.assign(t_.substr(begin, p_ - begin));
    // A bare key needs at least one character; a quoted key may be empty.
    return p_ > begin;
  }

  // Eight digits fill the 32 bits exactly, so the sum cannot overflow before the range check.
  bool hex_escape(int digits, std::string* out) {
    std::uint32_t code = 0;
    for (int i = 0; i < digits; ++i) {
      const char c = peek();
      const int v = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (v < 0) return false;
      code = code * 16 + static_cast<std::uint32_t>(v);
      ++p_;
    }
    if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    if (out != nullptr) append_utf8(*out, code);
    return true;
  }

  // With a null `out` the escape is still checked but its character is dropped.
  bool escape(std::string* out) {
    const char c = peek();
    ++p_;
    // Pairs of the letter after the backslash and the character it stands for, hence the step of
    // two below.
    const std::string_view simple = "b\bt\tn\nf\fr\r\"\"\\\\e\x1b";
    for (std::size_t i = 0; i + 1 < simple.size(); i += 2) {
      if (simple[i] == c) {
        if (out != nullptr) *out += simple[i + 1];
        return true;
      }
    }
    if (c == 'u') return hex_escape(4, out);
    if (c == 'U') return hex_escape(8, out);
    if (c == 'x') return hex_escape(2, out);
    return false;
  }

  // Stops at a line break without consuming it and fails, so an unclosed quote cannot swallow the
  // lines after it. A null `out` skips the text, as for values.
  bool basic_string(std::string* out) {
    ++p_;
    while (p_ < t_.size() && !at_line_end()) {
      const char c = peek();
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c == '\\') {
        ++p_;
        if (!escape(out)) return false;
      } else {
        if (out != nullptr) *out += c;
        ++p_;
      }
    }
    return false;
  }

  bool literal_string(std::string* out) {
    ++p_;
    const std::size_t begin = p_;
    while (p_ < t_.size() && !at_line_end() && peek() != '\'') ++p_;
    if (peek() != '\'') return false;
    if (out != nullptr) out->assign(t_.substr(begin, p_ - begin));
    ++p_;
    return true;
  }

  // Up to two quotes may stand right before the closing three, as part of the string.
  bool multi_line_string(std::string_view quotes, bool escapes) {
    p_ += 3;
    while (p_ < t_.size()) {
      if (escapes && peek() == '\\') {
        // Steps over the escaped character too, so a backslash before a quote keeps that quote
        // from counting towards the closing three.
        p_ += 2;
      } else if (at(quotes)) {
        p_ += 3;
        // In """a""""" the first three of the five closing quotes end the string and this loop
        // takes the other two.
        for (int extra = 0; extra < 2 && peek() == quotes[0]; ++extra) ++p_;
        return true;
      } else {
        ++p_;
      }
    }
    return false;
  }

  bool value(int depth) {
    if (depth > kMaxValueDepth) return false;
    // Triple quotes are tried before single ones: otherwise """a""" would be read as an empty
    // string followed by stray text.
    if (at("\"\"\"")) return multi_line_string("\"\"\"", true);
    if (at("'''")) return multi_line_string("'''", false);
    if (peek() == '"') return basic_string(nullptr);
    if (peek() == '\'') return literal_string(nullptr);
    if (peek() == '[') return array(depth);
    if (peek() == '{') return inline_table(depth);
    return scalar();
  }

  bool array(int depth) {
    ++p_;
    while (true) {
      blank_lines();
      if (peek() == ']') {
        ++p_;
        return true;
      }
      // A comma may stand before the closing bracket, but [1,,2] fails here, because scalar()
      // finds nothing at the second comma.
      if (!value(depth + 1)) return false;
      blank_lines();
      if (peek() == ',') ++p_;
      else if (peek() != ']') return false;
    }
  }

  bool inline_table(int depth) {
    ++p_;
    while (true) {
      blank_lines();
      if (peek() == '}') {
        ++p_;
        return true;
      }
      // The keys are decoded only to get past them, since a quoted key may contain '=' or '}'.
      std::vector<std::string> ignored;
      if (!key_path(ignored) || !take('=')) return false;
      blanks();
      if (!value(depth + 1)) return false;
      blank_lines();
      if (peek() == ',') ++p_;
      else if (peek() != '}') return false;
    }
  }

  // Numbers, booleans and date-times, which are ASCII; a date and a time may be parted by one
  // blank. Anything else outside strings and comments is refused here, before the parser sees it:
  // toml++ 3.3 reaches an "unreachable" branch on some non-ASCII characters there.
  bool scalar() {
    const std::size_t begin = p_;
    const auto run = [&] {
      while (p_ < t_.size() && (is_bare_key_char(peek()) || peek() == '+' || peek() == '.' || peek() == ':')) ++p_;
    };
    run();
    const std::string_view word = t_.substr(begin, p_ - begin);
    // In 1979-05-27 07:32:00 the first run stops after ten characters; the digit after the blank
    // and the colon three places ahead show that a time follows, and the second run takes it.
    // Before a comment the date stands alone.
    const bool date = word.size() == 10 && word[4] == '-' && word[7] == '-';
    if (date && peek() == ' ' && peek(1) >= '0' && peek(1) <= '9' && peek(3) == ':') {
      ++p_;
      run();
    }
    // Nothing consumed means no value, so "a =" with an empty right side is refused.
    return p_ > begin;
  }

  std::string_view t_;
  std::size_t p_ = 0;
};

}  // namespace

std::expected<std::vector<TomlStatement>, TomlScanError> scan_toml_statements(std::string_view text) {
  TomlScanner scanner(text);
  auto statements = scanner.statements();
  // line() is asked only after statements() has stopped, as it reads the position left behind.
  if (!statements) return std::unexpected(TomlScanError{scanner.line()});
  return std::move(*statements);
}

}  // namespace marplune::commands
