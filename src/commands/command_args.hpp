// Named arguments of one command call, taken out of the call's JSON object by name and type. A
// failure is the framework's argument-error text, which reaches the page as it stands:
//   invalid args `beeId` for command `spawn_bee`: command spawn_bee missing required key beeId
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "common/json.hpp"

namespace marplune::commands {

// A reply is compact JSON text on success and the plain rejection text on failure.
using CommandReply = std::expected<std::string, std::string>;

class CommandArgs {
 public:
  // `arguments` is the call's JSON object; a call with a raw byte payload passes nullopt.
  // `declared` are the keys the command's table entry names: a handler that reads another key is
  // out of step with its declaration, and the read fails as if the key were missing.
  CommandArgs(std::string command, std::optional<Json> arguments, std::vector<std::string> declared)
      : command_(std::move(command)), arguments_(std::move(arguments)), declared_(std::move(declared)) {}

  const std::string& command() const { return command_; }

  std::expected<std::string, std::string> text(const std::string& key) const;
  // A string, or nullopt when the key is missing or null: for a key that callers may leave out.
  std::expected<std::optional<std::string>, std::string> optional_text(const std::string& key) const;
  std::expected<bool, std::string> boolean(const std::string& key) const;
  std::expected<std::uint16_t, std::string> u16(const std::string& key) const;
  std::expected<std::uint32_t, std::string> u32(const std::string& key) const;
  // A JSON array of integers 0 to 255, or the byte list the page bridge read from Base64.
  std::expected<std::vector<std::uint8_t>, std::string> bytes(const std::string& key) const;
  // The raw member, for readers of their own (a BeeConfig, a channel reference).
  std::expected<const Json*, std::string> value(const std::string& key) const;

  // "invalid args `key` for command `name`: detail"
  std::string argument_error(const std::string& key, const std::string& detail) const;

 private:
  // A non-negative integer of at most `max`, or the error that names `type_name`.
  std::expected<std::uint64_t, std::string> bounded(const std::string& key, std::uint64_t max,
                                                    const char* type_name) const;

  std::string command_;
  std::optional<Json> arguments_;
  std::vector<std::string> declared_;
};

}  // namespace marplune::commands
