#pragma once
// Two small live displays fed by what the engine writes after every block.
//
//   voice_strip(values, row, sources)  one chip per modulation source, appended to the row: a bar
//                                      in the source's colour filled by |value| (at most 1) and the
//                                      source's badge, with its name as a tooltip; a chip is the
//                                      handle of the routing interface (press, hover, grab cursor)
//   clip_chip(peak, threshold)         the level dot over "Clip": dark grey, warming to amber as
//                                      the peak nears the threshold, red with a halo at or above it
//
// Test names: "source_chip_<s>" (the chip box of source s), "source_bar_<s>" (its bar).
#include <cstdint>
#include <span>

#include "dravik/src/shared_floats.hpp"
#include "ostrel/src/modulation/routing.hpp"
#include "src/editor/messages.hpp"
#include "ui/ui.hpp"

namespace tolvar {

// The row with a chip for each source of the list (0..12), in list order. Without values every bar
// is full; a source past the copied cells reads 0.
ui::Row<ostrel::ModulationMessage> voice_strip(const dravik::SharedFloats* values,
                                               ui::Row<ostrel::ModulationMessage> row,
                                               std::span<const uint8_t> sources);

inline constexpr float kClipChipWidth = 44;

// The meter chip (44 wide) over the caption "Clip", 44 wide; publishes nothing.
ui::Element<GuiMessage> clip_chip(float peak, float threshold);

// The peaks at which the clip chips turn red: the voice sum before the effects, and the output.
inline constexpr float kVoiceClipThreshold = 4.0f;
inline constexpr float kOutputClipThreshold = 1.0f;

}  // namespace tolvar
