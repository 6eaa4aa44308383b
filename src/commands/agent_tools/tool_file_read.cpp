#include "commands/agent_tools/tool_file_read.hpp"

#include "common/json.hpp"
#include "common/owned_file_read.hpp"

namespace marplune::commands {

Result<std::string> read_tool_file(const std::filesystem::path& file, std::uint64_t max_bytes) {
  // Links are followed on purpose: a dotfiles checkout links these files into the home folder.
  auto content = read_owned_utf8_file(file, static_cast<std::size_t>(max_bytes));
  if (!content) return fail(describe_tool_read_error(file, max_bytes, content.error()));
  return content;
}

AppError describe_tool_read_error(const std::filesystem::path& file, std::uint64_t max_bytes, const AppError& error) {
  if (error.kind() != AppError::Kind::InvalidInput) return error;
  // The refusals name the file and say why in the user's terms, as the tool's own errors do.
  const std::string reason = error.detail() == kNotARegularFile ? std::string(kNotARegularFile)
                                                                : "larger than " + std::to_string(max_bytes >> 20) +
                                                                      " MiB, more than any such file should hold";
  return AppError::config("Cannot read " + lossy_utf8(file.string()) + ": " + reason);
}

}  // namespace marplune::commands
