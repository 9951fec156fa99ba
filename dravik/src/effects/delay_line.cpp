#include "dravik/src/effects/delay_line.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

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

std::size_t DelayLine::newest_zeros(std::size_t k) const {
  const std::size_t n = buf_.size();
  if (k > n) k = n;
  // The newest sample sits just before the write position; walk back over the two runs of the ring.
  std::size_t count = 0;
  std::size_t idx = pos_;
  while (count < k) {
    if (idx == 0) idx = n;
    --idx;
    if ((std::bit_cast<uint32_t>(buf_[idx]) & 0x7fffffffu) != 0) break;
    ++count;
  }
  return count;
}

}  // namespace dravik
