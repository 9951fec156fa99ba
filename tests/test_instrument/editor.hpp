#pragma once
// The test instrument's editor, made with the GUI toolkit: a vertical strip that drags "Gain" (a
// press begins the gesture, each move sets the value, the release ends it) and, to its right, a
// square that switches the zoom between 1 and 1.5. Logical layout, origin top left:
//   x 0..60, full height ........ the gain strip (value = filled share from the bottom)
//   x 60..120, y 0..60 .......... the zoom square
#include <atomic>
#include <cstdint>
#include <memory>

#include "host/editor_glue.hpp"
#include "host/param.hpp"

namespace test_instrument {

inline constexpr float kEditorWidth = 400.0f;
inline constexpr float kEditorHeight = 300.0f;
inline constexpr float kStripWidth = 60.0f;
inline constexpr float kZoomedScale = 1.5f;

struct EditorMessage {
  enum class Kind : uint8_t { Begin, Set, End, ToggleZoom, Tick, StoreWindowState };
  Kind kind = Kind::Tick;
  float value = 0.0f;
};

class TestEditor {
 public:
  using Message = EditorMessage;
  struct Shared {
    std::shared_ptr<host::FloatParam> gain;
    std::shared_ptr<std::atomic<float>> zoom;
  };

  static ui::Settings settings(const host::WindowOptions& options);
  // Laid out in 400 × 300 at zooms from 0.5; at most 2000 × 1500 pixels.
  static host::EditorSizing sizing() { return {kEditorWidth, kEditorHeight, 0.5f, {2000, 1500}}; }
  explicit TestEditor(host::EditorBoot<Shared> boot);

  void update(Message message);
  ui::Element<Message> view(ui::Size available);
  ui::Subscription<Message> subscription();

 private:
  Shared shared_;
  std::shared_ptr<host::EditorContext> context_;
};

std::shared_ptr<host::Editor> make_test_editor(std::shared_ptr<host::EditorWindowState> state,
                                               TestEditor::Shared shared,
                                               std::shared_ptr<std::atomic<bool>> refresh);

}  // namespace test_instrument
