/*
 * Translates the host layer's parameter flag bits into VST3 ones.
 */
#include "vst3/param_flags.hpp"

#include "host/param.hpp"
#include "vst3/abi.hpp"

namespace host::vst3 {

int32_t parameter_flags(uint32_t host_flags) {
  int32_t out = 0;
  // The chain sets precedence: hidden outranks read-only, and either one rules out automation.
  // Bypass is tested separately and combines with any of them.
  if ((host_flags & kParamFlagHidden) != 0) {
    out |= ParameterInfo::kIsHidden | ParameterInfo::kIsReadOnly;
  } else if ((host_flags & kParamFlagReadOnly) != 0) {
    out |= ParameterInfo::kIsReadOnly;
  } else if ((host_flags & kParamFlagNotAutomatable) == 0) {
    out |= ParameterInfo::kCanAutomate;
  }
  if ((host_flags & kParamFlagBypass) != 0) out |= ParameterInfo::kIsBypass;
  return out;
}

}  // namespace host::vst3
