// The text the flood benchmarks have their bees print: exactly the given number of bytes of
// coloured `ls -l` lines, as a terminal floods with them in real use.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace marplune::bench {

inline std::filesystem::path write_flood_file(const std::filesystem::path& path, std::size_t bytes) {
  std::string text;
  for (int line = 0; text.size() < bytes; ++line) {
    text += "\x1b[01;34mdrwxr-xr-x\x1b[0m  2 user user  4096 Dec 16 09:00 \x1b[01;32mentry-" + std::to_string(line) +
            "\x1b[0m\n";
  }
  text.resize(bytes);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace marplune::bench
