#include "token_watcher/session_log_rules.hpp"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "common/json.hpp"
#include "token_watcher/log_json.hpp"

namespace marplune::token_watcher {
namespace {

constexpr UChar32 kReplacementCharacter = 0xFFFD;

bool is_ascii_alphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string claude_project_folder_name(std::string_view working_dir) {
  std::string name(working_dir);
  std::ranges::replace(name, '/', '-');
  return name;
}

std::string claude_path_hash(std::string_view working_dir) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(working_dir.data());
  const auto length = static_cast<std::int32_t>(working_dir.size());
  // The 32-bit string hash h = 31 * h + unit over the UTF-16 code units, wrapping.
  std::uint32_t hash = 0;
  const auto mix = [&hash](std::uint32_t unit) { hash = hash * 31u + unit; };
  std::int32_t at = 0;
  while (at < length) {
    UChar32 code_point;
    U8_NEXT(bytes, at, length, code_point);
    if (code_point < 0) code_point = kReplacementCharacter;
    if (U16_LENGTH(code_point) == 2) {
      mix(U16_LEAD(code_point));
      mix(U16_TRAIL(code_point));
    } else {
      mix(static_cast<std::uint32_t>(code_point));
    }
  }
  // Read as a signed number, then its magnitude: -2^31 has one too.
  const auto signed_hash = static_cast<std::int64_t>(static_cast<std::int32_t>(hash));
  std::uint64_t magnitude = static_cast<std::uint64_t>(signed_hash < 0 ? -signed_hash : signed_hash);
  static constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[magnitude % 36]);
    magnitude /= 36;
  } while (magnitude != 0);
  return text;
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
    if (is_ascii_alphanumeric(first)) {
      name += first;
    } else {
      // One "-" per UTF-16 code unit: two for a character beyond the Basic Multilingual Plane,
      // one for an invalid sequence, read as a replacement character.
      name.append(code_point >= 0 ? U16_LENGTH(code_point) : 1, '-');
    }
  }
  if (name.size() > kClaudeFolderNameLimit) {
    name.resize(kClaudeFolderNameLimit);
    name += '-';
    name += claude_path_hash(working_dir);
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
  // A subagent's thread names the thread that spawned it; it is part of that session, never one of its own.
  const Json* source = find_path(*document, {"payload", "source"});
  const bool subagent_thread = source != nullptr && source->is_object() && source->contains("subagent");
  return type != nullptr && type->is_string() && type->get_ref<const std::string&>() == "session_meta" &&
         cwd != nullptr && cwd->is_string() && cwd->get_ref<const std::string&>() == working_dir && !subagent_thread;
}

}  // namespace marplune::token_watcher
