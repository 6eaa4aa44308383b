// A bee's output read by the filter that picks out the requests a program waits for, in pieces
// whose sizes the input's first byte chooses: whatever the pieces, what is kept begins with a
// whole escape sequence (a request or a title) or with the one BEL of a chunk that rang.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "desktop/terminal_queries.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = data[0] % 64 + 1;
  const std::span<const std::uint8_t> output(data + 1, size - 1);
  marplune::desktop::TerminalQueryFilter filter;
  std::vector<std::uint8_t> queries;
  for (std::size_t at = 0; at < output.size(); at += piece) {
    filter.take(output.subspan(at, std::min(piece, output.size() - at)), queries);
  }
  if (!queries.empty() && queries.front() != 0x1b && queries.front() != 0x07) std::abort();
  return 0;
}
