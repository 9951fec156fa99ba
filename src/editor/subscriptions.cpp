/*
 * Turns raw window events into the editor's messages. Each filter maps one event to an optional
 * message of its own type, listen wraps that result into a GuiMessage, and editor_subscription
 * batches the listeners with the refresh and resize signals. The filters hold no state, so
 * whatever depends on earlier events, such as whether a drag is under way, is left to the code
 * that receives the messages. Which listeners exist is settled from the state at the call, so the
 * subscription has to be built again when the browser opens or closes.
 */
#include "src/editor/subscriptions.hpp"

#include <vector>

namespace tolvar {

using ui::Event;
using ui::EventStatus;

// The capture status is ignored on purpose: a drag has to follow the pointer and end even while it
// is over a widget that takes the event. Releases are reported without a drag too, so the receiver
// must accept them at any time.
std::optional<ostrel::ModulationMessage> modulation_event_filter(const Event& event, EventStatus) {
  using M = ostrel::ModulationMessage;
  if (const auto* k = ui::event_as<ui::keyboard::KeyPressed>(event))
    if (k->key.named == ui::NamedKey::Escape) return M::EscapePressed{};
  if (ui::event_as<ui::mouse::CursorLeft>(event)) return M::CancelPress{};
  if (const auto* m = ui::event_as<ui::mouse::CursorMoved>(event)) return M::CursorMoved{m->position.x, m->position.y};
  if (const auto* r = ui::event_as<ui::mouse::ButtonReleased>(event))
    if (r->button == ui::MouseButton::Left) return M::LeftReleased{};
  return std::nullopt;
}

// Only Enter looks at the capture status; the arrows and Escape act even while the search field
// has the focus. Escape also passes modulation_event_filter, so one press can yield both messages.
std::optional<dravik::PresetBrowserMessage> browser_key_filter(const Event& event, EventStatus status) {
  using M = dravik::PresetBrowserMessage;
  const auto* k = ui::event_as<ui::keyboard::KeyPressed>(event);
  if (k == nullptr) return std::nullopt;
  switch (k->key.named) {
    case ui::NamedKey::Enter:
      // The search field submits its own Enter.
      if (status == EventStatus::Captured) return std::nullopt;
      return M::Keep{};
    case ui::NamedKey::ArrowDown: return M::Step{true};
    case ui::NamedKey::ArrowUp: return M::Step{false};
    case ui::NamedKey::Escape: return M::Escape{};
    default: return std::nullopt;
  }
}

std::optional<ostrel::FxRackMessage> fx_rack_event_filter(const Event& event, EventStatus) {
  if (const auto* r = ui::event_as<ui::mouse::ButtonReleased>(event))
    if (r->button == ui::MouseButton::Left) return ostrel::FxRackMessage::Drop{};
  return std::nullopt;
}

// Works from the key's position, so the piano layout stays in place on other keyboard layouts, and
// Shift does not change the result.
uint32_t computer_key_character(ui::KeyCode code) {
  using K = ui::KeyCode;
  switch (code) {
    case K::KeyA: return 'a';
    case K::KeyW: return 'w';
    case K::KeyS: return 's';
    case K::KeyE: return 'e';
    case K::KeyD: return 'd';
    case K::KeyF: return 'f';
    case K::KeyT: return 't';
    case K::KeyG: return 'g';
    case K::KeyY: return 'y';
    case K::KeyH: return 'h';
    case K::KeyU: return 'u';
    case K::KeyJ: return 'j';
    case K::KeyK: return 'k';
    case K::KeyO: return 'o';
    case K::KeyL: return 'l';
    case K::KeyP: return 'p';
    case K::Semicolon: return ';';
    case K::Quote: return '\'';
    case K::KeyX: return 'x';
    case K::KeyZ: return 'z';
    default: return 0;
  }
}

std::optional<dravik::ComputerKeyEvent> computer_key_filter(const Event& event, EventStatus status) {
  using E = dravik::ComputerKeyEvent;
  // Releases of keys held now may go to another window, which would leave their notes sounding.
  if (ui::event_as<ui::window::Unfocused>(event)) return E{E::kReleaseAll, 0};
  if (const auto* k = ui::event_as<ui::keyboard::KeyPressed>(event)) {
    // A repeat would strike a held note again, and Ctrl or Alt marks a shortcut rather than a
    // note.
    if (status == EventStatus::Captured || k->repeat || k->modifiers.ctrl || k->modifiers.alt) return std::nullopt;
    const uint32_t c = computer_key_character(k->code);
    if (c == 0) return std::nullopt;
    return E{E::kKeyDown, c};
  }
  // Releases pass whatever the capture status or modifiers: a note begun before a text field took
  // the focus or Ctrl went down must still end.
  if (const auto* k = ui::event_as<ui::keyboard::KeyReleased>(event)) {
    const uint32_t c = computer_key_character(k->code);
    if (c == 0) return std::nullopt;
    return E{E::kKeyUp, c};
  }
  return std::nullopt;
}

namespace {

using Sub = ui::Subscription<GuiMessage>;

// A raw-event listener whose filter result is wrapped into a GuiMessage; nothing stays nothing.
// GCC 12 takes the text of a browser message moved through the nested variants for one that may
// be read uninitialised; it is not (the variant's index guards it).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
template <class R, class Wrap>
Sub listen(std::optional<R> (*filter)(const Event&, EventStatus), Wrap wrap) {
  return Sub::events_with([filter, wrap](const Event& e, EventStatus s) -> std::optional<GuiMessage> {
    std::optional<R> r = filter(e, s);
    if (!r) return std::nullopt;
    return wrap(std::move(*r));
  });
}
#pragma GCC diagnostic pop

}  // namespace

ui::Subscription<GuiMessage> editor_subscription(const EditorState& state, std::function<bool(bool)> wanted,
                                                 std::function<bool(bool)> redraw) {
  std::vector<Sub> all;
  if (state.keyboard)
    all.push_back(listen(computer_key_filter, [](dravik::ComputerKeyEvent e) {
      return editor_message(EditorMessage::ComputerKey{e});
    }));
  // With wanted, a frame that has nothing to show sends no message. The preset hold and the
  // held-note snapshot move only on Ticks, so wanted must answer true while either has to change.
  if (wanted)
    all.push_back(Sub::on_frame([wanted = std::move(wanted)](bool refresh) -> std::optional<GuiMessage> {
      if (!wanted(refresh)) return std::nullopt;
      return editor_message(EditorMessage::Tick{});
    }));
  else
    all.push_back(Sub::on_refresh([] { return editor_message(EditorMessage::Tick{}); }));
  if (redraw) all.push_back(Sub::redraw_when(std::move(redraw), kAnimationFrameInterval));
  // The new size is not carried along; the message only asks the window context to store its
  // state.
  all.push_back(Sub::on_resize([](ui::Size) { return editor_message(EditorMessage::StoreWindowState{}); }));
  if (state.browser.open)
    all.push_back(listen(browser_key_filter, [](dravik::PresetBrowserMessage m) {
      return editor_message(EditorMessage::Browser{std::move(m)});
    }));
  all.push_back(listen(modulation_event_filter, modulation_message));
  all.push_back(listen(fx_rack_event_filter, fx_rack_message));
  return Sub::batch(std::move(all));
}

}  // namespace tolvar
