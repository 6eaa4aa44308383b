// Readable failure messages for the git command tests' records.
#pragma once

#include <ostream>

#include "commands/git/git_changes_parsing.hpp"

namespace marplune::commands {

inline void PrintTo(const GitFileChange& change, std::ostream* out) {
  *out << '{' << change.path << ", " << change.status << ", +" << change.insertions << ", -" << change.deletions << '}';
}

}  // namespace marplune::commands
