#pragma once
// A factory preset as the list of parameter changes that recreates it: 64 sound entries, 78 effect
// entries, 48 modulation-slot entries and the "preset" parameter last. Applied in list order as one
// gesture per entry when a preset loads; rebuilt on every editor tick to tell whether the sound has
// been edited since (dravik::changes_differ).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dravik/src/params/param_change.hpp"
#include "dravik/src/presets/preset.hpp"
#include "src/params/params.hpp"

namespace tolvar {

inline constexpr std::size_t kPresetSoundChangeCount = 64;
inline constexpr std::size_t kPresetChangeCount = 191;

// "Bend Range", the velocity group and the effect pad axes are left out, so they keep their values.
std::vector<dravik::ParamChange> preset_to_changes(TolvarParams& params, const dravik::Preset& record,
                                                   uint8_t index);

}  // namespace tolvar
