// An environment as the bee runtime builds it: variable name to value. Names are kept exactly as
// given; whether two names are the same variable is the shell rules' decision, not the map's.
#pragma once

#include <map>
#include <string>

namespace marplune::pty_bridge {

using Environment = std::map<std::string, std::string>;

}  // namespace marplune::pty_bridge
