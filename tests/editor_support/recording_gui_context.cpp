/*
 * Records parameter gestures as one list of calls in the order they arrive, each with the
 * parameter's identifier, and also writes set values to the parameters when storing is on.
 * Messages go through dravik::apply_param_change, which drives this same context, so they end up
 * in the same list as direct calls. The texts and the balance check are worked out from that list
 * afterwards.
 */
#include "tests/editor_support/recording_gui_context.hpp"

#include <charconv>
#include <map>
#include <ostream>

namespace editor_support {

namespace {
// to_chars without a precision gives the shortest text that reads back as the same float, whatever
// the locale, so 0.25 prints as "0.25" and fits easily in the buffer.
std::string float_text(float v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}
}  // namespace

std::string to_string(const GestureCall& call) {
  switch (call.kind) {
    case GestureCall::Kind::Begin: return "Begin " + call.id;
    case GestureCall::Kind::Set: return "Set " + call.id + " " + float_text(call.value);
    case GestureCall::Kind::End: return "End " + call.id;
  }
  return {};
}

void PrintTo(const GestureCall& call, std::ostream* os) { *os << to_string(call); }

RecordingGuiContext::RecordingGuiContext(host::Params& params, host::PluginApi api)
    : RecordingGuiContext(params.params_list(), api) {}

RecordingGuiContext::RecordingGuiContext(std::vector<host::ParamListEntry> entries, host::PluginApi api) : api_(api) {
  // Keyed by the parameter's address, so the identifiers are good only while the parameter set
  // stays where it is.
  for (auto& e : entries) ids_[e.handle.param] = std::move(e.id);
}

void RecordingGuiContext::gui_begin_gesture(const host::ParamHandle& param) {
  record(GestureCall::Kind::Begin, param, 0.0f);
}

void RecordingGuiContext::gui_set_normalized(const host::ParamHandle& param, float normalized) {
  record(GestureCall::Kind::Set, param, normalized);
  // A handle without a parameter is still recorded, but there is nothing to store into.
  if (store_ && param) host::param_set_normalized(param, normalized, 0.0f);
}

void RecordingGuiContext::gui_end_gesture(const host::ParamHandle& param) {
  record(GestureCall::Kind::End, param, 0.0f);
}

void RecordingGuiContext::apply(const dravik::ParamMessage& message) { dravik::apply_param_change(*this, message); }

void RecordingGuiContext::apply(std::span<const dravik::ParamMessage> messages) {
  for (const auto& m : messages) apply(m);
}

std::vector<std::string> RecordingGuiContext::call_texts() const {
  std::vector<std::string> out;
  out.reserve(calls_.size());
  for (const auto& c : calls_) out.push_back(to_string(c));
  return out;
}

::testing::AssertionResult RecordingGuiContext::gestures_balanced() const {
  std::map<const host::ParamBase*, size_t> open;  // parameter -> index of its open Begin
  for (size_t i = 0; i < calls_.size(); ++i) {
    const GestureCall& c = calls_[i];
    const auto it = open.find(c.param.param);
    switch (c.kind) {
      case GestureCall::Kind::Begin:
        if (it != open.end())
          return ::testing::AssertionFailure() << "call " << i << " (" << to_string(c) << "): a second Begin while call "
                                               << it->second << " is still open";
        // Keeps the index of the Begin, so that a later failure can name the call that opened the
        // gesture.
        open[c.param.param] = i;
        break;
      case GestureCall::Kind::Set:
        if (it == open.end())
          return ::testing::AssertionFailure() << "call " << i << " (" << to_string(c) << "): a Set outside a gesture";
        break;
      case GestureCall::Kind::End:
        if (it == open.end())
          return ::testing::AssertionFailure() << "call " << i << " (" << to_string(c) << "): an End without a Begin";
        // Once closed, the parameter may begin again: two SetOnce messages in a row are balanced.
        open.erase(it);
        break;
    }
  }
  if (!open.empty()) {
    // The map is ordered by address, so with several gestures left open this names the one at the
    // lowest address, not necessarily the earliest.
    const auto& [p, i] = *open.begin();
    (void)p;
    return ::testing::AssertionFailure() << "call " << i << " (" << to_string(calls_[i]) << ") never ends";
  }
  return ::testing::AssertionSuccess();
}

std::string RecordingGuiContext::id_of(const host::ParamHandle& param) const {
  const auto it = ids_.find(param.param);
  // An unknown parameter is shown as "?" and its call stays in the list, so the balance check
  // still counts it.
  return it == ids_.end() ? std::string("?") : it->second;
}

void RecordingGuiContext::record(GestureCall::Kind kind, const host::ParamHandle& param, float value) {
  calls_.push_back({kind, id_of(param), value, param});
}

}  // namespace editor_support
