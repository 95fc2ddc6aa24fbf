// Count texts of a nodediff -> NumericValue -> RoundDown / ToWhole. NumericValue never raises and
// gives a finite value; ToWhole agrees with rounding to nearest-even, or raises 6 outside 16 bits.
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/run_error.h"
#include "fuzz_input.h"
#include "nodelist/diff_numbers.h"

using zelta::fuzz::Check;

namespace {

void CheckToWhole(long double value) {
  long double nearest = std::nearbyintl(value);
  bool fits = nearest >= -32768.0L && nearest <= 32767.0L;
  try {
    int16_t whole = zelta::ToWhole(value);
    Check(fits && whole == nearest);
  } catch (const zelta::RunError& error) {
    Check(!fits && error.code() == zelta::kOverflow);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::fesetround(FE_TONEAREST);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  long double value = zelta::NumericValue(text);
  Check(std::isfinite(value));
  long double down = zelta::RoundDown(value);
  Check(down == std::floor(value));
  CheckToWhole(value);
  CheckToWhole(down);
  return 0;
}
