#include "settings/config_file.h"

namespace zelta {

bool ScanDirective(Channels& channels, std::string_view directive) {
  while (!channels.AtEnd(kConfigChannel)) {
    if (UpperCase(channels.ReadLine(kConfigChannel)) == directive) return true;
  }
  return false;
}

}  // namespace zelta
