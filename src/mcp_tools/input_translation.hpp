// The text that `write_input` sends to a bee's terminal: the agent writes Enter as "\n", "\r" or a
// real line feed and a tab as "\t"; the terminal wants carriage returns and tab bytes.
#pragma once

#include <string>
#include <string_view>

namespace marplune::mcp_tools {

// In order, each over the result of the one before: the two characters "\n" and then "\r" become
// CR, every LF becomes CR, "\t" becomes a tab. Nothing is added at the end.
std::string translate_terminal_input(std::string_view text);

}  // namespace marplune::mcp_tools
