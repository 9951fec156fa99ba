// Physical key codes from the X server's evdev key numbers.
#pragma once
#include "ui/event.hpp"

namespace ui {
// Linux input scan code (X keycode − 8) → UI Events code.
KeyCode key_code_from_evdev(unsigned scancode);
}  // namespace ui
