// Makes this program the child subreaper of everything it starts: a process whose parent ends is
// handed to the program instead of to init, so a bee's double-forked daemon can still be found
// among the program's children and killed. Each process adopted this way is reaped when it ends.
// The children the program started itself (see own_children.hpp) are never touched here: their
// owners wait for them by pid. Nothing waits on -1.
#pragma once

#include <memory>

#include "common/app_error.hpp"

namespace marplune::platform {

class AdoptedReaper {
 public:
  // Becomes the subreaper and starts the "adopted-reaper" thread. The subreaper attribute stays
  // with the process for good; the thread ends with this object.
  static Result<std::unique_ptr<AdoptedReaper>> start();

  AdoptedReaper(const AdoptedReaper&) = delete;
  AdoptedReaper& operator=(const AdoptedReaper&) = delete;
  ~AdoptedReaper();

  struct State;

 private:
  explicit AdoptedReaper(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

}  // namespace marplune::platform
