#include "dravik/src/effects/delay_line.hpp"

#include <algorithm>

#include "dravik/src/check.hpp"

namespace dravik {

DelayLine::DelayLine() : buf_(2, 0.0f) {}

DelayLine::DelayLine(std::size_t n) : buf_(n, 0.0f) {
  TOLVAR_CHECK(n >= 2, "a delay line needs at least 2 samples");
}

void DelayLine::clear() {
  std::fill(buf_.begin(), buf_.end(), 0.0f);
  pos_ = 0;
}

}  // namespace dravik
