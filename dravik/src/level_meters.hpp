#pragma once
// The two peak meters behind the editor's clip indicators: the voice sum before the effects and
// the final output. The engine writes them, the editor reads them, each cell on its own.
#include <atomic>

namespace dravik {

struct LevelMeters {
  std::atomic<float> pre_fx_peak{0.0f};
  std::atomic<float> output_peak{0.0f};
};

inline void clear_level(std::atomic<float>& cell) noexcept { cell.store(0.0f, std::memory_order_relaxed); }

}  // namespace dravik
