/*
 * Turns plain strings and folder listings into answers about session logs, touching no file and
 * keeping no state, so calls may come in any order. A command goes through command_words, then to
 * the scan for its agent kind, which skips to the words after the tool's name and looks for a
 * session. Folder names are built from the working dir, with the hash added only when the name is
 * too long. The listing helpers filter and order entries, and the header check decides from one
 * line whether a Codex session belongs to a working dir.
 */
#include "token_watcher/session_log_rules.hpp"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <utility>

#include "common/json.hpp"
#include "token_watcher/log_json.hpp"

namespace marplune::token_watcher {
namespace {

// Hashed in place of each invalid UTF-8 sequence. It is one UTF-16 unit, matching the single "-"
// such a sequence gets in the folder name.
constexpr UChar32 kReplacementCharacter = 0xFFFD;

// Spelled out as ranges because std::isalnum depends on the locale and is undefined for negative
// char values.
bool is_ascii_alphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// A lone "-" is not an option, so the scans below take it as a value or a prompt.
bool is_option(std::string_view word) { return word.starts_with('-') && word.size() > 1; }

// The word's value when it is `option` followed by "=" and the value.
std::optional<std::string> attached_value(std::string_view word, std::string_view option) {
  // The "=" must follow directly, so "--resume-x=1" is no match for "--resume". "--resume="
  // matches with an empty value.
  if (!word.starts_with(option) || word.size() <= option.size() || word[option.size()] != '=') return std::nullopt;
  return std::string(word.substr(option.size() + 1));
}

// Where the program's own words begin: after the first word that names the tool.
std::size_t words_after_program(const std::vector<std::string>& words, std::string_view program) {
  // The name may sit anywhere in a word, so a full path or a leading variable assignment is passed
  // over: "A=1 /opt/Claude -r x" gives 2, the index of "-r". With no such word the result is the
  // word count, and the callers' loops never run.
  for (std::size_t at = 0; at < words.size(); ++at) {
    std::string lowered = words[at];
    std::ranges::transform(lowered, lowered.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lowered.find(program) != std::string::npos) return at + 1;
  }
  return words.size();
}

// Scans to the end even after a match, since a later "--fork-session" still cancels the name. When
// several options name a session, the last one wins.
std::optional<std::string> claude_named_session(const std::vector<std::string>& words) {
  static constexpr std::string_view kNamingOptions[] = {"--resume", "-r", "--session-id"};
  std::optional<std::string> named;
  for (std::size_t at = words_after_program(words, "claude"); at < words.size(); ++at) {
    const std::string_view word = words[at];
    // The resumed history starts a session of a new id, in a file of its own.
    if (word == "--fork-session") return std::nullopt;
    for (const std::string_view option : kNamingOptions) {
      if (auto value = attached_value(word, option)) {
        // An option followed by another option, or by nothing, names no session: in "claude -r
        // --session-id abc" the "-r" is passed over and "abc" is the result.
        named = std::move(value);
      } else if (word == option && at + 1 < words.size() && !is_option(words[at + 1])) {
        named = words[++at];
        break;
      }
    }
  }
  // An empty value, from "--resume=" or a quoted empty word, counts as no name.
  if (named && named->empty()) return std::nullopt;
  return named;
}

// Walks the words as a small state machine: options are skipped, "exec" is accepted once, "resume"
// arms the search, and the next plain word is the session. For "codex -m x exec resume abc", "x"
// is skipped as the value of "-m" and "abc" is returned.
std::optional<std::string> codex_named_session(const std::vector<std::string>& words) {
  // Options of Codex and of "exec" that take the next word as their value.
  static constexpr std::string_view kValueOptions[] = {"-m",
                                                       "--model",
                                                       "-c",
                                                       "--config",
                                                       "-p",
                                                       "--profile",
                                                       "-s",
                                                       "--sandbox",
                                                       "-a",
                                                       "--ask-for-approval",
                                                       "-C",
                                                       "--cd",
                                                       "-i",
                                                       "--image",
                                                       "--color",
                                                       "--output-schema",
                                                       "-o",
                                                       "--output-last-message",
                                                       "--enable",
                                                       "--disable",
                                                       "--local-provider",
                                                       "--add-dir"};
  // Compares whole words, so "--model=x" is not found here and the word after it is not swallowed.
  const auto takes_value = [](std::string_view word) {
    return std::ranges::find(kValueOptions, word) != std::end(kValueOptions);
  };
  bool resuming = false;
  bool exec_seen = false;
  for (std::size_t at = words_after_program(words, "codex"); at < words.size(); ++at) {
    const std::string_view word = words[at];
    if (word == "--last") return std::nullopt;
    if (is_option(word)) {
      // Without this skip the option's value would be read as a prompt and end the scan, or be
      // returned as the session after "resume".
      if (takes_value(word)) ++at;
      continue;
    }
    if (resuming) return std::string(word);
    if (word == "exec" && !exec_seen) {
      exec_seen = true;
    } else if (word == "resume") {
      resuming = true;
    } else {
      return std::nullopt;  // a prompt or another command
    }
  }
  return std::nullopt;
}

}  // namespace

// Keeps characters that claude_sanitized_folder_name replaces: "/home/a_b" becomes "-home-a_b"
// here and "-home-a-b" there.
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
  // Unsigned arithmetic makes the wrapping well defined; signed overflow would not be. For "ab"
  // the hash is 97 * 31 + 98 = 3105, written "2e9" in base 36.
  const auto mix = [&hash](std::uint32_t unit) { hash = hash * 31u + unit; };
  std::int32_t at = 0;
  while (at < length) {
    UChar32 code_point;
    U8_NEXT(bytes, at, length, code_point);
    if (code_point < 0) code_point = kReplacementCharacter;
    // A character beyond U+FFFF is mixed in as its two surrogates, since the hash runs over UTF-16
    // units and not over code points.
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
  // The body runs once even for zero, so an empty path gives "0" and not an empty text. Digits
  // come out lowest first, hence the insertion at the front.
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
    // Taken before U8_NEXT moves the index past the character. The first byte is enough for the
    // test, as a multi-byte sequence never starts with an ASCII byte.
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
  // The name is pure ASCII by now, so bytes and characters agree and the cut cannot split one.
  // Exactly 200 characters stay uncut. The hash takes the original path, so cut names can differ
  // even where their replaced characters look alike.
  if (name.size() > kClaudeFolderNameLimit) {
    name.resize(kClaudeFolderNameLimit);
    name += '-';
    name += claude_path_hash(working_dir);
  }
  return name;
}

// A "/" or ".." would lead out of the folder once joined to its path, and a NUL would end the name
// early in a system call.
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
    // The ">=" lets a later entry win a tie, whereas jsonl_names_newest_first puts the earlier one
    // first.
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
  // Only pointers move in the sort, so `entries` must stay unchanged until the names are copied
  // out below.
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
  // A source that is plain text, or absent, does not rule the session out; only an object with
  // that member does.
  const bool subagent_thread = source != nullptr && source->is_object() && source->contains("subagent");
  // Each null and is_string test must precede its get_ref, which requires a string.
  return type != nullptr && type->is_string() && type->get_ref<const std::string&>() == "session_meta" &&
         cwd != nullptr && cwd->is_string() && cwd->get_ref<const std::string&>() == working_dir && !subagent_thread;
}

std::vector<std::string> command_words(std::string_view command) {
  std::vector<std::string> words;
  std::string word;
  // Tells an empty quoted word from no word at all: "a '' b" gives three words, the middle one
  // empty, while repeated blanks give none.
  bool in_word = false;
  for (std::size_t at = 0; at < command.size(); ++at) {
    const char c = command[at];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(std::exchange(word, {}));
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\\' && at + 1 < command.size()) {
      word += command[++at];
    } else if (c == '\'') {
      // Nothing is escaped inside single quotes, and an unclosed quote runs to the end of the
      // command. The index is left on the closing quote for the outer loop to step over, so 'ab'c
      // joins into "abc".
      const std::size_t end = command.find('\'', at + 1);
      const std::size_t stop = end == std::string_view::npos ? command.size() : end;
      word.append(command.substr(at + 1, stop - at - 1));
      at = stop;
    } else if (c == '"') {
      for (++at; at < command.size() && command[at] != '"'; ++at) {
        // Before other characters the backslash stays in the word, so "a\n" in double quotes keeps
        // both the backslash and the "n".
        if (command[at] == '\\' && at + 1 < command.size() &&
            std::string_view("\"\\$`").find(command[at + 1]) != std::string_view::npos) {
          ++at;
        }
        word += command[at];
      }
    } else {
      word += c;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::optional<std::string> session_named_by_command(AgentKind kind, std::string_view command) {
  const auto words = command_words(command);
  switch (kind) {
    case AgentKind::Claude: return claude_named_session(words);
    case AgentKind::Codex: return codex_named_session(words);
    case AgentKind::Gemini: return std::nullopt;
  }
  // Reached only by a value outside the enumerators.
  return std::nullopt;
}

}  // namespace marplune::token_watcher
