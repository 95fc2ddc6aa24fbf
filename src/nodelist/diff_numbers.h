// The number rules of a nodediff: a count is read from the text after its command letter in
// extended precision, rounded down and held as a 16-bit whole number, and that count makes a line
// a command; the new day number is made whole the same way.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelta {

// The longest beginning of `text` that forms a number, 0 when there is none: leading blanks, tabs
// and line feeds skipped, "&H", "&O"/"&Q", "&B" or "&" for a 16-bit number in base 16, 8 or 2,
// else a signed decimal of at most 18 digits with an optional point and "E"/"D" exponent. Never
// raises.
long double NumericValue(std::string_view text);

// The greatest whole number not greater than `number`.
long double RoundDown(long double number);

// The nearest whole number, an exact half going to the even one; 6 (kOverflow) outside
// -32768..32767.
int16_t ToWhole(long double number);

// The count of a command line: the number in the text after its letter, rounded down.
int16_t CommandCount(std::string_view command_line);

// A command of a nodediff: "A", "C" or "D" in upper case, and a count, read as CommandCount reads
// it, of at least 1. A file is a nodediff when its second line is such a command; a nodelist's
// second line never is. A count beyond 16 bits still makes a command, as the line is written as
// one: the file is taken for the nodediff it was meant to be, and the build ends with 6
// (kOverflow) when it carries that command out. Never raises.
bool IsNodeDiffCommand(std::string_view line);

}  // namespace zelta
