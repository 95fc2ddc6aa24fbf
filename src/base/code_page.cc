#include "base/code_page.h"

#include <array>

namespace zelta {

namespace {

// Code page 437 from 0x00 to 0xFF; 0x00 is drawn as a blank, 0xFF is the no-break space.
constexpr std::string_view kCp437 =
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~⌂"
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»"
    "░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    "αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";

// The length of the UTF-8 sequence that `lead` begins; 0 for a byte that begins none.
size_t Utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
}

std::array<std::string_view, 256> SplitGlyphs() {
  std::array<std::string_view, 256> glyphs{};
  size_t at = 0;
  for (auto& glyph : glyphs) {
    size_t length = Utf8Length(static_cast<unsigned char>(kCp437[at]));
    glyph = kCp437.substr(at, length);
    at += length;
  }
  return glyphs;
}

constexpr unsigned char kDelete = 0x7F;
constexpr char32_t kFirstAfterC1 = 0xA0;

// The length of the well-formed UTF-8 sequence at the start of `bytes` and its code point; 0 when
// none starts there (a stray continuation byte, an overlong form, a surrogate, a cut sequence).
size_t Utf8Sequence(std::string_view bytes, char32_t& code_point) {
  auto lead = static_cast<unsigned char>(bytes[0]);
  size_t length = Utf8Length(lead);
  if (length < 2 || lead > 0xF4 || bytes.size() < length) return 0;
  code_point = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return 0;
    code_point = (code_point << 6) | (next & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
  if (code_point < kSmallest[length] || code_point > 0x10FFFF || surrogate) return 0;
  return length;
}

}  // namespace

std::string_view Cp437Glyph(unsigned char byte) {
  static const std::array<std::string_view, 256> glyphs = SplitGlyphs();
  return glyphs[byte];
}

std::string WithVisibleControls(std::string_view bytes) {
  std::string shown;
  while (!bytes.empty()) {
    auto byte = static_cast<unsigned char>(bytes[0]);
    size_t length = 1;
    bool visible = byte >= 0x20 && byte != kDelete;
    if (byte >= 0x80) {
      char32_t code_point = 0;
      length = Utf8Sequence(bytes, code_point);
      visible = length > 0 && code_point >= kFirstAfterC1;
      if (length == 0) length = 1;
    }
    if (visible) {
      shown.append(bytes.substr(0, length));
    } else {
      for (size_t i = 0; i < length; ++i) {
        shown.append(Cp437Glyph(static_cast<unsigned char>(bytes[i])));
      }
    }
    bytes.remove_prefix(length);
  }
  return shown;
}

}  // namespace zelta
