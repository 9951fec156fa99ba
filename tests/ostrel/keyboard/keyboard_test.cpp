// The on-screen keyboard: the key geometry for a width or an explicit range, hit testing, and
// the notes a press, a drag across the keys and a release send into the held-notes queue. Every
// test ends with the queue's whole history checked: each note-on followed by exactly one note-off
// of the same note before the next note-on, nothing left sounding, also when the keyboard goes
// away in the middle of a press.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/src/widgets/keyboard.hpp"
#include "tests/editor_support/editor_support.hpp"

using editor_support::ViewHarness;
using editor_support::ViewOptions;
using ostrel::KeyboardLayout;
using ostrel::NoteRange;
using Texts = std::vector<std::string>;

namespace {

// --- Geometry ------------------------------------------------------------------------------------

TEST(KeyboardLayout, TheRangeFollowsTheWidth) {
  struct Case {
    float width;
    int octaves, low, high;
  };
  const Case cases[] = {
      {0, 1, 60, 72},     {299, 1, 60, 72},    {300, 2, 48, 72},   {439, 2, 48, 72},
      {440, 3, 48, 84},   {1100, 7, 24, 108},  {1419, 9, 12, 120}, {1420, 10, 0, 120},
      {5000, 10, 0, 120},
  };
  for (const Case& c : cases) {
    const KeyboardLayout k = KeyboardLayout::compute(ui::Rect(0, 0, c.width, 64), std::nullopt);
    EXPECT_EQ((k.high - k.low) / 12, c.octaves) << c.width;
    EXPECT_EQ(k.low, c.low) << c.width;
    EXPECT_EQ(k.high, c.high) << c.width;
    EXPECT_EQ(k.low % 12, 0);
    EXPECT_EQ(k.high % 12, 0);
  }
}

TEST(KeyboardLayout, SevenOctavesInElevenHundredPixels) {
  const KeyboardLayout k = KeyboardLayout::compute(ui::Rect(0, 0, 1100, 64), std::nullopt);
  EXPECT_EQ(k.white_count(), 50);
  EXPECT_FLOAT_EQ(k.ww, 22.0f);
  EXPECT_FLOAT_EQ(k.bw, 13.2f);
  EXPECT_FLOAT_EQ(k.bh, 0.62f * 64);
  // C4 is the 22nd white key; C♯4 is centred on the boundary between C4 and D4.
  EXPECT_FLOAT_EQ(k.key_left(60), 462.0f);
  EXPECT_FLOAT_EQ(k.key_right(60), 484.0f);
  EXPECT_FLOAT_EQ(k.key_left(61), 484.0f - 6.6f);
  EXPECT_FLOAT_EQ(k.key_right(108), 1100.0f);
}

TEST(KeyboardLayout, AnExplicitRangeOfOneBlackKey) {
  const KeyboardLayout k = KeyboardLayout::compute(ui::Rect(10, 5, 300, 64), NoteRange{61, 61});
  EXPECT_EQ(k.white_count(), 0);
  EXPECT_FLOAT_EQ(k.ww, 300.0f);  // the whole width
  EXPECT_FLOAT_EQ(k.bw, 180.0f);
  EXPECT_FLOAT_EQ(k.key_left(61) + k.bw / 2, 10.0f);  // centred on the left edge
  EXPECT_EQ(k.key_at(10, 6), 61);
  EXPECT_EQ(k.key_at(99.9f, 6), 61);
  EXPECT_EQ(k.key_at(100, 6), std::nullopt);
  EXPECT_EQ(k.key_at(10, 50), std::nullopt);  // below the black key there is no white key
  // A zone over the range covers the lone black key.
  EXPECT_EQ(k.range_span(0, 127), std::make_pair(-80.0f, 100.0f));
}

TEST(KeyboardLayout, KeyAtTakesBlackKeysFirstInTheirTopPart) {
  const KeyboardLayout k = KeyboardLayout::compute(ui::Rect(0, 0, 1100, 64), std::nullopt);
  struct Case {
    float x, y;
    std::optional<uint8_t> want;
  };
  const Case cases[] = {
      {480, 10, 61},      {480, 39.6f, 61},   // C♯4 in the top 62 % (bh = 39.68)
      {480, 39.68f, 60},  {480, 63.9f, 60},   // the same x lower down: C4 beneath
      {486, 50, 62},      {477.5f, 10, 61},   // D4 below; the black key's left edge
      {477.3f, 10, 60},   {490.7f, 10, 62},   // just outside C♯4 on both sides
      {462, 10, 60},      {461.9f, 10, 59},   // B3 | C4 has no black key between
      {0, 0, 24},         {1099.9f, 63.9f, 108},
      {1100, 10, {}},     {-0.01f, 10, {}},    {500, 64, {}},  {500, -0.5f, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(k.key_at(c.x, c.y), c.want) << c.x << ", " << c.y;

  const KeyboardLayout reversed = KeyboardLayout::compute(ui::Rect(0, 0, 100, 64), NoteRange{72, 60});
  EXPECT_EQ(reversed.key_at(50, 50), std::nullopt);
}

TEST(KeyboardLayout, ZoneSpansSkipBlackEnds) {
  const KeyboardLayout k = KeyboardLayout::compute(ui::Rect(0, 0, 1100, 64), std::nullopt);
  using Span = std::optional<std::pair<float, float>>;
  struct Case {
    int a, b;
    Span want;
  };
  const Case cases[] = {
      {61, 70, Span({484, 594})},   // C♯4..A♯4: left edge of D4 to right edge of A4
      {60, 72, Span({462, 638})},
      {0, 127, Span({0, 1100})},    // clipped to the range shown
      {108, 108, Span({1078, 1100})},
      {61, 61, std::nullopt},       // one black key alone spans nothing
      {70, 61, std::nullopt},       // reversed
      {110, 127, std::nullopt},     // beyond the range shown
  };
  for (const Case& c : cases) EXPECT_EQ(k.range_span(c.a, c.b), c.want) << c.a << ".." << c.b;
}

TEST(KeyboardLayout, OctaveLabelsAndWhenLabelsHide) {
  EXPECT_EQ(ostrel::octave_label(60), "C4");
  EXPECT_EQ(ostrel::octave_label(0), "C-1");
  EXPECT_EQ(ostrel::octave_label(120), "C9");
  struct Case {
    float width, height;
    bool hidden;
  };
  // Range 60..72 has 8 white keys.
  const Case cases[] = {{120, 44, false}, {119.9f, 64, true}, {120, 43.9f, true}, {800, 64, false}};
  for (const Case& c : cases)
    EXPECT_EQ(KeyboardLayout::compute(ui::Rect(0, 0, c.width, c.height), NoteRange{60, 72}).labels_hidden(), c.hidden)
        << c.width << " × " << c.height;
}

// --- Notes ---------------------------------------------------------------------------------------

// What the keyboard publishes in these tests.
struct KeyMsg {
  bool press = false;
  uint8_t note = 0;
};
std::string text(const KeyMsg& m) { return (m.press ? "press " : "release ") + std::to_string(m.note); }

constexpr ui::Point kC4{470, 50};  // lower half: white keys only
constexpr ui::Point kD4{495, 50};
constexpr ui::Point kE4{515, 50};

class KeyboardNotes : public ::testing::Test {
 public:
  // A 1100-wide keyboard at the top of the window (keys 24..108, 22 px white keys), wired as the
  // editor wires it: a press is a note-on at 0.7, a release a note-off, both into the queue the
  // engine drains, and a note held when the widget goes away is released straight into it.
  ui::Element<KeyMsg> keyboard(std::optional<NoteRange> range = {}) const {
    return ostrel::Keyboard<KeyMsg>()
        .range(range)
        .on_press([](uint8_t n) { return KeyMsg{true, n}; })
        .on_release([](uint8_t n) { return KeyMsg{false, n}; })
        .release_when_gone(ostrel::held_notes_release(notes_));
  }
  ViewHarness<KeyMsg>& open(std::function<ui::Element<KeyMsg>()> view = {}) {
    if (!view) view = [this] { return keyboard(); };
    harness_ = std::make_unique<ViewHarness<KeyMsg>>(std::move(view), ViewOptions{{1100, 100}},
                                                     [this](const KeyMsg& m) {
                                                       notes_->push_gui_note(m.press ? dravik::GuiNote::note_on(m.note, 0.7f)
                                                                                     : dravik::GuiNote::note_off(m.note));
                                                     });
    return *harness_;
  }
  void close() { harness_.reset(); }

 protected:

  Texts messages() const {
    Texts out;
    for (const KeyMsg& m : harness_->messages()) out.push_back(text(m));
    return out;
  }
  // What reached the engine's queue since the last call ("on 60 0.7", "off 60").
  Texts queued() {
    Texts out;
    notes_->drain([&](dravik::GuiNote n) {
      std::string t = n.is_note_off() ? "off " : "on ";
      t += std::to_string(n.note());
      if (!n.is_note_off()) {
        t += ' ';
        t += n.velocity() == 0.7f ? "0.7" : std::to_string(n.velocity());
      }
      out.push_back(t);
      history_.push_back(n);
    });
    return out;
  }

  void TearDown() override {
    close();
    queued();
    // At most one note at a time; each note-on is followed by its note-off and nothing hangs.
    std::optional<uint8_t> sounding;
    for (size_t i = 0; i < history_.size(); ++i) {
      const dravik::GuiNote n = history_[i];
      if (n.is_note_off()) {
        ASSERT_TRUE(sounding.has_value()) << "note-off " << int(n.note()) << " without a note-on, entry " << i;
        ASSERT_EQ(*sounding, n.note()) << "entry " << i;
        sounding.reset();
      } else {
        ASSERT_FALSE(sounding.has_value()) << "note-on " << int(n.note()) << " while " << int(*sounding) << " sounds";
        sounding = n.note();
      }
    }
    EXPECT_FALSE(sounding.has_value()) << "note " << int(*sounding) << " hangs";
  }

  std::shared_ptr<dravik::HeldNotes> notes_ = std::make_shared<dravik::HeldNotes>();
  std::unique_ptr<ViewHarness<KeyMsg>> harness_;
  std::vector<dravik::GuiNote> history_;
};

TEST_F(KeyboardNotes, ADragAcrossTheKeysPlaysEachKeyInTurn) {
  auto& h = open();
  h.drag(kC4, kD4);
  EXPECT_EQ(messages(), (Texts{"press 60", "release 60", "press 62", "release 62"}));
  EXPECT_EQ(queued(), (Texts{"on 60 0.7", "off 60", "on 62 0.7", "off 62"}));

  // Along the top the black keys take their turn; moving within a key changes nothing.
  h.take_messages();
  h.advance(std::chrono::seconds(1));
  h.press_at({470, 10});
  h.move_to({474, 12});
  h.move_to({480, 10});
  h.move_to({495, 10});
  h.release();
  EXPECT_EQ(messages(), (Texts{"press 60", "release 60", "press 61", "release 61", "press 62", "release 62"}));
}

TEST_F(KeyboardNotes, DraggingOffReleasesAtOnceAndTheButtonReleaseSendsNothing) {
  auto& h = open();
  h.press_at(kC4);
  h.move_to({470, 80});  // below the keys
  EXPECT_EQ(messages(), (Texts{"press 60", "release 60"}));
  h.move_to(kD4);  // back over the keys with the button still down: nothing plays
  h.release();
  EXPECT_EQ(messages(), (Texts{"press 60", "release 60"}));
  EXPECT_EQ(queued(), (Texts{"on 60 0.7", "off 60"}));
}

TEST_F(KeyboardNotes, ASecondPressWithoutAReleaseReleasesTheFirstNote) {
  auto& h = open();
  h.press_at(kC4);
  h.press();  // the release of the first press was lost
  h.touch_press(7, kE4);  // a finger comes down while the mouse holds a note
  h.touch_lift(7, kE4);
  h.release();  // nothing is held any more
  EXPECT_EQ(messages(), (Texts{"press 60", "release 60", "press 60", "release 60", "press 64", "release 64"}));
}

TEST_F(KeyboardNotes, TouchPressesAndLiftsButFingerMovesAreIgnored) {
  auto& h = open();
  h.touch_press(1, kC4);
  h.touch_move(1, kE4);
  h.touch_lift(1, kE4);
  h.touch_press(2, kD4);
  h.touch_lost(2, kD4);
  EXPECT_EQ(messages(), (Texts{"press 60", "release 60", "press 62", "release 62"}));
}

TEST_F(KeyboardNotes, OtherButtonsAndPressesBesideTheKeysDoNothing) {
  auto& h = open([this] { return keyboard(NoteRange{61, 61}); });  // one black key, nothing below it
  h.press_at({5, 50}, {}, ui::MouseButton::Right);
  h.release(ui::MouseButton::Right);
  h.press_at({5, 50});
  h.release();
  h.press_at({5, 90});  // below the keyboard
  h.release();
  EXPECT_TRUE(messages().empty());
  h.advance(std::chrono::seconds(1));
  h.press_at({5, 10});
  h.release(ui::MouseButton::Right);
  h.release();
  EXPECT_EQ(messages(), (Texts{"press 61", "release 61"}));
}

TEST_F(KeyboardNotes, ARebuildKeepsTheHeldNote) {
  auto& h = open();
  h.press_at(kC4);
  h.rebuild();
  h.rebuild();
  h.release();
  EXPECT_EQ(queued(), (Texts{"on 60 0.7", "off 60"}));
}

TEST_F(KeyboardNotes, TheHeldNoteIsReleasedWhenTheKeyboardGoesAway) {
  struct Case {
    const char* what;
    std::function<void(KeyboardNotes&, ViewHarness<KeyMsg>&)> away;
  };
  const Case cases[] = {
      {"view without it", [](KeyboardNotes&, ViewHarness<KeyMsg>& h) {
         h.set_view([] { return ui::Element<KeyMsg>(ui::Space::with_width(ui::Length::fixed(10))); });
       }},
      {"page rebuilt around it", [](KeyboardNotes& t, ViewHarness<KeyMsg>& h) {
         h.set_view([&t] {
           return ui::Element<KeyMsg>(ui::Column<KeyMsg>().push(ui::text("Body")).push(t.keyboard()));
         });
       }},
      {"window closed", [](KeyboardNotes& t, ViewHarness<KeyMsg>&) { t.close(); }},
  };
  for (const Case& c : cases) {
    auto& h = open();
    h.drag(kD4, kD4);
    h.advance(std::chrono::seconds(1));
    h.press_at(kC4);
    EXPECT_EQ(queued(), (Texts{"on 62 0.7", "off 62", "on 60 0.7"})) << c.what;
    c.away(*this, h);
    EXPECT_EQ(queued(), (Texts{"off 60"})) << c.what;
    if (harness_) {
      h.release();  // the new view holds nothing: no second note-off
      EXPECT_EQ(messages(), (Texts{"press 62", "release 62", "press 60"})) << c.what;
      EXPECT_TRUE(queued().empty()) << c.what;
    }
  }
}

TEST_F(KeyboardNotes, ThePointingHandOverTheKeysOnly) {
  auto& h = open([this] { return keyboard(NoteRange{61, 61}); });
  auto cursor_at = [&](ui::Point p) {
    h.move_to(p);
    return h.window().runtime().mouse_interaction();
  };
  EXPECT_EQ(cursor_at({5, 10}), ui::MouseInteraction::Pointer);
  EXPECT_EQ(cursor_at({5, 50}), ui::MouseInteraction::Inherit);  // no key: the default arrow
  EXPECT_EQ(cursor_at({5, 90}), ui::MouseInteraction::Inherit);
}

}  // namespace
