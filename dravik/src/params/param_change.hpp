#pragma once
// One parameter change as the editor applies it: the parameter and its new normalised value; and
// the gesture message a parameter-bound widget publishes instead of writing its parameter.
#include <cstdint>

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

}  // namespace dravik
