#include "commands/agent_tools/json_text_splice.hpp"

#include <algorithm>
#include <optional>
#include <ranges>
#include <vector>

#include "common/json.hpp"

namespace marplune::commands {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The indentation of a member added to a document that shows none of its own.
constexpr std::string_view kDefaultIndentUnit = "  ";

// Checks the text without building it: nesting is counted so a hostile document is refused before
// the tree is built, and the first fault's byte offset is kept for the message.
class CheckingSax {
 public:
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
  bool string(Json::string_t&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return enter(); }
  bool key(Json::string_t&) { return true; }
  bool end_object() { return leave(); }
  bool start_array(std::size_t) { return enter(); }
  bool end_array() { return leave(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) {
    error_at = position;
    return false;
  }

  std::optional<std::size_t> error_at;
  bool too_deep = false;

 private:
  bool enter() {
    too_deep = ++depth_ > kMaxJsonDepth;
    return !too_deep;
  }
  bool leave() {
    --depth_;
    return true;
  }
  std::size_t depth_ = 0;
};

// The reader counts the offending character as read, so the fault is the byte before `position`.
std::string where(std::string_view text, std::size_t position) {
  const std::size_t fault = std::min(position > 0 ? position - 1 : 0, text.size());
  const std::string_view before = text.substr(0, fault);
  const auto line = 1 + std::ranges::count(before, '\n');
  const auto line_start = before.rfind('\n');
  const std::size_t column = fault - (line_start == std::string_view::npos ? 0 : line_start + 1) + 1;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

struct Member {
  std::string key;
  std::size_t key_begin, key_end, value_begin, value_end;
  std::size_t comma = std::string::npos;  // the comma after the value, if one follows
};

struct ObjectSpan {
  std::size_t open, close;
  std::vector<Member> members;
};

struct Layout {
  bool multiline;
  std::string member_indent;  // for a multi-line object: the blanks before each member
  std::string unit;           // one level of indentation
  std::string gap;            // for a one-line object: what separates members after the comma
  std::string colon;          // between a key and its value
  std::string line_break;     // the file's own: "\r\n" where it uses them
};

// A cursor over text that the reader has already accepted, so no check is repeated here.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : t_(text) {}

  bool at(std::size_t p, std::string_view what) const { return std::string_view(t_).substr(p).starts_with(what); }

  std::size_t blank(std::size_t p) const {
    while (p < t_.size()) {
      if (t_[p] == ' ' || t_[p] == '\t' || t_[p] == '\n' || t_[p] == '\r') {
        ++p;
      } else if (at(p, "//")) {
        p = comment_end(p);
      } else if (at(p, "/*")) {
        const auto end = t_.find("*/", p + 2);
        p = end == std::string::npos ? t_.size() : end + 2;
      } else {
        break;
      }
    }
    return p;
  }

  // Where a // comment ends: the reader also ends one at a carriage return, or at a NUL byte, which
  // it takes as part of the comment.
  std::size_t comment_end(std::size_t p) const {
    const std::size_t end = std::min(t_.find_first_of(std::string_view("\n\r\0", 3), p), t_.size());
    return end < t_.size() && t_[end] == '\0' ? end + 1 : end;
  }

  // Past blanks and comments that end on the same line: where a member's line really ends.
  std::size_t same_line_end(std::size_t p) const {
    while (p < t_.size()) {
      if (t_[p] == ' ' || t_[p] == '\t') {
        ++p;
      } else if (at(p, "//")) {
        return comment_end(p);
      } else if (at(p, "/*")) {
        const auto end = t_.find("*/", p + 2);
        if (end == std::string::npos || t_.substr(p, end - p).find('\n') != std::string::npos) return p;
        p = end + 2;
      } else {
        break;
      }
    }
    return p;
  }

  std::size_t string_end(std::size_t p) const {
    for (++p; p < t_.size(); ++p) {
      if (t_[p] == '\\') ++p;
      else if (t_[p] == '"') return p + 1;
    }
    return t_.size();
  }

  std::size_t value_end(std::size_t p) const {
    if (p >= t_.size()) return p;
    if (t_[p] == '"') return string_end(p);
    if (t_[p] == '{' || t_[p] == '[') {
      std::size_t depth = 0;
      while (p < t_.size()) {
        const char c = t_[p];
        if (c == '"') {
          p = string_end(p);
        } else if (at(p, "//") || at(p, "/*")) {
          p = blank(p);
        } else {
          if (c == '{' || c == '[') ++depth;
          if ((c == '}' || c == ']') && --depth == 0) return p + 1;
          ++p;
        }
      }
      return p;
    }
    while (p < t_.size() && std::string_view(",]} \t\r\n/").find(t_[p]) == std::string_view::npos) ++p;
    return p;
  }

  std::size_t root() const { return blank(at(0, kByteOrderMark) ? kByteOrderMark.size() : 0); }

  ObjectSpan object_at(std::size_t open) const {
    ObjectSpan object{.open = open, .close = open, .members = {}};
    std::size_t p = blank(open + 1);
    while (p < t_.size() && t_[p] == '"') {
      Member member{};
      member.key_begin = p;
      member.key_end = string_end(p);
      const Json key = Json::parse(t_.begin() + static_cast<std::ptrdiff_t>(p),
                                   t_.begin() + static_cast<std::ptrdiff_t>(member.key_end), nullptr, false);
      if (key.is_string()) member.key = key.get<std::string>();
      p = blank(blank(member.key_end) + 1);  // past the colon
      member.value_begin = p;
      member.value_end = value_end(p);
      p = blank(member.value_end);
      if (p < t_.size() && t_[p] == ',') {
        member.comma = p;
        p = blank(p + 1);
      }
      object.members.push_back(std::move(member));
    }
    object.close = p;
    return object;
  }

  // The blanks that open the line holding `p`.
  std::string line_indent(std::size_t p) const {
    const auto newline = p == 0 ? std::string::npos : t_.rfind('\n', p - 1);
    const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
    std::size_t end = start;
    while (end < t_.size() && (t_[end] == ' ' || t_[end] == '\t')) ++end;
    return std::string(t_.substr(start, end - start));
  }

  // The object member path leads to, or nullopt where a step is missing or not an object.
  std::optional<ObjectSpan> object_along(const std::vector<std::string>& path) const {
    std::size_t p = root();
    for (const auto& key : path) {
      if (p >= t_.size() || t_[p] != '{') return std::nullopt;
      const auto object = object_at(p);
      const auto found = std::ranges::find(object.members | std::views::reverse, key, &Member::key);
      if (found == object.members.rend()) return std::nullopt;
      p = found->value_begin;
    }
    if (p >= t_.size() || t_[p] != '{') return std::nullopt;
    return object_at(p);
  }

  Layout layout_of(const ObjectSpan& object) const {
    const std::string base = line_indent(object.open);
    Layout layout{.multiline = true,
                  .member_indent = {},
                  .unit = document_unit(),
                  .gap = {},
                  .colon = ": ",
                  .line_break = t_.find("\r\n") != std::string::npos ? "\r\n" : "\n"};
    if (object.members.empty()) {
      layout.multiline = t_.find('\n') != std::string::npos || object.open == root();
      layout.member_indent = base + layout.unit;
      return layout;
    }
    const Member& first = object.members.front();
    const std::string_view opening(t_.data() + object.open + 1, first.key_begin - object.open - 1);
    const std::string_view colon(t_.data() + first.key_end, first.value_begin - first.key_end);
    if (colon.find_first_not_of(": \t") == std::string_view::npos) layout.colon = colon;
    layout.multiline = opening.find('\n') != std::string_view::npos;
    if (!layout.multiline) {
      // The blanks after an existing comma, else a blank where the key and value have one.
      if (object.members.size() > 1) {
        const std::string_view between(t_.data() + first.comma + 1, object.members[1].key_begin - first.comma - 1);
        if (between.find_first_not_of(" \t") == std::string_view::npos) layout.gap = between;
      } else if (layout.colon.find(' ') != std::string::npos) {
        layout.gap = " ";
      }
      return layout;
    }
    layout.member_indent = line_indent(first.key_begin);
    if (layout.member_indent.size() > base.size() && layout.member_indent.starts_with(base)) {
      layout.unit = layout.member_indent.substr(base.size());
    }
    return layout;
  }

 private:
  // What the top-level object indents its members by, else two blanks.
  std::string document_unit() const {
    const std::size_t p = root();
    if (p >= t_.size() || t_[p] != '{') return std::string(kDefaultIndentUnit);
    const std::size_t first = blank(p + 1);
    const std::string_view opening(t_.data() + p + 1, first - p - 1);
    if (first >= t_.size() || t_[first] != '"' || opening.find('\n') == std::string_view::npos) {
      return std::string(kDefaultIndentUnit);
    }
    std::string unit = line_indent(first);
    return unit.empty() ? std::string(kDefaultIndentUnit) : unit;
  }

  std::string_view t_;
};

std::string render(const Json& value, const Layout& layout, const std::string& line_indent) {
  if (!layout.multiline) return to_compact(value);
  const bool tabs = layout.unit.find_first_not_of('\t') == std::string::npos;
  std::string text =
      value.dump(static_cast<int>(layout.unit.size()), tabs ? '\t' : ' ', false, Json::error_handler_t::replace);
  std::string indented;
  for (char c : text) {
    if (c != '\n') indented += c;
    else indented += layout.line_break + line_indent;
  }
  return indented;
}

class Splicer {
 public:
  explicit Splicer(std::string& text) : text_(text) {}

  void replace_root(const Json& value) {
    const std::size_t begin = scan().root();
    text_.replace(begin, scan().value_end(begin) - begin, to_pretty(value));
  }

  void put(std::vector<std::string> path, const Json& value) {
    const std::string key = path.back();
    path.pop_back();
    const auto object = scan().object_along(path);
    if (!object) return;
    const Layout layout = scan().layout_of(*object);
    const auto found = std::ranges::find(object->members | std::views::reverse, key, &Member::key);
    if (found != object->members.rend()) {
      const std::string rendered = render(value, layout, scan().line_indent(found->key_begin));
      text_.replace(found->value_begin, found->value_end - found->value_begin, rendered);
      return;
    }
    const std::string member = Json(key).dump(-1, ' ', false, Json::error_handler_t::replace) + layout.colon +
                               render(value, layout, layout.member_indent);
    insert(*object, layout, member);
  }

  void remove(std::vector<std::string> path) {
    const std::string key = path.back();
    path.pop_back();
    while (true) {
      const auto object = scan().object_along(path);
      if (!object) return;
      const auto found = std::ranges::find(object->members, key, &Member::key);
      if (found == object->members.end()) return;
      erase(*object, static_cast<std::size_t>(found - object->members.begin()));
    }
  }

 private:
  Scanner scan() const { return Scanner(text_); }

  void insert(const ObjectSpan& object, const Layout& layout, const std::string& member) {
    const std::string base = scan().line_indent(object.open);
    if (object.members.empty()) {
      const std::string_view inside(text_.data() + object.open + 1, object.close - object.open - 1);
      const bool blank = inside.find_first_not_of(" \t\r\n") == std::string_view::npos;
      const std::string added = layout.multiline ? layout.line_break + layout.member_indent + member : member;
      if (blank)
        text_.replace(object.open + 1, inside.size(), layout.multiline ? added + layout.line_break + base : added);
      else text_.insert(object.open + 1, added);
      return;
    }
    const Member& last = object.members.back();
    if (!layout.multiline) {
      text_.insert(last.value_end, "," + layout.gap + member);
      return;
    }
    // After a comment that ends the last member's line, so the comment stays with its member.
    text_.insert(scan().same_line_end(last.value_end), layout.line_break + layout.member_indent + member);
    text_.insert(last.value_end, ",");
  }

  // A member alone on its line goes with that whole line, so the line break before it stays: it
  // may end a // comment. Beside other text only the member goes, with the blanks before it when
  // it is the last one (whose comma before it goes as well).
  void erase(const ObjectSpan& object, std::size_t index) {
    const Member& member = object.members[index];
    const bool last = member.comma == std::string::npos;
    std::size_t line_start = member.key_begin;
    while (line_start > 0 && (text_[line_start - 1] == ' ' || text_[line_start - 1] == '\t')) --line_start;
    const bool own_line = line_start > 0 && text_[line_start - 1] == '\n';
    const std::size_t end = scan().same_line_end(last ? member.value_end : member.comma + 1);
    std::size_t line_end = std::string::npos;  // past the line break that ends the member's line
    if (end < text_.size() && text_[end] == '\n') line_end = end + 1;
    else if (end < text_.size() && text_[end] == '\r')
      line_end = text_.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;

    if (own_line && line_end != std::string::npos) text_.erase(line_start, line_end - line_start);
    else if (last) text_.erase(line_start, end - line_start);
    else text_.erase(member.key_begin, end - member.key_begin);
    if (last && index > 0) text_.erase(object.members[index - 1].comma, 1);
    const auto after = scan().object_at(object.open);
    const std::string_view inside(text_.data() + after.open + 1, after.close - after.open - 1);
    if (after.members.empty() && inside.find_first_not_of(" \t\r\n") == std::string_view::npos) {
      text_.erase(after.open + 1, inside.size());
    }
  }

  std::string& text_;
};

struct Change {
  std::vector<std::string> path;
  std::optional<Json> value;  // nullopt: the member goes
};

void collect_changes(std::vector<std::string>& path, const Json& before, const Json& after,
                     std::vector<Change>& changes) {
  if (before == after) return;
  if (!before.is_object() || !after.is_object()) {
    changes.push_back({.path = path, .value = after});
    return;
  }
  for (const auto& [key, value] : before.items()) {
    if (after.contains(key)) continue;
    path.push_back(key);
    changes.push_back({.path = path, .value = std::nullopt});
    path.pop_back();
  }
  for (const auto& [key, value] : after.items()) {
    path.push_back(key);
    const auto old = before.find(key);
    if (old == before.end()) changes.push_back({.path = path, .value = value});
    else collect_changes(path, *old, value, changes);
    path.pop_back();
  }
}

// Checks the whole text without building it: nesting is bounded before any tree is built, and the
// first fault is named by its line and column.
std::optional<std::string> check_commented_json(std::string_view text) {
  try {
    CheckingSax check;
    Json::sax_parse(text.begin(), text.end(), &check, nlohmann::detail::input_format_t::json, true, true);
    if (check.too_deep) return "nests deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    if (check.error_at) return "not valid JSON at " + where(text, *check.error_at);
    return std::nullopt;
  } catch (const Json::exception&) {
    return std::string("not valid JSON");
  }
}

}  // namespace

std::expected<Json, std::string> parse_commented_json(std::string_view text) {
  if (auto fault = check_commented_json(text)) return std::unexpected(std::move(*fault));
  try {
    return Json::parse(text.begin(), text.end(), nullptr, true, true);
  } catch (const Json::exception&) {
    return std::unexpected(std::string("not valid JSON"));
  }
}

std::expected<Json, std::string> parse_json_members(std::string_view text, const std::vector<std::string>& members) {
  if (auto fault = check_commented_json(text)) return std::unexpected(std::move(*fault));
  const Scanner scan(text);
  const std::size_t root = scan.root();
  try {
    if (root >= text.size() || text[root] != '{') return Json::parse(text.begin(), text.end(), nullptr, true, true);
    Json document = Json::object();
    // A key given twice counts with its last value, as the reader takes it.
    for (const auto& member : scan.object_at(root).members) {
      if (std::ranges::find(members, member.key) == members.end()) continue;
      const auto value = text.substr(member.value_begin, member.value_end - member.value_begin);
      document[member.key] = Json::parse(value.begin(), value.end(), nullptr, true, true);
    }
    return document;
  } catch (const Json::exception&) {
    return std::unexpected(std::string("not valid JSON"));
  }
}

bool splice_json_changes(std::string& text, const Json& before, const Json& after) {
  std::vector<Change> changes;
  std::vector<std::string> path;
  collect_changes(path, before, after, changes);
  Splicer splicer{text};
  for (const auto& change : changes) {
    if (change.path.empty()) splicer.replace_root(*change.value);
    else if (change.value) splicer.put(change.path, *change.value);
    else splicer.remove(change.path);
  }
  return !changes.empty();
}

}  // namespace marplune::commands
