// The keyboard's picture: probes of the key colours (face gradient and lip, lit, hovered, black
// keys, the top shadow, a zone and the key-hint bar) on a 1100-wide keyboard (22 px white keys,
// C4 from x = 462), when key labels hide and zone labels still show, and a gallery of its states
// against reference images at scales 1 and 1.75.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <vector>

#include "dravik/src/computer_keyboard/computer_keyboard.hpp"
#include "ostrel/src/widgets/keyboard.hpp"
#include "tests/editor_support/editor_support.hpp"

using editor_support::near;
using editor_support::Rgba8;
using editor_support::rgba8;
using editor_support::ViewHarness;
using editor_support::ViewOptions;
using ostrel::Keyboard;
using ostrel::KeyboardZone;
using ostrel::NoteRange;

namespace {

using Board = Keyboard<int>;

struct Rgb {
  float r, g, b;
};
Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb times(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb plus(Rgb a, float d) { return {a.r + d, a.g + d, a.b + d}; }
Rgba8 px(Rgb c) { return rgba8(c.r, c.g, c.b); }

constexpr Rgb kAccent{1.0f, 138 / 255.0f, 61 / 255.0f};
constexpr Rgb kFaceTop{0.74f, 0.76f, 0.79f}, kFaceBottom{0.86f, 0.875f, 0.89f};
constexpr Rgb kBlackFaceTop{0.12f, 0.13f, 0.15f}, kBlackFaceBottom{0.2f, 0.215f, 0.235f};
constexpr Rgb kBlackBodyTop{0.06f, 0.065f, 0.075f}, kBlackBodyBottom{0.1f, 0.11f, 0.12f};

std::array<bool, 128> held_notes(std::initializer_list<int> notes) {
  std::array<bool, 128> held{};
  for (int n : notes) held[static_cast<size_t>(n)] = true;
  return held;
}

// One keyboard filling a window of its size.
ViewHarness<int> picture(std::function<Board()> make, ui::Size size, float scale = 1.0f) {
  return ViewHarness<int>([make] { return ui::Element<int>(make().height(ui::Length::fill())); },
                          ViewOptions{size, scale});
}

TEST(KeyboardPicture, KeyColours) {
  constexpr float kFaceX = 473, kBlackX = 484;  // the middles of C4 and of C♯4
  // The face of a white key runs 60 px (4 px of lip below); the body of a black key 39.68 px,
  // its face 6 px shorter (2.5 px when lit).
  auto face = [](float y) { return mix(kFaceTop, kFaceBottom, (y + 0.5f) / 60); };
  auto black_face = [](float y) { return mix(kBlackFaceTop, kBlackFaceBottom, (y + 0.5f) / 33.68f); };

  {
    auto h = picture([] { return Board(); }, {1100, 64});
    h.render();
    EXPECT_TRUE(near(h.pixel(473, 30), px(face(30)))) << "white face";
    EXPECT_TRUE(near(h.pixel(473, 62), px({0.62f, 0.65f, 0.69f}))) << "lip";
    EXPECT_TRUE(near(h.pixel(473, 3), px(times(face(3), 1 - 0.45f * (1 - 3.5f / 7))))) << "top shadow";
    EXPECT_TRUE(near(h.pixel(kBlackX, 20), px(black_face(20)))) << "black face";
    EXPECT_TRUE(near(h.pixel(kBlackX, 36), px(mix(kBlackBodyTop, kBlackBodyBottom, 36.5f / 39.68f)))) << "black body";

    // The hovered key is lifted by 0.05 (white) and 0.06 (black).
    h.move_to({kFaceX, 50});
    h.render();
    EXPECT_TRUE(near(h.pixel(473, 30), px(plus(face(30), 0.05f)))) << "hovered white";
    EXPECT_TRUE(near(h.pixel(kBlackX, 20), px(black_face(20)))) << "the black key is not hovered";
    h.move_to({kBlackX, 10});
    h.render();
    EXPECT_TRUE(near(h.pixel(kBlackX, 20), px(plus(black_face(20), 0.06f)))) << "hovered black";
    EXPECT_TRUE(near(h.pixel(473, 30), px(face(30)))) << "C4 no longer hovered";

    // Pressed by the pointer (no callbacks needed): lit like a held key.
    h.press();
    h.render();
    EXPECT_TRUE(near(h.pixel(kBlackX, 20), px(mix(times(kAccent, 0.75f), kAccent, 20.5f / 37.18f)))) << "pressed black";
    h.release();
  }
  {
    auto h = picture([] { return Board().held(held_notes({60, 61})); }, {1100, 64});
    h.render();
    EXPECT_TRUE(near(h.pixel(473, 30), px(mix(times(kAccent, 0.78f), kAccent, 30.5f / 63)))) << "held white";
    EXPECT_TRUE(near(h.pixel(473, 63), rgba8(14 / 255.0f, 15 / 255.0f, 17 / 255.0f), 3)) << "no lip when lit";
    EXPECT_TRUE(near(h.pixel(kBlackX, 20), px(mix(times(kAccent, 0.75f), kAccent, 20.5f / 37.18f)))) << "held black";
  }
  {
    // A blue zone over C4..C5 at alpha 0.28 with its 2 px edge line at the right end (x = 638),
    // and the key-hint bar along the top from C6 (x = 770) to E6 (x = 836).
    auto h = picture(
        [] {
          return Board()
              .zones({KeyboardZone{ui::Color{0, 0, 1, 1}, 60, 72, ""}})
              .key_hints({{84, U'A'}, {88, U'D'}, {120, U'Z'}});
        },
        {1100, 64});
    h.render();
    EXPECT_TRUE(near(h.pixel(473, 30), px(mix(face(30), {0, 0, 1}, 0.28f)))) << "zone";
    EXPECT_TRUE(near(h.pixel(637, 30), rgba8(0, 0, 1))) << "zone edge";
    EXPECT_TRUE(near(h.pixel(639, 50), px(face(50)))) << "after the zone";
    const Rgb under = times(face(0), 1 - 0.45f * (1 - 0.5f / 7));  // the face under the top shadow
    EXPECT_TRUE(near(h.pixel(775, 0), px(mix(under, kAccent, 0.8f)), 3)) << "hint bar";
    EXPECT_TRUE(near(h.pixel(830, 1), px(mix(under, kAccent, 0.8f)), 3)) << "hint bar";
    EXPECT_TRUE(near(h.pixel(775, 3), px(times(face(3), 1 - 0.45f * (1 - 3.5f / 7))))) << "below the bar";
    EXPECT_TRUE(near(h.pixel(765, 0), px(under), 3)) << "left of the bar";
    EXPECT_TRUE(near(h.pixel(840, 0), px(under), 3)) << "right of the bar";
  }
}

// The largest channel difference between two boxes of the last render, of 2·rx × 2·ry pixels
// centred on a and on b.
int box_difference(ViewHarness<int>& h, ui::Point a, ui::Point b, int rx, int ry) {
  int most = 0;
  for (int dy = -ry; dy < ry; ++dy)
    for (int dx = -rx; dx < rx; ++dx) {
      const Rgba8 p = h.pixel(static_cast<int>(a.x) + dx, static_cast<int>(a.y) + dy);
      const Rgba8 q = h.pixel(static_cast<int>(b.x) + dx, static_cast<int>(b.y) + dy);
      most = std::max({most, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
    }
  return most;
}

TEST(KeyboardPicture, KeyLabelsHideOnSmallKeysZoneLabelsStay) {
  // C4..C5: 8 white keys. The C4 label sits on the first key 11.2 px above the bottom; D4 at the
  // same height has no label, so the two boxes differ only when the label is drawn.
  struct Case {
    float width, height;
    bool labels;
  };
  const Case cases[] = {{120, 64, true}, {119, 64, false}, {240, 44, true}, {240, 43, false}};
  for (const Case& c : cases) {
    auto h = picture([] { return Board().range(NoteRange{60, 72}); }, {c.width, c.height});
    h.render();
    const float ww = c.width / 8;
    const float y = c.height - 11.2f;
    const int diff = box_difference(h, {ww / 2, y}, {ww * 1.5f, y}, 4, 3);
    if (c.labels) EXPECT_GT(diff, 40) << c.width << " × " << c.height;
    else EXPECT_LE(diff, 3) << c.width << " × " << c.height;
  }

  // Zone labels on the same small keys: drawn when the zone is wider than 6 px per byte + 2.
  struct ZoneCase {
    uint8_t low, high;
    const char* label;
    bool shown;
  };
  const ZoneCase zones[] = {{60, 72, "Pad", true}, {60, 62, "Pad", true}, {60, 62, "Longer", false}};
  for (const ZoneCase& z : zones) {
    auto zone_picture = [&](const char* label) {
      auto h = picture(
          [&] { return Board().range(NoteRange{60, 72}).zones({KeyboardZone{ui::Color{0, 0.6f, 0.3f, 1}, z.low, z.high, label}}); },
          {119, 64});
      h.render();
      return h;
    };
    auto with = zone_picture(z.label);
    auto without = zone_picture("");
    const ostrel::KeyboardLayout k = ostrel::KeyboardLayout::compute(ui::Rect(0, 0, 119, 64), NoteRange{60, 72});
    const auto span = k.range_span(z.low, z.high);
    ASSERT_TRUE(span);
    const int cx = static_cast<int>((span->first + span->second) / 2);
    int most = 0;
    for (int dy = -4; dy < 4; ++dy)
      for (int dx = -8; dx < 8; ++dx) {
        const Rgba8 p = with.pixel(cx + dx, 52 + dy), q = without.pixel(cx + dx, 52 + dy);
        most = std::max({most, std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
      }
    if (z.shown) EXPECT_GT(most, 40) << z.label << " " << int(z.low) << ".." << int(z.high);
    else EXPECT_EQ(most, 0) << z.label << " " << int(z.low) << ".." << int(z.high);
  }
}

// Four keyboards: held notes with the computer keyboard's letters (A..' on C4..F5) and its bar;
// zones (a black-to-black one among them) with a hovered key; the inverted palette; a low
// keyboard without key labels beside narrow keys whose zone label still shows.
ui::Element<int> gallery() {
  std::vector<ostrel::KeyHint> hints;
  for (const auto& [note, letter] : dravik::ComputerKeyboard().key_labels())
    hints.push_back({note, static_cast<char32_t>(letter)});
  const auto held = held_notes({48, 52, 55, 58, 67});
  std::vector<KeyboardZone> zones{
      {ostrel::DISPLAY_BLUE, 36, 47, "Bass"},
      {ostrel::DISPLAY_CYAN, 61, 70, "Lead"},
      {ui::Color::rgb8(230, 196, 74), 79, 84, "Hi"},
  };
  auto column = ui::Column<int>().spacing(8).padding(8);
  column.push(Board().width(704).held(held).key_hints(hints));
  column.push(Board().width(704).zones(zones));
  column.push(Board().width(704).inverted(true).held(held).key_hints(hints));
  column.push(ui::Row<int>()
                  .spacing(16)
                  .push(Board().width(300).height(40).range(NoteRange{60, 72}).held(held_notes({64, 66})))
                  .push(Board().width(119).range(NoteRange{60, 72}).zones({{ostrel::ACCENT, 60, 67, "Pad"}})));
  return column;
}

TEST(KeyboardPicture, Gallery) {
  for (float scale : {1.0f, 1.75f}) {
    ViewHarness<int> h(gallery, ViewOptions{{720, 304}, scale, std::nullopt, ostrel::SURFACE});
    h.move_to({8 + 704 * 14.5f / 29, 80 + 50});  // over C4 in the zones' keyboard, outside the zones
    EXPECT_TRUE(h.matches_reference(TOLVAR_REFERENCES, scale == 1.0f ? "keyboard_gallery_1" : "keyboard_gallery_1.75"));
  }
}

}  // namespace
