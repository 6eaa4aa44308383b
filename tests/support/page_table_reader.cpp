/*
 * Reads two fixed shapes of TypeScript with a small scanner that moves through the text. A reader
 * first uses seek() to jump past the declaration's opening, then takes names, punctuation and
 * types in turn until the closing brace. Text that breaks the expected shape yields an empty
 * result, not the part read so far.
 */
#include "support/page_table_reader.hpp"

#include <cctype>
#include <fstream>
#include <sstream>

namespace marplune::testing {
namespace {

class PageTableScanner {
 public:
  explicit PageTableScanner(std::string_view text) : text_(text) {}

  // Moves past the first `opening`; false when the text has none.
  bool seek(std::string_view opening) {
    // Searches from the start of the text and matches exactly, spaces included, so an opening laid
    // out in another way is not found.
    const std::size_t found = text_.find(opening);
    if (found == std::string_view::npos) return false;
    at_ = found + opening.size();
    return true;
  }

  // A bare name or the contents of double quotes; empty when neither comes next.
  std::string word() {
    // Quoted text is taken as it stands, with no escapes. An empty pair of quotes and a missing
    // closing quote both give an empty word, which the readers below treat as a broken shape.
    skip_space();
    if (at_ < text_.size() && text_[at_] == '"') {
      const std::size_t end = text_.find('"', at_ + 1);
      if (end == std::string_view::npos) return {};
      std::string out(text_.substr(at_ + 1, end - at_ - 1));
      at_ = end + 1;
      return out;
    }
    std::string out;
    while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_'))
      out += text_[at_++];
    return out;
  }

  // Moves past `expected` when it comes next.
  bool take(char expected) {
    skip_space();
    if (at_ < text_.size() && text_[at_] == expected) {
      ++at_;
      return true;
    }
    return false;
  }

  // Moves past a member's type and the `;` or `,` that ends it, stopping before the `}` that
  // closes the body; brackets, quoted text and arrows inside the type are passed over.
  void skip_type() {
    // Counts the open brackets, so only a separator outside them ends the type. In `Map<string, {
    // a: number; }>;` the comma is met at depth 1 and the inner `;` at depth 2; the last `;` comes
    // at depth 0 and ends it.
    int depth = 0;
    while (at_ < text_.size()) {
      skip_space();
      if (at_ >= text_.size()) return;
      const char c = text_[at_];
      if (c == '"' || c == '\'' || c == '`') {
        const std::size_t end = text_.find(c, at_ + 1);
        at_ = end == std::string_view::npos ? text_.size() : end + 1;
        continue;
      }
      // The `>` of an arrow closes nothing. Counted, it would take `() => void;` to depth -1, and
      // the `;` would be missed.
      if (text_.compare(at_, 2, "=>") == 0) {
        at_ += 2;
        continue;
      }
      if (depth == 0 && (c == ';' || c == ',')) {
        ++at_;
        return;
      }
      // Left in place for the caller, whose loop ends by taking it.
      if (depth == 0 && c == '}') return;
      if (c == '{' || c == '[' || c == '(' || c == '<') ++depth;
      if (c == '}' || c == ']' || c == ')' || c == '>') --depth;
      ++at_;
    }
  }

 private:
  void skip_space() {
    while (at_ < text_.size()) {
      if (std::isspace(static_cast<unsigned char>(text_[at_]))) {
        ++at_;
      } else if (text_.compare(at_, 2, "//") == 0) {
        at_ = text_.find('\n', at_);
        if (at_ == std::string_view::npos) at_ = text_.size();
      } else {
        break;
      }
    }
  }

  // Only a view: the scanned text must outlive the scanner.
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::string read_page_source(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

PageKeyTable read_page_key_table(std::string_view text, std::string_view name) {
  PageKeyTable table;
  PageTableScanner scanner(text);
  if (!scanner.seek("export const " + std::string(name) + " = {")) return table;
  while (!scanner.take('}')) {
    const std::string key = scanner.word();
    // Also ends the loop when the text stops before the closing brace, since word() is then empty.
    if (key.empty() || !scanner.take(':') || !scanner.take('[')) return {};
    // Creates the entry even when the list turns out empty; a key that comes twice adds to the
    // same list.
    std::vector<std::string>& values = table[key];
    while (!scanner.take(']')) {
      std::string value = scanner.word();
      if (value.empty()) return {};
      values.push_back(std::move(value));
      // The result is ignored, so the comma after the last value may be there or not.
      scanner.take(',');
    }
    scanner.take(',');
  }
  return table;
}

std::vector<std::string> read_page_interface_keys(std::string_view text, std::string_view name) {
  std::vector<std::string> keys;
  PageTableScanner scanner(text);
  if (!scanner.seek("export interface " + std::string(name) + " {")) return keys;
  while (!scanner.take('}')) {
    std::string key = scanner.word();
    // Passes over the mark of an optional member, as in `key?: Type`.
    scanner.take('?');
    if (key.empty() || !scanner.take(':')) return {};
    keys.push_back(std::move(key));
    scanner.skip_type();
  }
  return keys;
}

}  // namespace marplune::testing
