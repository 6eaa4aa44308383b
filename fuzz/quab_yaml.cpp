// The text of a project file, read into its typed configuration.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "project/quab_yaml.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  marplune::project::parse_quab_yaml(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
