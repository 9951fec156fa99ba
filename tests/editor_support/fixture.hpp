#pragma once
// What the editor is given, built for tests: a real parameter set at its defaults, the shared
// buffers the plug-in hands its editor (same types and sizes), and a recording GUI context.
#include <functional>
#include <memory>

#include "src/lib/editor_shared.hpp"
#include "src/params/params.hpp"
#include "tests/editor_support/recording_gui_context.hpp"

namespace editor_support {

struct EditorFixture {
  EditorFixture();
  EditorFixture(const EditorFixture&) = delete;
  EditorFixture& operator=(const EditorFixture&) = delete;

  tolvar::TolvarParams& params() { return *shared.params; }
  // A message handler that applies parameter gestures to the recording context (for a harness
  // whose view publishes ParamMessages).
  std::function<void(const dravik::ParamMessage&)> applier();

  tolvar::EditorShared shared;
  RecordingGuiContext gui;
};

}  // namespace editor_support
