#include "app/run.hpp"

namespace marplune::app {

int run(int, char**) { return 0; }

}  // namespace marplune::app
