#pragma once
// One parameter change as the editor applies it: the parameter and its new normalised value.
#include "host/param.hpp"

namespace dravik {

struct ParamChange {
  host::ParamHandle handle;
  float normalized = 0.0f;  // 0..1
};

}  // namespace dravik
