// zelta --check FILE...: checks nodelists without changing anything. Each file gets one line on
// the output: the CRC its first line states against the one its lines give, and, when its line
// ends are not CR LF, whether the CRC holds once they are. A file whose second line is a nodediff
// command is a nodediff: when its first line is the first line of the list before it, it is
// checked to fit, and the list it would make to hold the CRC it states; otherwise its line names
// the list its first line is from, and it fails the check when another list stands before it.
// Only regular files are read: a FIFO or a device gets one line saying it is not one. Control
// bytes in a name are shown as the screen shows them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/file_system.h"

namespace zelta {

// 0 when every check holds, 1 when one does not, and the code of the first file that could not
// be read when one could not (75, kAccessDenied, for one that is no regular file).
int CheckLists(FileSystem& host, const std::vector<std::string>& names, std::ostream& out);

}  // namespace zelta
