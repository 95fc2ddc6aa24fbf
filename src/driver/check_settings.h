// zelta --check ZELTA.CFG, --check ZELTA.CTL NODELIST.358: the settings read line by line as the
// run reads them, each line the run would not take as its writer meant giving one finding that
// names the file and the line and says what the run does with it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "files/channels.h"

namespace zelta {

// True when `path` names the configuration file or the selection file, in any letter case.
bool IsConfigFile(const std::string& path);
bool IsSelectionFile(const std::string& path);

// The findings of the configuration file `path`; its include files are looked for beside it, and
// its SHELL commands as they would be run there. With `list`, a BINKD line that names that list or
// its small list among them.
std::vector<std::string> ConfigFindings(Channels& channels, const std::string& path,
                                        const std::optional<std::string>& list = std::nullopt);

// The findings of the selection file `path`; with `list`, the entries that match none of the
// region and host lines of that list and of the include files that the configuration file beside
// `path` names, read after the list's own lines as the pass reads them.
std::vector<std::string> SelectionFindings(Channels& channels, const std::string& path,
                                           const std::optional<std::string>& list);

}  // namespace zelta
