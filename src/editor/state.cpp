/*
 * Builds the editor's working state and applies one EditorMessage at a time to it. The update
 * reaches outward through the shared handles (window context, note queue, zoom value), skips a
 * handle that is null, and returns a code that tells the caller whether a preset has to be loaded.
 * A preset picked in the browser is held as a request that only later Ticks clear, so Ticks must
 * keep arriving after a choice.
 */
#include "src/editor/state.hpp"

#include "dravik/src/overload.hpp"

namespace tolvar {

EditorState editor_state_new(std::shared_ptr<host::EditorContext> gui, std::shared_ptr<dravik::HeldNotes> notes,
                             std::shared_ptr<std::atomic<float>> zoom, const std::vector<uint8_t>& presets) {
  EditorState s;
  // Reads gui before the move below empties it; a null gui gives no computer keyboard.
  if (gui && gui->plugin_api() == host::PluginApi::Standalone) s.keyboard.emplace();
  s.browser = dravik::PresetBrowserState(presets);
  s.gui = std::move(gui);
  s.notes = std::move(notes);
  s.zoom = std::move(zoom);
  return s;
}

EditorStateUpdate editor_state_update(EditorState& state, const EditorMessage& message, uint8_t current) {
  using M = EditorMessage;
  // Without a note queue the note is dropped, but the computer keyboard's own state has still
  // advanced.
  const auto push = [&](dravik::GuiNote note) {
    if (state.notes) state.notes->push_gui_note(note);
  };
  return std::visit(
      dravik::Overload{
          [&](const M::Tick&) -> EditorStateUpdate {
            if (state.requested_preset != dravik::kNoPreset) {
              // The request ends once current equals it or the hold runs out: set to 30, the
              // counter reaches 0 on the 30th Tick and the 31st clears the request, after which
              // displayed_preset falls back to current.
              if (state.requested_preset == current || state.request_ticks == 0)
                state.requested_preset = dravik::kNoPreset;
              --state.request_ticks;  // wraps; read only while a request exists
            }
            if (state.notes) state.held = state.notes->held_flags();
            return {kTickHandled, std::nullopt};
          },
          [&](const M::StoreWindowState&) -> EditorStateUpdate {
            if (state.gui) state.gui->store_window_state();
            return {};
          },
          [&](const M::SetZoom& m) -> EditorStateUpdate {
            if (state.gui) state.gui->set_zoom(m.zoom);
            // Relaxed order is enough because the zoom is a single value that publishes no other
            // data.
            if (state.zoom) state.zoom->store(m.zoom, std::memory_order_relaxed);
            return {};
          },
          [&](const M::Browser& m) -> EditorStateUpdate {
            // Passing the displayed preset lets a second choice start from the pending one instead
            // of the older value in current.
            const dravik::PresetBrowserResult r =
                dravik::preset_browser_update(state.browser, m.message, displayed_preset(state, current));
            if (r.preset == dravik::kNoPreset) return {kMessageHandled, r.focus};
            state.requested_preset = r.preset;
            state.request_ticks = kRequestHoldTicks;
            return {r.preset, r.focus};
          },
          [&](const M::KeyPress& m) -> EditorStateUpdate {
            push(dravik::GuiNote::note_on(m.note, kKeyboardVelocity));
            return {};
          },
          [&](const M::KeyRelease& m) -> EditorStateUpdate {
            push(dravik::GuiNote::note_off(m.note));
            return {};
          },
          [&](const M::ComputerKey& m) -> EditorStateUpdate {
            if (!state.keyboard) return {};
            switch (m.event.kind) {
              case dravik::ComputerKeyEvent::kReleaseAll:
                for (const dravik::GuiNote& n : state.keyboard->release_all()) push(n);
                break;
              case dravik::ComputerKeyEvent::kKeyUp:
                if (const auto n = state.keyboard->key_up(m.event.character)) push(*n);
                break;
              case dravik::ComputerKeyEvent::kKeyDown:
                if (const auto n = state.keyboard->key_down(m.event.character)) push(*n);
                break;
              default:
                break;
            }
            return {};
          },
      },
      message.v);
}

std::vector<std::pair<uint8_t, char>> key_labels(const EditorState& state) {
  return state.keyboard ? state.keyboard->key_labels() : std::vector<std::pair<uint8_t, char>>{};
}

}  // namespace tolvar
