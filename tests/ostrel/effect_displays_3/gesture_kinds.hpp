#pragma once
// The recorded gestures with their values left out, for tables of what a widget published in
// which order when the values are checked on their own (or do not matter).
#include <string>
#include <vector>

#include "tests/editor_support/recording_gui_context.hpp"

namespace test_support {

// "Begin x", "Set x", "End x" per recorded call.
inline std::vector<std::string> gesture_kinds(const editor_support::RecordingGuiContext& gui) {
  using K = editor_support::GestureCall::Kind;
  std::vector<std::string> out;
  for (const auto& c : gui.calls())
    out.push_back((c.kind == K::Begin ? "Begin " : c.kind == K::Set ? "Set " : "End ") + c.id);
  return out;
}

}  // namespace test_support
