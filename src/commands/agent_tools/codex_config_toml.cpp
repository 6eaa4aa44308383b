#include "commands/agent_tools/codex_config_toml.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <vector>

#include "commands/agent_tools/toml_statements.hpp"
#include "common/json.hpp"

namespace marplune::commands {
namespace {

constexpr std::string_view kCodexServersKey = "mcp_servers";
constexpr std::string_view kCodexServerKey = "marplune";

bool is_header(const TomlStatement& statement) {
  return statement.kind == TomlStatement::Kind::Table || statement.kind == TomlStatement::Kind::ArrayOfTables;
}

// The entry's own table or one of its sub-tables, in any spelling of the path.
bool opens_entry_table(const TomlStatement& statement) {
  return is_header(statement) && statement.path.size() >= 2 && statement.path[0] == kCodexServersKey &&
         statement.path[1] == kCodexServerKey;
}

// The statements are cut first and toml++ only sees text they cover: toml++ 3.3 asserts (and, built
// without assertions, assumes) that a key follows a table header's "[", which "[=" breaks.
std::expected<toml::table, std::string> parse_toml(std::string_view text) {
  // Its decoder is not made for ill-formed UTF-8 either; the file reader refuses it already.
  if (!is_valid_utf8(text)) return std::unexpected(std::string("bytes that are not UTF-8"));
  if (const auto statements = scan_toml_statements(text); !statements) {
    return std::unexpected("line " + std::to_string(statements.error().line));
  }
  try {
    return toml::parse(text);
  } catch (const toml::parse_error& error) {
    return std::unexpected("line " + std::to_string(error.source().begin.line) + ", column " +
                           std::to_string(error.source().begin.column));
  }
}

const toml::node* entry_node(const toml::table& document) { return document[kCodexServersKey][kCodexServerKey].node(); }

// Why a file whose entry cannot be rewritten as a table is left alone, and where to look.
std::string unsafe_entry(const toml::table& document) {
  const toml::node* entry = entry_node(document);
  const toml::node* shown = entry != nullptr ? entry : document[kCodexServersKey].node();
  const std::string where = shown != nullptr ? " at line " + std::to_string(shown->source().begin.line) : "";
  return std::string(entry != nullptr ? "mcp_servers.marplune" : "mcp_servers") + where +
         " is written as an inline table or with dotted keys, which cannot be rewritten safely; "
         "edit it by hand or write it as a [mcp_servers.marplune] table";
}

// Carriage returns before line feeds only where every line ends so, so that a second edit of a
// file the first one wrote takes the same choice.
std::string line_break_of(std::string_view text) {
  bool any = false;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
    if (at == 0 || text[at - 1] != '\r') return "\n";
    any = true;
  }
  return any ? "\r\n" : "\n";
}

// The entry's own table: its header and the pairs under it up to the next header. The user's
// comments and blank lines between them belong to the file, not to the table.
bool is_entry_table(const TomlStatement& statement) {
  return statement.kind == TomlStatement::Kind::Table && statement.path.size() == 2 &&
         statement.path[0] == kCodexServersKey && statement.path[1] == kCodexServerKey;
}

// Byte ranges of the text to replace, in ascending order and apart from each other.
struct TextChange {
  std::size_t begin, end;
  std::string replacement;
};

std::string apply_changes(std::string_view text, const std::vector<TextChange>& changes) {
  std::string result;
  std::size_t at = 0;
  for (const auto& change : changes) {
    result.append(text.substr(at, change.begin - at));
    result.append(change.replacement);
    at = change.end;
  }
  result.append(text.substr(at));
  return result;
}

std::string quoted_url(std::uint16_t port) { return "\"" + codex_mcp_url(port) + "\""; }

// Points the first table of the entry at the port where it stands: its url's value is rewritten in
// place (the key's spelling, the blanks and a comment after it stay), or a url line is added under
// its header. Every other table of the entry's own path is a copy an older edit left and goes;
// sub-tables and the pairs the user added stay.
std::vector<TextChange> update_entry(std::string_view text, const std::vector<TomlStatement>& statements,
                                     std::uint16_t port, const std::string& line_break) {
  std::vector<TextChange> changes;
  bool first_found = false, in_first = false, in_copy = false, url_done = false;
  for (const auto& statement : statements) {
    if (is_header(statement)) {
      const bool entry = is_entry_table(statement);
      in_copy = entry && first_found;
      in_first = entry && !first_found;
      if (in_copy) changes.push_back({.begin = statement.begin, .end = statement.end, .replacement = ""});
      if (in_first) {
        first_found = true;
        const bool line_ended = statement.end > statement.begin && text[statement.end - 1] == '\n';
        // The url line is added now and taken back if the table turns out to hold one.
        changes.push_back(
            {statement.end, statement.end, (line_ended ? "" : line_break) + "url = " + quoted_url(port) + line_break});
      }
      continue;
    }
    if (statement.kind != TomlStatement::Kind::KeyValue) continue;
    if (in_copy) {
      changes.push_back({.begin = statement.begin, .end = statement.end, .replacement = ""});
    } else if (in_first && !url_done && statement.path == std::vector<std::string>{"url"}) {
      url_done = true;
      std::erase_if(changes, [](const TextChange& change) { return change.begin == change.end; });
      changes.push_back({.begin = statement.value_begin, .end = statement.value_end, .replacement = quoted_url(port)});
    }
  }
  std::ranges::sort(changes, {}, &TextChange::begin);
  return changes;
}

// Takes out every table of the entry and its sub-tables: their headers, their pairs and the blank
// lines between them. Comments stay where they stand. A table at the end of the file takes the
// empty lines before it along, which only parted it from what came before.
std::vector<TextChange> remove_entry(std::string_view text, const std::vector<TomlStatement>& statements) {
  std::vector<TextChange> changes;
  bool in_entry = false;
  // Where the entry's last run of tables begins, while nothing of the user's stands after it.
  std::optional<std::size_t> final_run;
  for (std::size_t i = 0; i < statements.size(); ++i) {
    const TomlStatement& statement = statements[i];
    if (is_header(statement)) {
      const bool entry = opens_entry_table(statement);
      if (entry && !in_entry) final_run = i;
      if (!entry) final_run.reset();
      in_entry = entry;
    }
    if (!in_entry) continue;
    if (statement.kind == TomlStatement::Kind::Comment) final_run.reset();
    else changes.push_back({.begin = statement.begin, .end = statement.end, .replacement = ""});
  }
  if (!final_run) return changes;
  std::vector<TextChange> before;
  for (std::size_t i = *final_run; i-- > 0;) {
    const std::string_view line = text.substr(statements[i].begin, statements[i].end - statements[i].begin);
    if (line != "\n" && line != "\r\n") break;
    before.push_back({.begin = statements[i].begin, .end = statements[i].end, .replacement = ""});
  }
  changes.insert(changes.begin(), before.rbegin(), before.rend());
  std::ranges::sort(changes, {}, &TextChange::begin);
  return changes;
}

// A new table goes at the end, parted from what comes before by one empty line (an empty file
// starts with it), without doubling an empty line the file already ends with.
std::string with_table_appended(std::string text, std::uint16_t port, const std::string& line_break) {
  if (!text.empty() && !text.ends_with('\n')) text += line_break;
  const bool ends_empty_line = text == "\n" || text == "\r\n" || text.ends_with("\n\n") || text.ends_with("\n\r\n");
  if (!ends_empty_line) text += line_break;
  return text + "[mcp_servers.marplune]" + line_break + "url = " + quoted_url(port) + line_break;
}

}  // namespace

std::string codex_mcp_url(std::uint16_t port) { return "http://localhost:" + std::to_string(port) + "/mcp"; }

std::expected<std::string, std::string> set_codex_table(std::string_view text, std::optional<std::uint16_t> port) {
  if (!is_valid_utf8(text)) return std::unexpected(std::string("it holds bytes that are not UTF-8"));
  const auto statements = scan_toml_statements(text);
  if (!statements) {
    return std::unexpected("it is not valid TOML (line " + std::to_string(statements.error().line) +
                           "), so Codex cannot read it either");
  }
  const auto before = parse_toml(text);

  const std::string line_break = line_break_of(text);
  const bool present = std::ranges::any_of(*statements, is_entry_table);
  std::string result =
      port && present ? apply_changes(text, update_entry(text, *statements, *port, line_break))
      : port          ? with_table_appended(apply_changes(text, remove_entry(text, *statements)), *port, line_break)
                      : apply_changes(text, remove_entry(text, *statements));

  // The result must be what Codex will read: valid, and the entry exactly as meant.
  const auto after = parse_toml(result);
  if (!after) {
    if (!before)
      return std::unexpected("it is not valid TOML (" + before.error() + "), so Codex cannot read it either");
    return std::unexpected(unsafe_entry(*before));
  }
  const toml::node* entry = entry_node(*after);
  const bool as_meant = port ? entry != nullptr && entry->is_table() && codex_entry_url(result) == codex_mcp_url(*port)
                             : entry == nullptr;
  if (!as_meant) return std::unexpected(unsafe_entry(*after));
  return result;
}

bool has_codex_entry(std::string_view text) {
  if (const auto document = parse_toml(text)) return entry_node(*document) != nullptr;
  const auto statements = scan_toml_statements(text);
  return statements && std::ranges::any_of(*statements, opens_entry_table);
}

std::optional<std::string> codex_entry_url(std::string_view text) {
  const auto document = parse_toml(text);
  if (!document) return std::nullopt;
  return (*document)[kCodexServersKey][kCodexServerKey]["url"].value<std::string>();
}

}  // namespace marplune::commands
