// The toolkit's monotonic clock. Tests and the offscreen window replace its source so that
// time-based widgets draw the same every run.
#pragma once
#include <chrono>
#include <functional>

namespace ui {

using Instant = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

namespace clock {
Instant now();
// Replaces the time source for the calling thread (an empty function means the system clock)
// and returns the one it replaced.
std::function<Instant()> set_source(std::function<Instant()> source);
}  // namespace clock

}  // namespace ui
