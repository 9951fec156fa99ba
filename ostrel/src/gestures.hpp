#pragma once
// What a parameter-bound widget publishes instead of writing its parameter: the Set publishers
// (float, integer, sync division), the resets to the default, the one-shot division change and
// the picker messages. Each appends zero or more ParamMessages to the event's message list; the
// editor's update later applies them in order (dravik::apply_param_change).
//
// Every publisher compares with the parameter's unmodulated value, so host modulation never
// decides whether a Set goes out. A drag is bracketed by the widget itself (drag_begin on the
// press, drag_end on the release); the resets and the pickers are whole gestures on their own.
// Editor thread only.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "dravik/src/params/param_change.hpp"
#include "host/param.hpp"
#include "ui/widget.hpp"

namespace ostrel {

using ParamMessages = std::vector<dravik::ParamMessage>;

// The handle of an integer-like parameter with its true kind (an enumerated parameter reached
// through IntParam stays enumerated).
host::ParamHandle int_handle(host::IntParam& param);

// A SyncDivision value: n when 1 <= n <= 12, else 0 ("Hz").
int32_t sync_variant(int32_t n);

// Plain Begin and End of a drag.
void drag_begin(ParamMessages& out, host::ParamHandle param);
void drag_end(ParamMessages& out, host::ParamHandle param);

// Set when the normalised value, unnormalised (and snapped to the step size when the parameter
// has one), differs from the unmodulated plain value; the published value is the normalised form
// of that plain value.
void publish_set_float(ParamMessages& out, host::FloatParam& param, float normalized);
// Set when the integer step differs from the unmodulated value.
void publish_set_int(ParamMessages& out, host::IntParam& param, float normalized);
// Set when the sync variant differs from the unmodulated one.
void publish_set_sync(ParamMessages& out, host::EnumParam& param, float normalized);

// Begin, Set only when the default (taken through the range) differs from the unmodulated
// value, End.
void reset_float_to_default(ParamMessages& out, host::FloatParam& param);
void reset_int_to_default(ParamMessages& out, host::IntParam& param);
void reset_sync_to_default(ParamMessages& out, host::EnumParam& param);

// One SetOnce with the division clamped to 1..12 and truncated toward zero (so never "Hz"), when
// it differs from the unmodulated variant. Not a number counts as 1.
void publish_sync_division_once(ParamMessages& out, host::EnumParam& param, float division);

// A picker's choice, always published, even when it is the current entry.
dravik::ParamMessage enum_pick_message(host::EnumParam& param, uint8_t index);
dravik::ParamMessage int_pick_message(host::IntParam& param, int32_t plain);

// Where a widget that goes away in the middle of a drag (page rebuilt, window closed) sends the
// End of its open gesture: no message can be published then, so the view hands the widget a
// sink that applies the message directly (dravik::apply_param_change on the GUI context).
using GoneSink = std::function<void(const dravik::ParamMessage&)>;

// Hands what the publishers appended to the widget's shell (messages of type M built from a
// ParamMessage) and empties the list.
template <class M>
void publish_all(ui::Shell<M>& shell, ParamMessages& messages) {
  for (const dravik::ParamMessage& m : messages) shell.publish(M(m));
  messages.clear();
}

}  // namespace ostrel
