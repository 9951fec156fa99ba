/*
 * Translates between key representations: one function turns a KeyCode into its text name, the
 * other turns a Linux scan code into a KeyCode. Both index constant tables and hold no state, and
 * input they do not know becomes the unidentified key instead of an error.
 */
#include <iterator>

#include "shell/keys.hpp"
#include "ui/event.hpp"

namespace ui {

// The name is found by using the enum value as an index, so the list must follow the order in
// which KeyCode declares its values.
std::string_view key_code_name(KeyCode code) {
  static constexpr std::string_view kNames[] = {
      "Unidentified",
      "KeyA", "KeyB", "KeyC", "KeyD", "KeyE", "KeyF", "KeyG", "KeyH", "KeyI", "KeyJ", "KeyK", "KeyL", "KeyM",
      "KeyN", "KeyO", "KeyP", "KeyQ", "KeyR", "KeyS", "KeyT", "KeyU", "KeyV", "KeyW", "KeyX", "KeyY", "KeyZ",
      "Digit0", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7", "Digit8", "Digit9",
      "Minus", "Equal", "BracketLeft", "BracketRight", "Backslash", "Semicolon", "Quote", "Backquote", "Comma",
      "Period", "Slash", "Space", "Enter", "Escape", "Tab", "Backspace", "Delete", "Insert", "Home", "End",
      "PageUp", "PageDown", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "ShiftLeft", "ShiftRight",
      "ControlLeft", "ControlRight", "AltLeft", "AltRight", "MetaLeft", "MetaRight", "CapsLock",
      "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
  // Catches a key added on one side only, provided F12 stays the last enumerator. It cannot detect
  // two names in swapped order.
  static_assert(std::size(kNames) == static_cast<size_t>(KeyCode::F12) + 1);
  auto i = static_cast<size_t>(code);
  // A value outside the enum's range yields "Unidentified".
  return i < std::size(kNames) ? kNames[i] : kNames[0];
}

// Expects the offset of 8 to be removed already: X keycode 38 becomes 30, which the table maps to
// KeyA. Subtracting from a keycode below 8 wraps to a huge unsigned number, which ends in the
// default case.
KeyCode key_code_from_evdev(unsigned scancode) {
  using K = KeyCode;
  // Linux input scan codes (X keycode − 8 under the evdev driver).
  static constexpr K kTable[] = {
      K::Unidentified, K::Escape, K::Digit1, K::Digit2, K::Digit3, K::Digit4, K::Digit5, K::Digit6, K::Digit7,
      K::Digit8, K::Digit9, K::Digit0, K::Minus, K::Equal, K::Backspace, K::Tab,  // 0..15
      K::KeyQ, K::KeyW, K::KeyE, K::KeyR, K::KeyT, K::KeyY, K::KeyU, K::KeyI, K::KeyO, K::KeyP,       // 16..25
      K::BracketLeft, K::BracketRight, K::Enter, K::ControlLeft,                                       // 26..29
      K::KeyA, K::KeyS, K::KeyD, K::KeyF, K::KeyG, K::KeyH, K::KeyJ, K::KeyK, K::KeyL,                 // 30..38
      K::Semicolon, K::Quote, K::Backquote, K::ShiftLeft, K::Backslash,                                // 39..43
      K::KeyZ, K::KeyX, K::KeyC, K::KeyV, K::KeyB, K::KeyN, K::KeyM, K::Comma, K::Period, K::Slash,    // 44..53
      K::ShiftRight, K::Unidentified, K::AltLeft, K::Space, K::CapsLock,                               // 54..58
      K::F1, K::F2, K::F3, K::F4, K::F5, K::F6, K::F7, K::F8, K::F9, K::F10,                           // 59..68
  };
  // The table covers 0 to 68 without gaps, so position equals scan code and an entry inserted or
  // removed shifts all later ones. Higher codes are sparse and go through the switch, where for
  // example 69 to 86 are unidentified.
  if (scancode < std::size(kTable)) return kTable[scancode];
  switch (scancode) {
    case 87: return K::F11;
    case 88: return K::F12;
    // Gives the same result as scan code 28, so callers cannot tell the two Enter keys apart.
    case 96: return K::Enter;  // keypad Enter
    case 97: return K::ControlRight;
    case 100: return K::AltRight;
    case 102: return K::Home;
    case 103: return K::ArrowUp;
    case 104: return K::PageUp;
    case 105: return K::ArrowLeft;
    case 106: return K::ArrowRight;
    case 107: return K::End;
    case 108: return K::ArrowDown;
    case 109: return K::PageDown;
    case 110: return K::Insert;
    case 111: return K::Delete;
    case 125: return K::MetaLeft;
    case 126: return K::MetaRight;
    default: return K::Unidentified;
  }
}

}  // namespace ui
