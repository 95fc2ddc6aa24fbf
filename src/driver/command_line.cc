#include "driver/command_line.h"

namespace zelta {

Text CommandTail(int argc, const char* const* argv) {
  Text tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  size_t first = tail.find_first_not_of(' ');
  tail.erase(0, first == Text::npos ? tail.size() : first);
  return tail.substr(0, kMaxCommandTail);
}

}  // namespace zelta
