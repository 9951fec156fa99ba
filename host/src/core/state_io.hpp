#pragma once
// Saved state: one JSON object
//   {"version":"0.1.0",
//    "params":{"<identifier>":{"f32":1.0} | {"i32":2} | {"bool":true} | {"string":"<variant id>"}, ...},
//    "fields":{"<key>":"<JSON text>", ...}}
// holding every parameter's unmodulated plain value (keys in ascending byte order) and the set's
// persisted fields. Both run on the main thread.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/param_registry.hpp"

namespace host {

inline constexpr std::string_view kStateVersion = "0.1.0";
// Larger input is refused unread.
inline constexpr size_t kMaxStateBytes = 16u * 1024u * 1024u;

std::string save_state(const ParamRegistry& registry);

// Saved state comes from outside and may be anything. Input that is not a JSON object of this shape
// (not JSON, truncated, too large, "params" or "fields" of the wrong type) is logged and leaves
// every parameter at its default: the result is false. Otherwise every parameter starts from its
// default and takes its saved value; a single unusable entry (unknown identifier, wrong tag or type,
// unknown variant, non-finite number) is logged and keeps the default, numbers out of range are
// clamped, and the result is true. Values are applied only after the whole input was checked, the
// fields go to params_load_fields, and every smoother ends at rest.
bool load_state(ParamRegistry& registry, std::string_view data);

}  // namespace host
