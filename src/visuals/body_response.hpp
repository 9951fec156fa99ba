#pragma once
// The body filter's response as the modes plot draws it under the modes: 161 points of
// (frequency ratio, magnitude 0..1) from the played pitch up to the plot's top ratio, computed by
// the engine's own body_response_point, so the curve sits where the body filter resonates.
#include <optional>
#include <vector>

#include "src/engine/previews.hpp"

namespace tolvar {

class TolvarParams;

using BodyPoint = BodyCurvePoint;  // (ratio, magnitude 0..1)

inline constexpr std::size_t kBodyCurvePoints = 161;

// Log-spaced from ratio 1 to max(top_ratio, 1); none when the body is Off (or out of range).
std::optional<std::vector<BodyPoint>> body_response_curve(const TolvarParams& params, float pitch, float top_ratio);

}  // namespace tolvar
