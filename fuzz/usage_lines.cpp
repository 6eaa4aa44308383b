// A piece of session log, read by each agent's usage parser in turn: Claude's and Codex's JSON
// lines and Gemini's telemetry text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "token_watcher/claude_usage.hpp"
#include "token_watcher/codex_usage.hpp"
#include "token_watcher/gemini_usage.hpp"

using namespace marplune::token_watcher;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const auto end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  TokenTotals claude;
  ClaudeResponseLedger ledger;
  parse_claude_usage(lines, claude, ledger);
  TokenTotals codex;
  parse_codex_usage(lines, codex);
  TokenTotals gemini;
  parse_gemini_usage(text, gemini);
  return 0;
}
