/*
 * Turns widget input into parameter messages appended to the caller's list, without writing a
 * parameter here. A requested position is first taken to the plain value it stands for and
 * compared with the unmodulated one, so a move that changes nothing adds no Set. The Set
 * publishers append a bare change and leave the surrounding Begin and End to the caller, while the
 * resets append their own pair. One-shot choices travel as a single SetOnce.
 */
#include "ostrel/src/gestures.hpp"

#include <cmath>

namespace ostrel {

using dravik::ParamGesture;
using dravik::ParamMessage;

namespace {

// Plain value a position lands on, step included, so that callers compare and publish the same
// value. On a linear 0..10 range with step 1, position 0.52 gives 5.2 and then 5.
float float_target(const host::FloatParam& param, float normalized) {
  float p = host::float_range_unnormalize(param.range(), normalized);
  if (const auto step = param.step_size()) p = host::float_range_snap(param.range(), p, *step);
  return p;
}

}  // namespace

host::ParamHandle int_handle(host::IntParam& param) {
  // The cast relies on kind() being Enum only for objects that really are EnumParam.
  if (param.kind() == host::ParamKind::Enum) return host::ParamHandle(static_cast<host::EnumParam&>(param));
  return host::ParamHandle(param);
}

int32_t sync_variant(int32_t n) { return n >= 1 && n <= 12 ? n : 0; }

void drag_begin(ParamMessages& out, host::ParamHandle param) {
  out.push_back({ParamGesture::Begin, 0.0f, param});
}

void drag_end(ParamMessages& out, host::ParamHandle param) {
  out.push_back({ParamGesture::End, 0.0f, param});
}

void publish_set_float(ParamMessages& out, host::FloatParam& param, float normalized) {
  const float p = float_target(param, normalized);
  // Positions that snap to the same step give the same p, so moving within the current step adds
  // no message.
  if (p == param.unmodulated_value()) return;
  out.push_back({ParamGesture::Set, host::float_range_normalize(param.range(), p), host::ParamHandle(param)});
}

void publish_set_int(ParamMessages& out, host::IntParam& param, float normalized) {
  const int32_t n = host::int_range_unnormalize(param.range(), normalized);
  if (n == param.unmodulated_value()) return;
  out.push_back({ParamGesture::Set, host::int_range_normalize(param.range(), n), int_handle(param)});
}

void publish_set_sync(ParamMessages& out, host::EnumParam& param, float normalized) {
  const int32_t v = sync_variant(host::int_range_unnormalize(param.range(), normalized));
  // Both sides pass through sync_variant, so a stored value outside 1..12 counts as 0 here.
  if (v == sync_variant(param.unmodulated_value())) return;
  out.push_back({ParamGesture::Set, host::int_range_normalize(param.range(), v), host::ParamHandle(param)});
}

void reset_float_to_default(ParamMessages& out, host::FloatParam& param) {
  const host::ParamHandle h(param);
  drag_begin(out, h);
  // The default makes the same trip through the range as a dragged position, so rounding and
  // snapping affect it alike before the comparison.
  const float target = float_target(param, host::float_range_normalize(param.range(), param.default_value()));
  if (target != param.unmodulated_value())
    out.push_back({ParamGesture::Set, host::float_range_normalize(param.range(), target), h});
  // End is appended even when no Set was needed, so the Begin above is matched on both paths.
  drag_end(out, h);
}

void reset_int_to_default(ParamMessages& out, host::IntParam& param) {
  const host::ParamHandle h = int_handle(param);
  drag_begin(out, h);
  const host::IntParamRange& r = param.range();
  const int32_t target = host::int_range_unnormalize(r, host::int_range_normalize(r, param.default_value()));
  if (target != param.unmodulated_value()) out.push_back({ParamGesture::Set, host::int_range_normalize(r, target), h});
  drag_end(out, h);
}

void reset_sync_to_default(ParamMessages& out, host::EnumParam& param) {
  const host::ParamHandle h(param);
  drag_begin(out, h);
  const host::IntParamRange& r = param.range();
  const int32_t target =
      sync_variant(host::int_range_unnormalize(r, host::int_range_normalize(r, sync_variant(param.default_value()))));
  if (target != sync_variant(param.unmodulated_value()))
    out.push_back({ParamGesture::Set, host::int_range_normalize(r, target), h});
  drag_end(out, h);
}

void publish_sync_division_once(ParamMessages& out, host::EnumParam& param, float division) {
  // fmax before fmin: a NaN division becomes 1.
  const auto d = static_cast<int32_t>(std::trunc(std::fmin(std::fmax(division, 1.0f), 12.0f)));
  // A current variant of 0 differs from every d, since d is 1..12, and so always publishes. A
  // division of 3.9 becomes 3 and is dropped if 3 is already current.
  if (d == sync_variant(param.unmodulated_value())) return;
  out.push_back({ParamGesture::SetOnce, host::int_range_normalize(param.range(), d), host::ParamHandle(param)});
}

ParamMessage enum_pick_message(host::EnumParam& param, uint8_t index) {
  return {ParamGesture::SetOnce, host::int_range_normalize(param.range(), index), host::ParamHandle(param)};
}

ParamMessage int_pick_message(host::IntParam& param, int32_t plain) {
  return {ParamGesture::SetOnce, host::int_range_normalize(param.range(), plain), int_handle(param)};
}

}  // namespace ostrel
