#pragma once
// The editor's subscription: the event filters for input that no widget handles (pointer moves
// and releases during a modulation drag, Escape, the browser's keys, the end of a rack drag, the
// computer keyboard) and the window shell's refresh and resize signals. The filters are plain
// functions of one event and whether a widget captured it; they keep no state.
#include <chrono>
#include <functional>
#include <optional>

#include "dravik/src/computer_keyboard/computer_keyboard.hpp"
#include "dravik/src/presets/preset_browser.hpp"
#include "ostrel/src/fx_rack/rack_state.hpp"
#include "ostrel/src/modulation/routing.hpp"
#include "src/editor/messages.hpp"
#include "src/editor/state.hpp"
#include "ui/application.hpp"

namespace tolvar {

// Escape, the pointer leaving the window, pointer moves and left releases, captured or not.
std::optional<ostrel::ModulationMessage> modulation_event_filter(const ui::Event& event, ui::EventStatus status);
// Enter (only when no widget took it) keeps, the arrows step, Escape goes back.
std::optional<dravik::PresetBrowserMessage> browser_key_filter(const ui::Event& event, ui::EventStatus status);
// A left release anywhere ends a rack drag.
std::optional<ostrel::FxRackMessage> fx_rack_event_filter(const ui::Event& event, ui::EventStatus status);
// Note keys by physical position: a press no widget took, not a repeat, without Ctrl or Alt; any
// release; the window losing focus releases every key.
std::optional<dravik::ComputerKeyEvent> computer_key_filter(const ui::Event& event, ui::EventStatus status);

// The character a physical key plays or shifts the octave with; 0 for other keys.
uint32_t computer_key_character(ui::KeyCode code);

// A display that moves with the time is drawn again about this often, at the host timer's tick
// nearest to it: every third tick of a 15 ms or 60 Hz timer (about 22 and 20 frames a second),
// every second of a 20 or 25 ms one, every tick of a 33 ms one.
inline constexpr std::chrono::milliseconds kAnimationFrameInterval{45};

// The streams for this state: the computer keys only with a computer keyboard, the browser keys
// only while the browser is open. Without `wanted`, every refresh signal becomes Tick; with it, a
// frame tick becomes Tick when `wanted` (told whether the tick found the refresh flag set) says it
// has something to show. A frame tick draws the same view again when `redraw` (when given) says
// so: a display that moves with the time is on screen; not sooner than kAnimationFrameInterval
// after the last frame drawn.
ui::Subscription<GuiMessage> editor_subscription(const EditorState& state,
                                                 std::function<bool(bool refresh)> wanted = {},
                                                 std::function<bool(bool refresh)> redraw = {});

}  // namespace tolvar
