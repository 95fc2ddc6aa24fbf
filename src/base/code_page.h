// The screen's code page: each of its 256 bytes is drawn as a glyph of code page 437, so that
// bytes from files anyone can send never reach a terminal as controls.
#pragma once

#include <string>
#include <string_view>

namespace zelta {

// The glyph of `byte` in UTF-8; 0x00 is drawn as a blank, 0xFF is the no-break space.
std::string_view Cp437Glyph(unsigned char byte);

// `bytes` (a file name, say) made safe for a terminal that reads UTF-8: control bytes and bytes
// that are no UTF-8 are shown by their glyph, as the screen shows them, and the rest of the
// UTF-8 text stays as it is. The controls are C0, DEL and, written in UTF-8, C1.
std::string WithVisibleControls(std::string_view bytes);

}  // namespace zelta
