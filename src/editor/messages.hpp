#pragma once
// The editor's messages: GuiMessage, which every view and subscription publishes, the editor's own
// EditorMessage, the highlight codes of the control groups, the message constructors the views
// hand to their widgets, and gui_update, which handles one message at a time.
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

#include "dravik/src/computer_keyboard/computer_keyboard.hpp"
#include "dravik/src/params/param_change.hpp"
#include "dravik/src/presets/preset_browser.hpp"
#include "ostrel/src/fx_rack/rack_state.hpp"
#include "ostrel/src/modulation/routing.hpp"
#include "ui/application.hpp"

namespace tolvar {

class TolvarParams;

struct EditorMessage {
  struct Tick {};              // the engine or the host layer set the refresh flag
  struct StoreWindowState {};  // the window was resized
  struct SetZoom { float zoom = 1.0f; };
  struct Browser { dravik::PresetBrowserMessage message; };
  struct KeyPress { uint8_t note = 0; };    // on-screen keyboard
  struct KeyRelease { uint8_t note = 0; };
  struct ComputerKey { dravik::ComputerKeyEvent event; };

  using Variant = std::variant<Tick, StoreWindowState, SetZoom, Browser, KeyPress, KeyRelease, ComputerKey>;
  Variant v;

  template <class T>
    requires std::is_constructible_v<Variant, T&&>
  EditorMessage(T&& m) : v(std::forward<T>(m)) {}
};

// The control group being adjusted or hovered; the visuals show it.
using HighlightCode = uint8_t;
namespace highlight {
inline constexpr HighlightCode kStrike = 0, kPickup = 1, kShape = 2, kCount = 3, kStiffness = 4, kTone = 5,
                               kDetune = 6, kDecay = 7, kAttack = 8, kCrash = 9, kBody = 10, kNone = 255;
}

// Page indices; any other value shows the FX page.
namespace page {
inline constexpr std::size_t kMain = 0, kBody = 1, kMod = 2, kFx = 3;
}

struct GuiMessage {
  struct Editor { EditorMessage message; };
  struct Param { dravik::ParamMessage message; };
  struct SelectPage { std::size_t page = 0; };
  struct HoverEnter { HighlightCode section = highlight::kNone; };
  struct HoverLeave { HighlightCode section = highlight::kNone; };
  struct Modulation { ostrel::ModulationMessage message; };
  struct FxRack { ostrel::FxRackMessage message; };

  using Variant = std::variant<Editor, Param, SelectPage, HoverEnter, HoverLeave, Modulation, FxRack>;
  Variant v;

  template <class T>
    requires std::is_constructible_v<Variant, T&&>
  GuiMessage(T&& m) : v(std::forward<T>(m)) {}
};

// The "preset" parameter's value when it names a factory preset other than Init, else 0.
uint8_t current_preset(const TolvarParams& params);

// The group of a parameter, by identity (its kind and place in the set), never by value.
HighlightCode highlight_code(const TolvarParams& params, const host::ParamHandle& param);

// Message constructors: each only wraps its input.
inline GuiMessage same_message(GuiMessage m) { return m; }
inline GuiMessage modulation_message(ostrel::ModulationMessage m) { return GuiMessage::Modulation{std::move(m)}; }
inline GuiMessage param_message(dravik::ParamMessage m) { return GuiMessage::Param{m}; }
inline GuiMessage page_message(std::size_t n) { return GuiMessage::SelectPage{n}; }
inline GuiMessage fx_param_message(dravik::ParamMessage m) { return GuiMessage::Param{m}; }
inline GuiMessage fx_rack_message(ostrel::FxRackMessage m) { return GuiMessage::FxRack{std::move(m)}; }
inline GuiMessage fx_modulation_message(ostrel::ModulationMessage m) { return GuiMessage::Modulation{std::move(m)}; }
inline GuiMessage editor_message(EditorMessage m) { return GuiMessage::Editor{std::move(m)}; }
inline EditorMessage zoom_choice_message(float zoom) { return EditorMessage::SetZoom{zoom}; }
inline EditorMessage keyboard_press_message(uint8_t note) { return EditorMessage::KeyPress{note}; }
inline EditorMessage keyboard_release_message(uint8_t note) { return EditorMessage::KeyRelease{note}; }
// A message of the preset bar or the browser page as an editor message.
EditorMessage browser_message(dravik::PresetBrowserMessage m);

struct TolvarGui;
// One message; the task is empty except for the browser's request to focus its search field.
ui::Task<GuiMessage> gui_update(TolvarGui& gui, GuiMessage message);

}  // namespace tolvar
