/*
 * Turns each message the views publish into changes of the editor's state and of the plug-in's
 * parameters. gui_update picks the handler by message kind; single parameter gestures go to the
 * host through handle_param, batches through apply_changes. Presets and routes are first worked
 * out as lists of changes and only then sent. The routing gestures form a small state machine in
 * gui.modulation: the pointer, the hovered control and the pressed or armed source are stored by
 * earlier messages and decide what a later release or click does.
 */
#include "src/editor/messages.hpp"

#include <cmath>

#include "dravik/src/check.hpp"
#include "dravik/src/overload.hpp"
#include "dravik/src/presets/preset.hpp"
#include "dravik/src/presets/preset_apply.hpp"
#include "src/editor/app.hpp"
#include "src/params/params.hpp"
#include "src/params/preset_changes.hpp"

namespace tolvar {
namespace {

// The cast brings the typed parameter's address to the same base pointer the handle holds, so the
// test is for one and the same object; two parameters with equal values do not match. The kind
// must agree as well.
template <class P>
bool is(const host::ParamHandle& h, const P& p) {
  return h.param == static_cast<const host::ParamBase*>(&p) && h.kind == p.kind();
}

// Precondition: gui.editor.gui is set by the time a message edits a parameter, since it is
// dereferenced here.
host::GuiContext& gestures(TolvarGui& gui) { return gui.editor.gui->gui(); }

// The span does not own its changes, so the caller keeps them alive until the call returns;
// RemoveRoute passes a single local change this way.
void apply_changes(TolvarGui& gui, std::span<const dravik::ParamChange> changes) {
  dravik::apply_param_changes(gestures(gui), changes);
}

// A parameter gesture from any view: Begin names the group being adjusted, End clears it.
void handle_param(TolvarGui& gui, const dravik::ParamMessage& p) {
  // Set once at Begin and left alone by the gestures in between, so the group stays lit for the
  // whole drag. Begin on hf_tilt, for example, stores kDecay; Begin on a parameter without a group
  // stores kNone and so replaces an older highlight.
  if (p.gesture == dravik::ParamGesture::Begin) gui.highlight = highlight_code(gui.params(), p.param);
  else if (p.gesture == dravik::ParamGesture::End) gui.highlight = highlight::kNone;
  dravik::apply_param_change(gestures(gui), p);
}

// Hover state belongs to the page being left, whose widgets may vanish without sending an exit
// message. A stale hovered_control would make the next release route a source to a control no
// longer under the pointer. The armed source is kept, so it can be armed on one page and clicked
// onto a control of another.
void select_page(TolvarGui& gui, std::size_t n) {
  gui.page = n;
  gui.modulation.hovered_row.reset();
  gui.modulation.hovered_control = ostrel::kNoControl;
  gui.modulation.flash_until.reset();
}

// Shared by a drop on a control and by a click with an armed source. When assign_route returns no
// changes, nothing is sent to the host.
void assign(TolvarGui& gui, uint8_t source, uint8_t control) {
  if (const auto changes = ostrel::assign_route(gui.modulation, source, control, gui.params().mod_slots))
    apply_changes(gui, *changes);
}

void on_tick(TolvarGui& gui, uint8_t current) {
  // The scan runs upwards and stops at the first held key, so the lowest one sets the pitch. With
  // no key held, held_pitch keeps its last value.
  for (std::size_t n = 0; n < gui.editor.held.size(); ++n) {
    if (!gui.editor.held[n]) continue;
    // Equal temperament around note 69 at 440 Hz: note 81 gives 2^(12/12) and so 880 Hz, note 57
    // gives 220 Hz.
    gui.held_pitch = 440.0f * std::exp2((static_cast<float>(n) - 69.0f) / 12.0f);
    break;
  }
  // The same list load() would send, built here only for comparison: it decides the modified mark
  // and is not applied.
  const auto changes = preset_to_changes(gui.params(), dravik::load_preset(current), current);
  gui.modified = dravik::changes_differ(changes);
  // A status or a flash whose time is over is dropped, so that nothing is left to expire.
  ostrel::ModulationUiState& m = gui.modulation;
  // One clock reading serves both tests. Both fields are optional, so each is tested for a value
  // before its deadline is read; a deadline equal to now already counts as over.
  const ui::Instant now = ui::clock::now();
  if (m.status && now >= m.status->until) m.status.reset();
  if (m.flash_until && now >= *m.flash_until) m.flash_until.reset();
}

void load(TolvarGui& gui, uint8_t preset) {
  const auto changes = preset_to_changes(gui.params(), dravik::load_preset(preset), preset);
  apply_changes(gui, changes);
  request_reset(gui.params());
}

// A press stores the source and the pointer's place; the release then either drops it on the
// hovered control or, if the pointer hardly moved, toggles it as armed. An armed source waits for
// ClickControl, which adds or removes its route.
void handle_modulation(TolvarGui& gui, const ostrel::ModulationMessage& message) {
  using M = ostrel::ModulationMessage;
  ostrel::ModulationUiState& m = gui.modulation;
  ostrel::ModSlots& slots = gui.params().mod_slots;
  std::visit(
      dravik::Overload{
          [&](const M::Param& p) { handle_param(gui, p.message); },
          [&](const M::CursorMoved& c) { m.cursor_pos = {c.x, c.y}; },
          [&](const M::LeftReleased&) {
            const uint8_t p = m.pressed_source;
            // Cleared before any branch, so every way out of the handler ends the press. A release
            // without a press then does nothing.
            m.pressed_source = ostrel::kNoSource;
            if (p == ostrel::kNoSource) return;
            // A hovered control wins over the click test, however short the move. Otherwise a move
            // from (10, 10) to (12, 13) is about 3.6 long and counts as a click, while one to (10,
            // 15) is 5 long and leaves the armed source as it was.
            if (m.hovered_control != ostrel::kNoControl) {
              assign(gui, p, m.hovered_control);
            } else if (m.cursor_pos.distance(m.press_pos) <= 4.0f) {
              // A click on a source arms it, or disarms it when it was armed.
              m.armed_source = m.armed_source == p ? ostrel::kNoSource : p;
            }
          },
          [&](const M::CancelPress&) { m.pressed_source = ostrel::kNoSource; },
          [&](const M::EscapePressed&) {
            // One Escape cancels a press, the next disarms.
            const uint8_t p = m.pressed_source;
            m.pressed_source = ostrel::kNoSource;
            if (p == ostrel::kNoSource) m.armed_source = ostrel::kNoSource;
          },
          [&](const M::PressSource& s) {
            m.pressed_source = s.source;
            // The press message carries no position, so the last CursorMoved supplies it. That is
            // why moves are stored even when the view is left unchanged.
            m.press_pos = m.cursor_pos;
          },
          [&](const M::HoverSource& s) { m.hovered_source = s.source; },
          [&](const M::UnhoverSource& s) {
            // Clears only its own source: if the pointer goes from source 2 straight to source 3
            // and the enter of 3 arrives first, the late exit of 2 must not erase it. The other
            // exit handlers keep the same rule.
            if (m.hovered_source == s.source) m.hovered_source = ostrel::kNoSource;
          },
          [&](const M::HoverControl& t) { m.hovered_control = t.control; },
          [&](const M::UnhoverControl& t) {
            if (m.hovered_control == t.control) m.hovered_control = ostrel::kNoControl;
          },
          [&](const M::ClickControl& t) {
            const uint8_t a = m.armed_source;
            if (a == ostrel::kNoSource) return;
            // An empty list is read as "not routed yet", so the click adds the route; otherwise
            // the listed changes remove it.
            const auto changes = ostrel::unroute_changes(slots, a, t.control);
            if (changes.empty()) assign(gui, a, t.control);
            else apply_changes(gui, changes);
          },
          [&](const M::HoverRow& r) { m.hovered_row = r.row; },
          [&](const M::UnhoverRow& r) {
            if (m.hovered_row == r.row) m.hovered_row.reset();
          },
          [&](const M::AddRoute&) {
            const dravik::SlotSnapshots snapshot = read_slot_snapshots(gui.params());
            static constexpr uint8_t kSources[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
            const auto pair = dravik::first_unrouted_pair(kSources, snapshot);
            if (!pair) return;
            // Destination 0 marks a free slot. With destinations 1, 8, 0, 5 the new pair goes to
            // slot 2; if no slot is free the loop ends without sending anything.
            for (std::size_t k = 0; k < ostrel::kModSlots; ++k) {
              if (snapshot[k].destination != 0) continue;
              apply_changes(gui, ostrel::route_changes(slots[k], pair->source, pair->destination, 0.0f));
              return;
            }
          },
          [&](const M::RemoveRoute& r) {
            TOLVAR_CHECK(r.slot < ostrel::kModSlots, "routing row to remove out of range");
            // Only the destination is written, which frees the slot for AddRoute. Later slots are
            // not moved up, so the other routes keep their indices.
            const dravik::ParamChange change = dravik::enum_param_change(slots[r.slot].dst, 0);
            apply_changes(gui, std::span(&change, 1));
          },
          [&](const M::OpenRouting&) {
            // select_page leaves the status alone, so it is dropped here.
            m.status.reset();
            select_page(gui, page::kMod);
          },
      },
      message.v);
}

}  // namespace

// GCC 12 takes the text of a search message moved through the nested variants for one that may be
// read uninitialised; it is not (the variant's index guards it).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
EditorMessage browser_message(dravik::PresetBrowserMessage m) { return EditorMessage::Browser{std::move(m)}; }
#pragma GCC diagnostic pop

// The range is tested on the signed 32-bit value before narrowing: -255 cast straight to uint8_t
// would become 1 and pass for a preset.
uint8_t current_preset(const TolvarParams& params) {
  const int32_t v = params.preset.value();
  return v >= 1 && v < static_cast<int32_t>(dravik::kPresetCount) ? static_cast<uint8_t>(v) : 0;
}

// Each parameter stands in one group at most, so the order of the tests does not matter. One not
// listed, such as bend, falls through to kNone.
HighlightCode highlight_code(const TolvarParams& p, const host::ParamHandle& h) {
  using namespace highlight;
  if (is(h, p.strike)) return kStrike;
  if (is(h, p.pickup) || is(h, p.pickup_mix)) return kPickup;
  if (is(h, p.shape) || is(h, p.form) || is(h, p.material)) return kShape;
  if (is(h, p.mode_count)) return kCount;
  if (is(h, p.stiffness)) return kStiffness;
  if (is(h, p.tone)) return kTone;
  if (is(h, p.detune)) return kDetune;
  if (is(h, p.damping) || is(h, p.hf_tilt) || is(h, p.hf_loss) || is(h, p.key_track) || is(h, p.release_damp))
    return kDecay;
  if (is(h, p.attack) || is(h, p.attack_curve) || is(h, p.attack_stagger)) return kAttack;
  if (is(h, p.crash) || is(h, p.crash_threshold)) return kCrash;
  if (is(h, p.body) || is(h, p.body_amount) || is(h, p.body_size) || is(h, p.body_damp) || is(h, p.body_track))
    return kBody;
  return kNone;
}

ui::Task<GuiMessage> gui_update(TolvarGui& gui, GuiMessage message) {
  using G = GuiMessage;
  return std::visit(
      dravik::Overload{
          [&](G::Editor& e) -> ui::Task<GuiMessage> {
            const uint8_t current = current_preset(gui.params());
            const EditorStateUpdate r = editor_state_update(gui.editor, e.message, current);
            // The code has three readings: a handled tick, the index of a preset to load, or
            // anything else, which asks for no parameter work.
            if (r.code == kTickHandled) on_tick(gui, current);
            else if (r.code < dravik::kPresetCount) load(gui, r.code);
            return r.focus ? ui::Task<GuiMessage>::focus(std::string(*r.focus)) : ui::Task<GuiMessage>::none();
          },
          [&](G::Param& p) -> ui::Task<GuiMessage> {
            handle_param(gui, p.message);
            return {};
          },
          [&](G::SelectPage& s) -> ui::Task<GuiMessage> {
            select_page(gui, s.page);
            return {};
          },
          [&](G::HoverEnter& h) -> ui::Task<GuiMessage> {
            gui.hovered_section = h.section;
            return {};
          },
          [&](G::HoverLeave& h) -> ui::Task<GuiMessage> {
            if (gui.hovered_section == h.section) gui.hovered_section = highlight::kNone;
            return {};
          },
          [&](G::Modulation& m) -> ui::Task<GuiMessage> {
            handle_modulation(gui, m.message);
            // The pointer's position is shown only by the chip of a source being dragged: every
            // other move over the window leaves the view as it is.
            if (std::holds_alternative<ostrel::ModulationMessage::CursorMoved>(m.message.v) &&
                gui.modulation.pressed_source >= dravik::kModSourceCount)
              return ui::Task<GuiMessage>::view_unchanged();
            return {};
          },
          [&](G::FxRack& r) -> ui::Task<GuiMessage> {
            // The rack's outcome is either one gesture, which takes the same path as a knob's and
            // so also sets the highlight, or a batch of changes. Any other outcome touches no
            // parameter here.
            const ostrel::FxRackOutcome out = ostrel::fx_rack_update(gui.fx_rack, r.message, gui.params().fx_params);
            if (const auto* g = std::get_if<ostrel::FxRackOutcome::Gesture>(&out.v)) handle_param(gui, g->message);
            else if (const auto* c = std::get_if<ostrel::FxRackOutcome::Changes>(&out.v)) apply_changes(gui, c->changes);
            return {};
          },
      },
      message.v);
}

}  // namespace tolvar
