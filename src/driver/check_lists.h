// zelta --check FILE...: checks nodelists without changing anything. Each file gets one line on
// the output: the CRC its first line states against the one its lines give, and, when its line
// ends are not CR LF, whether the CRC holds once they are. A file whose first line is the first
// line of the list before it is that list's nodediff: it is checked to fit, and the list it would
// make to hold the CRC it states.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace zelta {

// 0 when every check holds, 1 when one does not, and the code of the first file that could not
// be read when one could not.
int CheckLists(FileSystem& host, const std::vector<std::string>& names, std::ostream& out);

}  // namespace zelta
