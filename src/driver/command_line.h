// The command line of a run.
#pragma once

#include "base/text.h"

namespace zelta {

inline constexpr int kMaxCommandTail = 127;

// The arguments joined with single blanks, leading blanks removed, at most 127 characters.
Text CommandTail(int argc, const char* const* argv);

}  // namespace zelta
