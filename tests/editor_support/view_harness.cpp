/*
 * Supplies two fixed pieces the view harness needs: the toolkit settings its offscreen window
 * starts with, and the key code that goes with a named key in an injected key event.
 */
#include "tests/editor_support/view_harness.hpp"

namespace editor_support {

ui::Settings editor_test_settings(ui::Color background) {
  ui::Settings s;
  s.fonts = {ui::fonts::geist_regular(), ui::fonts::geist_medium(), ui::fonts::geist_semibold(),
             ui::fonts::geist_mono_regular(), ui::fonts::geist_mono_medium()};
  s.default_font = ui::Font::with_family("Geist");
  s.default_text_size = 16;
  s.antialiasing = true;
  s.background = background;
  return s;
}

ui::KeyCode key_code_of(ui::NamedKey key) {
  using ui::KeyCode;
  using ui::NamedKey;
  switch (key) {
    case NamedKey::Enter: return KeyCode::Enter;
    case NamedKey::Escape: return KeyCode::Escape;
    case NamedKey::Tab: return KeyCode::Tab;
    case NamedKey::Backspace: return KeyCode::Backspace;
    case NamedKey::Delete: return KeyCode::Delete;
    case NamedKey::ArrowUp: return KeyCode::ArrowUp;
    case NamedKey::ArrowDown: return KeyCode::ArrowDown;
    case NamedKey::ArrowLeft: return KeyCode::ArrowLeft;
    case NamedKey::ArrowRight: return KeyCode::ArrowRight;
    case NamedKey::Home: return KeyCode::Home;
    case NamedKey::End: return KeyCode::End;
    case NamedKey::PageUp: return KeyCode::PageUp;
    case NamedKey::PageDown: return KeyCode::PageDown;
    case NamedKey::Space: return KeyCode::Space;
    // Modifiers exist on both sides of a keyboard; the left one stands for both here, so a test
    // that needs a right-hand code has to inject its own event.
    case NamedKey::Shift: return KeyCode::ShiftLeft;
    case NamedKey::Control: return KeyCode::ControlLeft;
    case NamedKey::Alt: return KeyCode::AltLeft;
    case NamedKey::Super: return KeyCode::MetaLeft;
    case NamedKey::Insert: return KeyCode::Insert;
    case NamedKey::F1: return KeyCode::F1;
    case NamedKey::F2: return KeyCode::F2;
    case NamedKey::F3: return KeyCode::F3;
    case NamedKey::F4: return KeyCode::F4;
    case NamedKey::F5: return KeyCode::F5;
    case NamedKey::F6: return KeyCode::F6;
    case NamedKey::F7: return KeyCode::F7;
    case NamedKey::F8: return KeyCode::F8;
    case NamedKey::F9: return KeyCode::F9;
    case NamedKey::F10: return KeyCode::F10;
    case NamedKey::F11: return KeyCode::F11;
    case NamedKey::F12: return KeyCode::F12;
    // Leaves the switch for the Unidentified result, as a character key has no name to derive a
    // code from; the harness takes that code as an argument instead. With no default label, a
    // compiler's switch warning can point out a newly added key.
    case NamedKey::Unnamed: break;
  }
  return KeyCode::Unidentified;
}

}  // namespace editor_support
