#pragma once
// Whether a frame tick has anything new to show. The engine sets the refresh flag after every
// block, sounding or not, and the host layer after every parameter change; a rebuild of the view
// redraws the whole window. So the editor looks at what its views read from outside (parameter
// values, held notes, mode levels, meters, source values and offsets, the oscilloscope window,
// the rotor phases while the rotary's pad shows them) and asks for a rebuild only when that changed: a silent, untouched editor
// draws nothing.
//
// The engine's live values are compared as the views show them, not bit for bit: a note dying
// away keeps every level moving far below anything drawn. Each is counted in steps finer than
// the display can tell apart at the largest UI scale (a level under half a step is nothing):
//   oscilloscope samples  1/1024 of full scale (the scope draws full scale 7.2 px from its centre:
//                         a step is 0.012 of a device pixel at 1.75)
//   mode levels           1/1024 (a dot's opacity moves 0.9 per unit, a step 0.22 of an 8-bit
//                         shade; halos start at 0.01)
//   source values         the source bars' own thousandths (ostrel::amount_bar_share)
//   modulation offsets    1/4096 of a normalised range (a ring's live dot, a modulated display)
//   meters                the clip dot's colour, in 1/1024 per channel
#include <cstdint>
#include <vector>

#include "host/param.hpp"
#include "src/lib/editor_shared.hpp"

namespace tolvar {

class RefreshWatch {
 public:
  explicit RefreshWatch(const EditorShared& shared);

  // A digest of everything watched, as it is shown now. The rotor phases count only while the
  // rotary's pad is on screen: they turn on every block while the rotary is on.
  uint64_t digest(bool rotors_shown) const;
  // True when the digest differs from the one of the last call (the first call: true).
  bool changed(bool rotors_shown);

 private:
  EditorShared shared_;
  std::vector<const host::ParamBase*> params_;
  uint64_t last_ = 0;
  bool seen_ = false;
};

// The count of whole steps nearest to v (v clamped to lo..hi first); every value that is not a
// number gives the same count, one that no finite value gives.
int32_t shown_steps(float v, float step, float lo, float hi);

}  // namespace tolvar
