// The stricter reading of ZELTA.CFG that an update asks for: a mistyped directive (a near miss,
// as DirectiveReading judges it) is a mistake the classic run passes over in silence; and
// "DELETE OLD" and "RENAME" would remove the full list the next update starts from.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "files/channels.h"

namespace zelta {

// The lines that say why the configuration file cannot be used for an update, naming the first
// line that stands in the way; none when every line can. `small_list` names the small list in the
// advice on delivering it.
std::optional<std::vector<Text>> RefusedForUpdate(Channels& channels, std::string_view small_list);

}  // namespace zelta
