/*
 * Turns the editor's gesture messages and change lists into begin, set and end calls on the host's
 * GUI context, with lists taking the same path as single messages.
 */
#include "dravik/src/params/param_change.hpp"

namespace dravik {

// Keeps no record of open gestures, so a sender of Begin must also send End; values go to the host
// unclamped.
void apply_param_change(host::GuiContext& context, const ParamMessage& message) {
  switch (message.gesture) {
    case ParamGesture::Begin:
      context.gui_begin_gesture(message.param);
      break;
    case ParamGesture::Set:
      context.gui_set_normalized(message.param, message.value);
      break;
    case ParamGesture::End:
      context.gui_end_gesture(message.param);
      break;
    case ParamGesture::SetOnce:
      context.gui_begin_gesture(message.param);
      context.gui_set_normalized(message.param, message.value);
      context.gui_end_gesture(message.param);
      break;
  }
}

void apply_param_changes(host::GuiContext& context, std::span<const ParamChange> changes) {
  for (const ParamChange& c : changes) apply_param_change(context, {ParamGesture::SetOnce, c.normalized, c.handle});
}

}  // namespace dravik
