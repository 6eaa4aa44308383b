// Makes a test program the child subreaper of what its children leave, as the program itself is,
// with the reaper of adopted processes running until the test program ends: once the attribute is
// set it stays, and an orphan adopted with no reaper running would linger as a zombie.
#pragma once

#include <gtest/gtest.h>

#include "platform/adopted_reaper.hpp"

namespace marplune::testing {

inline void become_subreaper() {
  static const auto reaper = platform::AdoptedReaper::start();
  ASSERT_TRUE(reaper) << reaper.error().text();
}

}  // namespace marplune::testing
