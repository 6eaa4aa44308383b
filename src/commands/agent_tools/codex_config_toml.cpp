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

// Drops each table of the entry with the lines under it up to the next header, except comment
// lines right above that header, which describe it.
std::string without_entry_tables(std::string_view text, const std::vector<TomlStatement>& statements) {
  std::string result;
  bool skipping = false;
  std::vector<const TomlStatement*> comments_above;
  for (const auto& statement : statements) {
    const std::string_view source = text.substr(statement.begin, statement.end - statement.begin);
    if (opens_entry_table(statement)) {
      skipping = true;
      comments_above.clear();
    } else if (is_header(statement)) {
      for (const TomlStatement* comment : comments_above) {
        result.append(text.substr(comment->begin, comment->end - comment->begin));
      }
      comments_above.clear();
      skipping = false;
      result.append(source);
    } else if (!skipping) {
      result.append(source);
    } else if (statement.kind == TomlStatement::Kind::Comment) {
      comments_above.push_back(&statement);
    } else {
      comments_above.clear();
    }
  }
  return result;
}

// No empty lines at the end, and a last line that ends with a line break; a text of nothing but
// one empty line is empty, so that adding the table twice gives the same file.
void end_with_one_line_break(std::string& text, const std::string& line_break) {
  while (true) {
    if (text.ends_with("\n\r\n")) text.erase(text.size() - 2);
    else if (text.ends_with("\n\n")) text.pop_back();
    else break;
  }
  if (text == "\n" || text == "\r\n") text.clear();
  if (!text.empty() && !text.ends_with('\n')) text += line_break;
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
  std::string result = without_entry_tables(text, *statements);
  end_with_one_line_break(result, line_break);
  if (port) {
    result +=
        line_break + "[mcp_servers.marplune]" + line_break + "url = \"" + codex_mcp_url(*port) + "\"" + line_break;
  }

  // The result must be what Codex will read: valid, and the entry exactly as meant.
  const auto after = parse_toml(result);
  if (!after) {
    if (!before)
      return std::unexpected("it is not valid TOML (" + before.error() + "), so Codex cannot read it either");
    return std::unexpected(unsafe_entry(*before));
  }
  const toml::node* entry = entry_node(*after);
  const bool as_meant = port ? entry != nullptr && entry->is_table() && entry->as_table()->size() == 1 &&
                                   codex_entry_url(result) == codex_mcp_url(*port)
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
