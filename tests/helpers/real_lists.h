// The real public nodelists lie beside the project, in shared/data/nodelists. A developer's clone
// may be without them: the tests that read them skip and say where they looked. CI sets
// ZELTA_REQUIRE_REAL_LISTS, and there a missing folder fails the test instead, so that a green run
// has always tested the real chains.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zelta::testing {

inline bool RealListsRequired() {
  const char* required = std::getenv("ZELTA_REQUIRE_REAL_LISTS");
  return required != nullptr && *required != '\0';
}

}  // namespace zelta::testing

// Ends the test at once (skipped, or failed under CI) when `where` is not there.
#define NEEDS_REAL_LISTS(where)                                                         \
  do {                                                                                  \
    const std::filesystem::path real_lists_path_{where};                                \
    if (!std::filesystem::exists(real_lists_path_)) {                                   \
      if (::zelta::testing::RealListsRequired())                                        \
        FAIL() << "the real nodelists are required, not found at " << real_lists_path_; \
      GTEST_SKIP() << "needs the real nodelists, not found at " << real_lists_path_;    \
    }                                                                                   \
  } while (false)
