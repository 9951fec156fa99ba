#pragma once
// Whether a frame tick has anything new to show. The engine sets the refresh flag after every
// block, sounding or not, and the host layer after every parameter change; a rebuild of the view
// redraws the whole window. So the editor looks at what its views read from outside (parameter
// values, held notes, mode levels, meters, source values and offsets, the oscilloscope window,
// the rotor phases) and asks for a rebuild only when that changed: a silent, untouched editor
// draws nothing.
#include <cstdint>
#include <vector>

#include "host/param.hpp"
#include "src/lib/editor_shared.hpp"

namespace tolvar {

class RefreshWatch {
 public:
  explicit RefreshWatch(const EditorShared& shared);

  // A digest of everything watched, as it is now.
  uint64_t digest() const;
  // True when the digest differs from the one of the last call (the first call: true).
  bool changed();

 private:
  EditorShared shared_;
  std::vector<const host::ParamBase*> params_;
  uint64_t last_ = 0;
  bool seen_ = false;
};

}  // namespace tolvar
