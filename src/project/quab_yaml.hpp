// Reads the YAML text of a project file into a QuabConfig. Text fields take any scalar as written;
// booleans take only the plain core-schema spellings; optional texts read the plain null forms as
// none; unknown keys are skipped, known ones may not repeat. Reading the file is the loader's job.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "project/bee_config.hpp"
#include "project/yaml_tree.hpp"

namespace marplune::project {

// Aliases let a short text name the same bee or variable map many times over, and each use is a
// copy in the result, so decoding is metered: every node read costs one unit plus its text's
// bytes. A text without aliases costs less than four units per byte of its own length.
inline constexpr std::size_t kDecodeAllowance = std::size_t{1} << 18;
inline constexpr std::size_t kDecodeUnitsPerInputByte = 4;

// The message names the fault, the dotted path of the value and its line and column, e.g.
// "bees.web.auto_start: invalid type: string \"yes\", expected a boolean at line 4 column 17".
std::expected<QuabConfig, std::string> parse_quab_yaml(std::string_view text);

// The same for a tree already read; `root` null stands for a text without a document.
std::expected<QuabConfig, std::string> decode_quab_config(const YamlNode* root, std::size_t budget_units);

}  // namespace marplune::project
