#pragma once
// The on-screen keyboard: the piano strip at the bottom of every page. It shows a range of keys
// that fits its width (or an explicit range), lights the sounding notes and the key played with
// the pointer, shows key hints (computer-keyboard letters) and coloured zones, and turns presses,
// drags across keys and releases into note messages through two callbacks. It carries no
// velocity: the editor answers a press with a note-on and a release with a note-off in the
// held-notes queue.
//
//   row.push(ostrel::Keyboard<GuiMessage>()
//                .held(state.held)
//                .on_press(keyboard_press_message)
//                .on_release(keyboard_release_message)
//                .release_when_gone(ostrel::held_notes_release(shared.held_notes)));
//
// At most one note is held by the pointer. Every published press is followed by exactly one
// release of the same note: on the button's release, when the pointer moves to another key or
// off the keys, before a second press that came without a release, and, when the widget goes
// away holding a note (page rebuilt, window closed), through `release_when_gone`, because no
// message can be published then.
//
// KeyboardLayout is the one key geometry, recomputed for every draw, event and cursor query.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dravik/src/held_notes.hpp"
#include "ostrel/src/palette.hpp"
#include "ui/widget.hpp"

namespace ostrel {

// Notes are 0..127 here. Pitch classes 1, 3, 6, 8 and 10 are black keys.
inline constexpr uint16_t kBlackKeyMask = 0x54A;
bool is_black_key(int note);
// The white position of a note: 7 per octave plus the white keys below it in its octave.
int white_position(int note);
// "C4" for 60: the octave label of a C.
std::string octave_label(int note);

// A computer-keyboard letter shown on the key it plays.
struct KeyHint {
  uint8_t note = 0;
  char32_t character = 0;
};

// A highlighted range of notes (low <= high, as the editor sorts them).
struct KeyboardZone {
  ui::Color colour;
  uint8_t low = 0, high = 0;
  std::string label;
};

struct NoteRange {
  uint8_t low = 0, high = 0;
};

struct KeyboardLayout {
  ui::Rect bounds;
  float ww = 0;  // white-key width
  float bw = 0;  // black-key width
  float bh = 0;  // black-key height
  uint8_t low = 0, high = 0;

  // The explicit range, or as many octaves (1..10) as fit one white key per 20 px, centred on C4.
  static KeyboardLayout compute(const ui::Rect& bounds, std::optional<NoteRange> range);

  // The key under a point: black keys first in their upper part, then white keys.
  std::optional<uint8_t> key_at(float px, float py) const;
  // From the left edge of the first white key of low..high to the right edge of the last one (a
  // black key at either end is skipped when a white key lies inside the range).
  std::optional<std::pair<float, float>> range_span(int a, int b) const;

  // A key's left and right edges (white: ww wide; black: bw wide, centred on the boundary).
  float key_left(int note) const;
  float key_right(int note) const;
  // The number of white keys in low..high.
  int white_count() const;
  // Key labels are left out on narrow or low keys.
  bool labels_hidden() const { return ww < 15 || bounds.height < 44; }
};

// Linear gradient from the top colour (offset 0) to the bottom colour (offset 1).
ui::AngleGradient two_stop_gradient(ui::Color top, ui::Color bottom);
// One label in Geist Mono 9, centred on (cx, cy), not clipped.
void draw_note_label(ui::Renderer& r, std::string_view text, float cx, float cy, ui::Color colour);

// Kept by the toolkit between frames. Destroying it while a note is held hands that note to
// `release_when_gone` (when there is one), so the note does not hang.
struct KeyboardState {
  KeyboardState() = default;
  KeyboardState(const KeyboardState&) = delete;
  KeyboardState& operator=(const KeyboardState&) = delete;
  ~KeyboardState();

  bool pressed = false;
  uint8_t pressed_note = 0;
  bool hovered = false;
  uint8_t hovered_note = 0;
  // Taken from the widget at each press.
  std::function<void(uint8_t)> release_when_gone;
};

// Everything the keyboard draws from (all but the callbacks).
struct KeyboardLook {
  std::vector<KeyHint> key_hints;
  std::vector<KeyboardZone> zones;
  ui::Length width = ui::Length::fill();
  ui::Length height = ui::Length::fixed(64);
  std::array<bool, 128> held{};
  ui::Color accent = ACCENT;
  std::optional<NoteRange> range;
  bool inverted = false;
};

void draw_keyboard(ui::Renderer& r, const KeyboardLook& look, const KeyboardState& state, const ui::Rect& bounds,
                   ui::Cursor cursor);
// The same picture in one pass over every key, `hovered` (-1: none) lifted: slower, for comparison.
void draw_keyboard_whole(ui::Renderer& r, const KeyboardLook& look, const KeyboardState& state, const ui::Rect& bounds,
                         int hovered);

// What an event asks the keyboard to publish: first the release, then the press.
struct KeyboardNotes {
  std::optional<uint8_t> release;
  std::optional<uint8_t> press;
};
// Updates the state for one event, sets the shell's flags and returns the notes to publish.
KeyboardNotes keyboard_event(KeyboardState& state, const ui::Event& event, const ui::Rect& bounds, ui::Cursor cursor,
                             std::optional<NoteRange> range, const std::function<void(uint8_t)>& release_when_gone,
                             ui::ShellBase& shell);

// The cursor over the keyboard: the pointing hand over a key.
ui::MouseInteraction keyboard_cursor(const ui::Rect& bounds, ui::Cursor cursor, std::optional<NoteRange> range);

// A `release_when_gone` that pushes the note-off into the engine's queue directly.
std::function<void(uint8_t)> held_notes_release(std::shared_ptr<dravik::HeldNotes> notes);

template <class M>
class Keyboard final : public ui::Widget<M> {
 public:
  using NoteMessage = std::function<M(uint8_t)>;

  Keyboard() = default;

  Keyboard&& key_hints(std::vector<KeyHint> hints) { look_.key_hints = std::move(hints); return std::move(*this); }
  Keyboard&& zones(std::vector<KeyboardZone> zones) { look_.zones = std::move(zones); return std::move(*this); }
  Keyboard&& width(ui::Length w) { look_.width = w; return std::move(*this); }
  Keyboard&& height(ui::Length h) { look_.height = h; return std::move(*this); }
  // The sounding notes, indexed by note number.
  Keyboard&& held(const std::array<bool, 128>& held) { look_.held = held; return std::move(*this); }
  Keyboard&& accent(ui::Color c) { look_.accent = c; return std::move(*this); }
  Keyboard&& on_press(NoteMessage f) { on_press_ = std::move(f); return std::move(*this); }
  Keyboard&& on_release(NoteMessage f) { on_release_ = std::move(f); return std::move(*this); }
  // Shows low..high instead of the range that fits the width.
  Keyboard&& range(std::optional<NoteRange> r) { look_.range = r; return std::move(*this); }
  // Swaps the light and dark key colours.
  Keyboard&& inverted(bool on) { look_.inverted = on; return std::move(*this); }
  // Called with the held note when the widget goes away holding it.
  Keyboard&& release_when_gone(std::function<void(uint8_t)> f) { gone_ = std::move(f); return std::move(*this); }

  const KeyboardLook& look() const { return look_; }

  ui::Lengths size() const override { return {look_.width, look_.height}; }
  ui::LayoutNode layout(ui::Tree&, const ui::Limits& limits) override {
    return ui::LayoutNode(limits.resolve(look_.width, look_.height, {0, 0}));
  }
  void draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle&, ui::Layout layout, ui::Cursor cursor,
            const ui::Rect&) const override {
    draw_keyboard(renderer, look_, tree.state_as<KeyboardState>(), layout.bounds(), cursor);
  }
  ui::Tag tag() const override { return ui::Tag::of<KeyboardState>(); }
  std::unique_ptr<ui::StateBase> state() const override { return ui::make_state<KeyboardState>(); }
  void on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor, ui::Shell<M>& shell,
                const ui::Rect&) override {
    const KeyboardNotes notes =
        keyboard_event(tree.state_as<KeyboardState>(), event, layout.bounds(), cursor, look_.range, gone_, shell);
    if (notes.release && on_release_) shell.publish(on_release_(*notes.release));
    if (notes.press && on_press_) shell.publish(on_press_(*notes.press));
  }
  ui::MouseInteraction mouse_interaction(const ui::Tree&, ui::Layout layout, ui::Cursor cursor,
                                         const ui::Rect&) const override {
    return keyboard_cursor(layout.bounds(), cursor, look_.range);
  }

 private:
  KeyboardLook look_;
  NoteMessage on_press_, on_release_;
  std::function<void(uint8_t)> gone_;
};

}  // namespace ostrel
