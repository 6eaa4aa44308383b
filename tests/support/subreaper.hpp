// Makes a test program the child subreaper of what its children leave, as the program itself is,
// with the reaper of adopted processes running until the test program ends.
#pragma once

#include <gtest/gtest.h>

#include "platform/adopted_reaper.hpp"

namespace marplune::testing {

inline void become_subreaper() {
  const auto reaping = platform::reap_adopted_orphans();
  ASSERT_TRUE(reaping) << reaping.error().text();
}

}  // namespace marplune::testing
