// Input events in logical window coordinates, the pointer state handed to widgets and the
// cursor kinds a widget may ask for.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ui/geometry.hpp"

namespace ui {

struct Modifiers {
  bool shift = false, ctrl = false, alt = false, logo = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

enum class MouseButton : uint8_t { Left, Right, Middle, Back, Forward, Other };

struct ScrollDelta {
  enum class Unit : uint8_t { Lines, Pixels };
  Unit unit = Unit::Lines;
  float x = 0, y = 0;  // positive y scrolls up (raises a value)
};

namespace mouse {
struct CursorEntered {};
struct CursorLeft {};
struct CursorMoved { Point position; };
struct ButtonPressed { MouseButton button; };
struct ButtonReleased { MouseButton button; };
struct WheelScrolled { ScrollDelta delta; };
}  // namespace mouse

namespace touch {
struct FingerPressed { uint64_t id; Point position; };
struct FingerMoved { uint64_t id; Point position; };
struct FingerLifted { uint64_t id; Point position; };
struct FingerLost { uint64_t id; Point position; };
}  // namespace touch

// Named logical keys the toolkit and programs handle; printable keys carry their text instead.
enum class NamedKey : uint8_t {
  Unnamed, Enter, Escape, Tab, Backspace, Delete, ArrowUp, ArrowDown, ArrowLeft, ArrowRight,
  Home, End, PageUp, PageDown, Space, Shift, Control, Alt, Super, Insert,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

// Physical key positions, named after the code values of the UI Events standard.
enum class KeyCode : uint8_t {
  Unidentified,
  KeyA, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
  KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  Minus, Equal, BracketLeft, BracketRight, Backslash, Semicolon, Quote, Backquote, Comma, Period,
  Slash, Space, Enter, Escape, Tab, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
  ArrowUp, ArrowDown, ArrowLeft, ArrowRight, ShiftLeft, ShiftRight, ControlLeft, ControlRight,
  AltLeft, AltRight, MetaLeft, MetaRight, CapsLock,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};
// "KeyA", "Semicolon", ... as the UI Events standard spells them.
std::string_view key_code_name(KeyCode code);

struct Key {
  NamedKey named = NamedKey::Unnamed;
  std::string character;  // the key's character without modifiers, when it is not named
  friend bool operator==(const Key&, const Key&) = default;
};

namespace keyboard {
struct KeyPressed {
  Key key;
  KeyCode code = KeyCode::Unidentified;
  Modifiers modifiers;
  std::string text;  // what the key types, empty for control keys
  bool repeat = false;
};
struct KeyReleased {
  Key key;
  KeyCode code = KeyCode::Unidentified;
  Modifiers modifiers;
};
struct ModifiersChanged { Modifiers modifiers; };
}  // namespace keyboard

namespace window {
struct Resized { Size size; };  // logical size
struct Focused {};
struct Unfocused {};
}  // namespace window

using Event = std::variant<mouse::CursorEntered, mouse::CursorLeft, mouse::CursorMoved,
                           mouse::ButtonPressed, mouse::ButtonReleased, mouse::WheelScrolled,
                           touch::FingerPressed, touch::FingerMoved, touch::FingerLifted,
                           touch::FingerLost, keyboard::KeyPressed, keyboard::KeyReleased,
                           keyboard::ModifiersChanged, window::Resized, window::Focused,
                           window::Unfocused>;

template <class T>
const T* event_as(const Event& e) { return std::get_if<T>(&e); }

// Whether a widget took the event; listeners still see captured events.
// (Not named Status: Xlib defines that name as a macro.)
enum class EventStatus : uint8_t { Ignored, Captured };

// The pointer as a widget sees it: at a point, or unavailable (outside the window, or hidden
// from this widget by an overlay above it).
class Cursor {
 public:
  Cursor() = default;
  static Cursor available(Point p) { Cursor c; c.pos_ = p; return c; }
  static Cursor unavailable() { return Cursor(); }
  std::optional<Point> position() const { return pos_; }
  std::optional<Point> position_over(const Rect& r) const {
    return is_over(r) ? pos_ : std::nullopt;
  }
  std::optional<Point> position_in(const Rect& r) const {
    if (!is_over(r)) return std::nullopt;
    return Point{pos_->x - r.x, pos_->y - r.y};
  }
  // Left and top edges count as inside, right and bottom edges do not.
  bool is_over(const Rect& r) const { return pos_ && r.contains(*pos_); }
  Cursor translated(Vector v) const { return pos_ ? available(*pos_ + v) : *this; }

 private:
  std::optional<Point> pos_;
};

enum class MouseInteraction : uint8_t {
  Inherit,  // no preference of this widget: what lies around it decides (the default arrow)
  Idle,  // the default arrow, stated
  Hidden,
  Pointer,  // pointing hand
  Grab,
  Grabbing,
  Crosshair,
  ResizingHorizontally,
  ResizingVertically,
  Text,
};

}  // namespace ui
