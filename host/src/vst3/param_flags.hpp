#pragma once
// How the host layer's parameter flag bits read to a VST3 host.
#include <cstdint>

namespace host::vst3 {

// Bypass (1) -> kIsBypass; hidden (4) -> kIsHidden and kIsReadOnly, never automatable;
// read-only (8) -> kIsReadOnly, never automatable; not automatable (2) withholds kCanAutomate; a
// parameter with none of 2, 4 and 8 can be automated.
int32_t parameter_flags(uint32_t host_flags);

}  // namespace host::vst3
