#pragma once
// The editor's own working state: the preset browser, the held-note snapshot, the handles on the
// host layer (gestures, window size and zoom) and the engine's note queue, the computer keyboard,
// and the hold that keeps a preset chosen in the browser shown until the host has applied it.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "dravik/src/computer_keyboard/computer_keyboard.hpp"
#include "dravik/src/held_notes.hpp"
#include "dravik/src/presets/preset_browser.hpp"
#include "host/editor.hpp"
#include "src/editor/messages.hpp"

namespace tolvar {

// editor_state_update's codes beside a preset index 0..152 to load.
inline constexpr uint8_t kMessageHandled = 254;
inline constexpr uint8_t kTickHandled = 255;
// Velocity of the on-screen keyboard's notes.
inline constexpr float kKeyboardVelocity = 0.7f;
// Ticks a browser choice stays shown while the host has not applied it.
inline constexpr uint8_t kRequestHoldTicks = 30;

struct EditorState {
  dravik::PresetBrowserState browser;
  std::array<bool, 128> held{};                // notes held at the last tick
  std::shared_ptr<host::EditorContext> gui;    // gestures, window state and zoom of this window
  std::shared_ptr<dravik::HeldNotes> notes;    // the engine's note queue and held mask
  std::shared_ptr<std::atomic<float>> zoom;    // saved as "ui-zoom"
  std::optional<dravik::ComputerKeyboard> keyboard;  // standalone only
  float strip_height = 56.0f;                  // keyboard strip, logical pixels
  uint8_t requested_preset = dravik::kNoPreset;  // chosen in the browser, not yet in "preset"
  uint8_t request_ticks = 0;                   // read only while a request exists
};

struct EditorStateUpdate {
  uint8_t code = kMessageHandled;  // a preset to load, kMessageHandled or kTickHandled
  std::optional<std::string_view> focus;  // widget id the browser asks to focus
};

// The computer keyboard exists only under the standalone interface (code 1).
EditorState editor_state_new(std::shared_ptr<host::EditorContext> gui, std::shared_ptr<dravik::HeldNotes> notes,
                             std::shared_ptr<std::atomic<float>> zoom, const std::vector<uint8_t>& presets);

// current: the "preset" parameter's value when it lies in 1..152, else 0.
EditorStateUpdate editor_state_update(EditorState& state, const EditorMessage& message, uint8_t current);

// The preset the preset bar and browser show: the held request, else the current preset.
inline uint8_t displayed_preset(const EditorState& state, uint8_t current) {
  return state.requested_preset != dravik::kNoPreset ? state.requested_preset : current;
}

// (note, label) of the computer keys at the current octave; empty without a computer keyboard.
std::vector<std::pair<uint8_t, char>> key_labels(const EditorState& state);

}  // namespace tolvar
