/*
 * Puts one block's events in time order within the caller's two buffers, so rendering can walk
 * them once from front to back.
 */
#include "core/block_splitter.hpp"

#include <algorithm>
#include <cstddef>

namespace host {

void order_block_events(std::span<HostEvent> events, std::span<HostEvent> scratch,
                        uint32_t block_samples) noexcept {
  const uint32_t last = block_samples == 0 ? 0 : block_samples - 1;
  bool sorted = true;
  for (size_t i = 0; i < events.size(); ++i) {
    events[i].offset = std::min(events[i].offset, last);
    if (i > 0 && events[i].offset < events[i - 1].offset) sorted = false;
  }
  if (sorted) return;  // hosts nearly always deliver events in time order

  // Bottom-up merge sort: stable, O(n log n), no allocation.
  const size_t n = events.size();
  HostEvent* src = events.data();
  HostEvent* dst = scratch.data();
  // Offsets 5, 3, 4, 1 become 3, 5, 1, 4 at width 1 and 1, 3, 4, 5 at width 2.
  for (size_t width = 1; width < n; width *= 2) {
    for (size_t lo = 0; lo < n; lo += 2 * width) {
      const size_t mid = std::min(lo + width, n);
      const size_t hi = std::min(lo + 2 * width, n);
      size_t a = lo, b = mid, k = lo;
      while (a < mid && b < hi) dst[k++] = (src[b].offset < src[a].offset) ? src[b++] : src[a++];
      while (a < mid) dst[k++] = src[a++];
      while (b < hi) dst[k++] = src[b++];
    }
    std::swap(src, dst);
  }
  // Each pass swaps the buffers, so an odd number of passes leaves the result in scratch: two
  // events take one pass, three take two.
  if (src != events.data()) std::copy(src, src + n, events.data());
}

}  // namespace host
