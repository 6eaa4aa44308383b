#include "token_watcher/session_log_rules.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "common/json.hpp"
#include "token_watcher/log_json.hpp"

namespace marplune::token_watcher {
namespace {

bool is_ascii_alphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string claude_project_folder_name(std::string_view working_dir) {
  std::string name(working_dir);
  std::ranges::replace(name, '/', '-');
  return name;
}

std::string claude_sanitized_folder_name(std::string_view working_dir) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(working_dir.data());
  const auto length = static_cast<std::int32_t>(working_dir.size());
  std::string name;
  std::int32_t at = 0;
  while (at < length) {
    const char first = working_dir[static_cast<std::size_t>(at)];
    UChar32 code_point;
    U8_NEXT(bytes, at, length, code_point);
    // One "-" per character, however many bytes it takes (or per invalid sequence).
    name += is_ascii_alphanumeric(first) ? first : '-';
  }
  return name;
}

bool is_single_folder_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

bool has_jsonl_extension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "jsonl";
}

std::optional<std::string> newest_jsonl_entry(const std::vector<FolderEntry>& entries) {
  const FolderEntry* newest = nullptr;
  for (const auto& entry : entries) {
    if (has_jsonl_extension(entry.name) && (newest == nullptr || entry.created >= newest->created)) newest = &entry;
  }
  if (newest == nullptr) return std::nullopt;
  return newest->name;
}

std::vector<std::string> folder_names_descending(const std::vector<FolderEntry>& entries) {
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    if (entry.is_folder) names.push_back(entry.name);
  }
  // std::string compares bytes as unsigned values, so this is UTF-8 byte order.
  std::ranges::stable_sort(names, std::greater{});
  return names;
}

std::vector<std::string> jsonl_names_newest_first(const std::vector<FolderEntry>& entries) {
  std::vector<const FolderEntry*> sessions;
  for (const auto& entry : entries) {
    if (has_jsonl_extension(entry.name)) sessions.push_back(&entry);
  }
  std::ranges::stable_sort(sessions, std::greater{}, [](const FolderEntry* entry) { return entry->created; });
  std::vector<std::string> names;
  names.reserve(sessions.size());
  for (const auto* entry : sessions) names.push_back(entry->name);
  return names;
}

bool is_codex_session_header_for(std::string_view line, std::string_view working_dir) {
  const auto document = parse_log_line(line);
  if (!document) return false;
  const Json* type = find_path(*document, {"type"});
  const Json* cwd = find_path(*document, {"payload", "cwd"});
  return type != nullptr && type->is_string() && type->get_ref<const std::string&>() == "session_meta" &&
         cwd != nullptr && cwd->is_string() && cwd->get_ref<const std::string&>() == working_dir;
}

}  // namespace marplune::token_watcher
