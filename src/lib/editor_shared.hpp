#pragma once
// The shared objects the plug-in hands its editor. Each handle is one more reference to the object
// the engine writes; the editor object keeps the record and lends it to an open window.
#include <atomic>
#include <memory>

#include "dravik/src/held_notes.hpp"
#include "dravik/src/level_meters.hpp"
#include "dravik/src/osc_buffer.hpp"
#include "dravik/src/shared_floats.hpp"
#include "src/params/params.hpp"

namespace tolvar {

struct EditorShared {
  std::shared_ptr<TolvarParams> params;
  std::shared_ptr<dravik::HeldNotes> held_notes;
  std::shared_ptr<dravik::OscBuffer> osc_buffer;
  std::shared_ptr<dravik::SharedFloats> mode_levels;        // 64, per mode
  std::shared_ptr<dravik::LevelMeters> level_meters;
  std::shared_ptr<dravik::SharedFloats> mod_source_values;  // 13, ModSource order
  std::shared_ptr<dravik::SharedFloats> mod_offsets;        // 64, by ModDestination
};

// The editor's reset request after it applied a preset; the next block takes it with one swap.
inline void request_reset(TolvarParams& params) { params.reset_requested.store(true, std::memory_order_release); }

}  // namespace tolvar
