/*
 * Samples the body filter's magnitude across the plot by packing the body parameters and the pitch
 * into one context and evaluating it point by point.
 */
#include "src/visuals/body_response.hpp"

#include "src/dsp/body_filter.hpp"
#include "src/params/params.hpp"

namespace tolvar {

std::optional<std::vector<BodyPoint>> body_response_curve(const TolvarParams& params, float pitch, float top_ratio) {
  // Index 0 is Off and becomes -1, which the range check turns away; index 1 selects
  // kBodyResonances[0].
  const int32_t index = params.body.index() - 1;
  if (index < 0 || index >= static_cast<int32_t>(kBodyResonances.size())) return std::nullopt;
  BodyCurveContext ctx;
  ctx.fundamental = pitch;
  ctx.span = top_ratio;
  ctx.resonance = kBodyResonances[static_cast<std::size_t>(index)];
  ctx.body_size = params.body_size.value();
  ctx.body_damp = params.body_damp.value();
  ctx.track = body_track_factor(pitch, params.body_track.value());
  std::vector<BodyPoint> points(kBodyCurvePoints);
  for (uint32_t k = 0; k < points.size(); ++k) points[k] = body_response_point(k, ctx);
  return points;
}

}  // namespace tolvar
