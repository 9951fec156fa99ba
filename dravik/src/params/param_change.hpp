#pragma once
// One parameter change as the editor applies it: the parameter and its new normalised value; the
// gesture message a parameter-bound widget publishes instead of writing its parameter; and the
// two ways the editor hands them to the host layer. Main thread only.
#include <cstdint>
#include <span>

#include "host/gui_context.hpp"
#include "host/param.hpp"

namespace dravik {

struct ParamChange {
  host::ParamHandle handle;
  float normalized = 0.0f;  // 0..1
};

enum class ParamGesture : uint32_t {
  Begin = 0,
  Set = 1,
  End = 2,
  SetOnce = 3,  // Begin, Set and End from one message
};

struct ParamMessage {
  ParamGesture gesture = ParamGesture::Set;
  float value = 0.0f;  // normalised 0..1; read only by Set and SetOnce
  host::ParamHandle param;
};
static_assert(sizeof(ParamMessage) == 24);

// One message through the host's GUI context; SetOnce is Begin, Set and End.
void apply_param_change(host::GuiContext& context, const ParamMessage& message);
// Every entry in list order, each as its own Begin, Set, End: a list is never applied in part.
void apply_param_changes(host::GuiContext& context, std::span<const ParamChange> changes);

}  // namespace dravik
