/*
 * Draws the piano strip and turns pointer and touch events into note releases and presses.
 * KeyboardLayout::compute derives the key geometry from bounds and range, and drawing, hit tests
 * and events start from it, so a key is struck where it is painted. draw_keyboard hashes the look
 * into a key and shows a kept raster of the unhovered keyboard; a hovered key's columns come from
 * a second, small raster. keyboard_event updates KeyboardState and returns the notes, of which the
 * caller has to publish the release before the press.
 */
#include "ostrel/src/widgets/keyboard.hpp"

#include <algorithm>
#include <cairo.h>

#include <cmath>

#include "ostrel/src/draw.hpp"

namespace ostrel {

namespace {

// White keys lying below each pitch class within its octave. A black key's entry names the
// boundary it sits on, so it equals the entry of the white key to its right.
constexpr int kWhitesBelow[12] = {0, 1, 1, 2, 2, 3, 4, 4, 5, 5, 6, 6};
constexpr ui::Color kBackground = ui::Color::rgb8(14, 15, 17);
constexpr ui::Color kZoneLabel{0.08f, 0.09f, 0.10f, 1.0f};

// The key colours; the inverted keyboard swaps light and dark.
struct KeyPalette {
  ui::Color white_base, white_face_top, white_face_bottom, white_label;
  ui::Color black_body_top, black_body_bottom, black_face_top, black_face_bottom, black_label;
};
constexpr ui::Color kLight{0.62f, 0.65f, 0.69f, 1};
constexpr ui::Color kDark{0.06f, 0.065f, 0.075f, 1};
constexpr ui::Color kLightFaceTop{0.74f, 0.76f, 0.79f, 1};
constexpr ui::Color kLightFaceBottom{0.86f, 0.875f, 0.89f, 1};
constexpr ui::Color kDarkFaceTop{0.12f, 0.13f, 0.15f, 1};
constexpr ui::Color kDarkFaceBottom{0.2f, 0.215f, 0.235f, 1};
constexpr ui::Color kLabelOnLight{0.47f, 0.5f, 0.54f, 1};
constexpr ui::Color kLabelOnDark{0.55f, 0.58f, 0.62f, 1};
constexpr KeyPalette kNormal{kLight, kLightFaceTop, kLightFaceBottom, kLabelOnLight,
                             kDark, {0.1f, 0.11f, 0.12f, 1}, kDarkFaceTop, kDarkFaceBottom, kLabelOnDark};
constexpr KeyPalette kInverted{kDark, kDarkFaceTop, kDarkFaceBottom, kLabelOnDark,
                               kLight, kLight, kLightFaceTop, kLightFaceBottom, kLabelOnLight};

// Red, green and blue scaled, alpha kept.
ui::Color scaled(ui::Color c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
// Red, green and blue raised by d (the hover lift).
ui::Color lifted(ui::Color c, float d) { return {c.r + d, c.g + d, c.b + d, c.a}; }

// Square top corners, bottom corners rounded by `radius`.
void fill_bottom_rounded(ui::Renderer& r, const ui::Rect& rect, float radius, const ui::Background& bg) {
  ui::Border border;
  border.radius = ui::Radius(0, 0, radius, radius);
  r.fill_quad(ui::Quad(rect, border, {}, false), bg);
}

// Encodes one code point as UTF-8, the lead byte first, then six bits per continuation byte.
// U+00E9 becomes 0xC3 0xA9: 0xE9 >> 6 is 3, and the low six bits are 0x29. A value of 0x110000 or
// more gives an empty string.
std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x110000) {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// The first match wins when two hints share a note. The pointer leads into `hints`, so it is good
// only while that vector is unchanged.
const KeyHint* hint_for(const std::vector<KeyHint>& hints, int note) {
  for (const KeyHint& h : hints)
    if (h.note == note) return &h;
  return nullptr;
}

std::optional<uint8_t> key_under(const ui::Rect& bounds, ui::Cursor cursor, std::optional<NoteRange> range) {
  const auto p = cursor.position();
  if (!p) return std::nullopt;
  return KeyboardLayout::compute(bounds, range).key_at(p->x, p->y);
}

}  // namespace

// Shifts the mask so that the pitch class's bit lands in bit 0. Needs note >= 0, since % keeps the
// sign and a negative shift is undefined.
bool is_black_key(int note) { return ((kBlackKeyMask >> (note % 12)) & 1) != 0; }

// Counts white keys from note 0: note 60 gives 7 * 5 + 0 = 35, and notes 61 and 62 both give 36.
int white_position(int note) { return 7 * (note / 12) + kWhitesBelow[note % 12]; }

std::string octave_label(int note) {
  std::string label(1, 'C');
  label += std::to_string(note / 12 - 1);
  return label;
}

// Without a range, whole octaves are closed by one more C, hence the minus one before dividing by
// 7. At 640 px, 32 keys fit, 31 / 7 truncates to 4 octaves, and the range is 36..84 with 29 white
// keys of about 22 px.
KeyboardLayout KeyboardLayout::compute(const ui::Rect& bounds, std::optional<NoteRange> range) {
  KeyboardLayout k;
  k.bounds = bounds;
  if (range) {
    k.low = range->low;
    k.high = range->high;
  } else {
    // One white key per 20 px; fmax/fmin also take a width that is not a number to one octave.
    const float fit = std::trunc((std::floor(bounds.width / 20.0f) - 1.0f) / 7.0f);
    // Clamped while still a float, because converting a NaN or out-of-range float to int is
    // undefined.
    const int octaves = static_cast<int>(std::fmin(std::fmax(fit, 1.0f), 10.0f));
    // Integer halving puts an odd octave above note 60: 3 octaves give 48..84.
    const int low = 60 - 12 * (octaves / 2);
    k.low = static_cast<uint8_t>(low);
    k.high = static_cast<uint8_t>(std::min(low + 12 * octaves, 127));
  }
  // A range without white keys, such as a single black note or low > high, gives 0; the full width
  // then stands in, which avoids dividing by zero.
  const int count = k.white_count();
  k.ww = count > 0 ? bounds.width / static_cast<float>(count) : bounds.width;
  k.bw = 0.6f * k.ww;
  k.bh = 0.62f * bounds.height;
  return k;
}

int KeyboardLayout::white_count() const {
  int count = 0;
  for (int n = low; n <= high; ++n) count += !is_black_key(n);
  return count;
}

// Positions are relative to low. A black low shares its white position with the next white key, so
// the first white key starts at bounds.x in that case too.
float KeyboardLayout::key_left(int note) const {
  const float boundary = bounds.x + static_cast<float>(white_position(note) - white_position(low)) * ww;
  return is_black_key(note) ? boundary - 0.5f * bw : boundary;
}

float KeyboardLayout::key_right(int note) const { return key_left(note) + (is_black_key(note) ? bw : ww); }

std::optional<uint8_t> KeyboardLayout::key_at(float px, float py) const {
  // Written as a negated test so that a NaN coordinate, which fails these comparisons, is rejected
  // too.
  if (!(px >= bounds.x && px < bounds.x + bounds.width && py >= bounds.y && py < bounds.y + bounds.height))
    return std::nullopt;
  if (low > high) return std::nullopt;
  // Black keys overlap the white ones, so they have to be tried first; below bh only white keys
  // are left to hit.
  if (py < bounds.y + bh) {
    for (int n = low; n <= high; ++n) {
      if (!is_black_key(n)) continue;
      const float left = key_left(n);
      if (left <= px && px < left + bw) return static_cast<uint8_t>(n);
    }
  }
  for (int n = low; n <= high; ++n) {
    if (is_black_key(n)) continue;
    const float left = key_left(n);
    if (left <= px && px < left + ww) return static_cast<uint8_t>(n);
  }
  return std::nullopt;
}

// Clips a..b to the visible notes, then moves a black end inward. No two black keys are
// neighbours, so one step reaches a white key: 61..63 on a 48..72 keyboard becomes 62..62, the
// width of one white key.
std::optional<std::pair<float, float>> KeyboardLayout::range_span(int a, int b) const {
  int s = std::max(a, static_cast<int>(low));
  int e = std::min(b, static_cast<int>(high));
  if (e < s) return std::nullopt;
  if (is_black_key(s) && s < high) ++s;
  if (is_black_key(e) && e > low) --e;
  const float x0 = key_left(s);
  const float x1 = key_right(e);
  if (x0 < x1) return std::make_pair(x0, x1);
  return std::nullopt;
}

ui::AngleGradient two_stop_gradient(ui::Color top, ui::Color bottom) {
  return vertical_gradient({{0.0f, top}, {1.0f, bottom}});
}

void draw_note_label(ui::Renderer& r, std::string_view text, float cx, float cy, ui::Color colour) {
  ui::TextRun run;
  run.content = text;
  run.font = ui::Font::with_family("Geist Mono");
  run.size = 9;
  run.line_height = 1.3f;
  run.bounds = {ui::TextRun::kInfinityF(), 18};
  run.align_x = ui::HAlign::Center;
  run.align_y = ui::VAlign::Center;
  run.wrapping = ui::Wrapping::None;
  const float inf = ui::TextRun::kInfinityF();
  r.fill_text(run, {cx, cy}, colour, ui::Rect(-inf, -inf, inf, inf));
}

namespace {

// FNV-1a over the values that decide the keyboard's pixels.
struct LookHash {
  uint64_t h = 14695981039346656037ull;
  template <class T>
  void add(const T& v) {
    // Hashes the raw bytes of v, so T must have no padding and hold no pointers; otherwise equal
    // looks could hash differently. That is why look_key feeds in strings and zones piece by
    // piece.
    const auto* b = reinterpret_cast<const unsigned char*>(&v);
    for (size_t i = 0; i < sizeof v; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  }
};

// The key under which the unhovered picture is kept. Whatever draw_keys reads from look, state or
// bounds has to be added here, or a change to it leaves the old picture on screen. The position is
// left out, so moving the keyboard does not alter the key; the hover is left out because
// draw_keyboard handles it separately.
uint64_t look_key(const KeyboardLook& look, const KeyboardState& state, const ui::Rect& bounds) {
  LookHash f;
  f.add(bounds.width);
  f.add(bounds.height);
  for (bool held : look.held) f.add(held);
  f.add(state.pressed ? static_cast<int>(state.pressed_note) : -1);
  f.add(look.key_hints.size());
  for (const KeyHint& hint : look.key_hints) {
    f.add(hint.note);
    f.add(hint.character);
  }
  f.add(look.zones.size());
  for (const KeyboardZone& zone : look.zones) {
    f.add(zone.colour);
    f.add(zone.low);
    f.add(zone.high);
    f.add(zone.label.size());
    for (char c : zone.label) f.add(c);
  }
  f.add(look.accent);
  f.add(look.range.has_value());
  if (look.range) {
    f.add(look.range->low);
    f.add(look.range->high);
  }
  f.add(look.inverted);
  return f.h;
}

// Draws the keyboard with `hovered` lifted (-1: none); keys wholly outside [x_lo, x_hi) are left out.
void draw_keys(ui::Renderer& r, const KeyboardLook& look, const KeyboardState& state, const ui::Rect& bounds,
               int hovered, float x_lo = -ui::TextRun::kInfinityF(), float x_hi = ui::TextRun::kInfinityF()) {
  const KeyboardLayout k = KeyboardLayout::compute(bounds, look.range);
  const KeyPalette& pal = look.inverted ? kInverted : kNormal;
  const float x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
  const bool hide_labels = k.labels_hidden();
  const ui::Color accent = look.accent;
  // The pointer's own note lights up at once, without waiting to appear in `held`. As `held` has
  // 128 entries, the range shown must not go past 127.
  auto lit = [&](int n) { return look.held[static_cast<size_t>(n)] || (state.pressed && state.pressed_note == n); };
  // A key's labels stay within it; one key's width of slack keeps them whole.
  auto outside = [&](int n) { return k.key_right(n) + k.ww + 1 < x_lo || k.key_left(n) - k.ww - 1 > x_hi; };

  fill_bottom_rounded(r, bounds, 3, kBackground);

  // White keys go down first, since the shadow strip, the black keys and the zones are painted
  // over them in that order.
  for (int n = k.low; n <= k.high; ++n) {
    if (is_black_key(n) || outside(n)) continue;
    const float left = k.key_left(n) + 0.5f;
    const float kw = std::max(k.ww - 1.0f, 0.0f);
    const bool on = lit(n);
    if (on) {
      fill_bottom_rounded(r, ui::Rect(left, y, kw, h - 1), 3, two_stop_gradient(scaled(accent, 0.78f), accent));
    } else {
      const float d = hovered == n ? 0.05f : 0.0f;
      fill_bottom_rounded(r, ui::Rect(left, y, kw, h), 3, pal.white_base);
      // The face stops 4 px short of the base, which leaves a lip at the bottom. A lit key is one
      // fill without that lip, so it looks pushed down.
      fill_bottom_rounded(r, ui::Rect(left, y, kw, h - 4), 1,
                          two_stop_gradient(lifted(pal.white_face_top, d), lifted(pal.white_face_bottom, d)));
    }
    if (hide_labels) continue;
    const ui::Color label = on ? scaled(accent, 0.4f) : pal.white_label;
    const float cx = left + kw / 2, cy = y + h - 4 - 7.2f;
    if (const KeyHint* hint = hint_for(look.key_hints, n))
      draw_note_label(r, utf8(hint->character), cx, cy, scaled(label, 0.7f));
    else if (n % 12 == 0)
      draw_note_label(r, octave_label(n), cx, cy, label);
  }

  fill_bottom_rounded(r, ui::Rect(x, y, w, 7), 0, two_stop_gradient({0, 0, 0, 0.45f}, {0, 0, 0, 0}));

  for (int n = k.low; n <= k.high; ++n) {
    if (!is_black_key(n) || outside(n)) continue;
    const float left = k.key_left(n);
    const bool on = lit(n);
    ui::AngleGradient body, face;
    // The strip of body left visible below the face: 6 px at rest and 2.5 px when lit, so a lit
    // face reaches lower.
    float inset;
    if (on) {
      body = two_stop_gradient(scaled(accent, 0.35f), scaled(accent, 0.5f));
      face = two_stop_gradient(scaled(accent, 0.75f), accent);
      inset = 2.5f;
    } else {
      const float d = hovered == n ? 0.06f : 0.0f;
      body = two_stop_gradient(pal.black_body_top, pal.black_body_bottom);
      face = two_stop_gradient(lifted(pal.black_face_top, d), lifted(pal.black_face_bottom, d));
      inset = 6;
    }
    fill_bottom_rounded(r, ui::Rect(left - 1, y, k.bw + 2, k.bh + 1), 3, kBackground);
    fill_bottom_rounded(r, ui::Rect(left, y, k.bw, k.bh), 2.5f, body);
    const float side = std::max(0.12f * k.bw, 1.5f);
    const ui::Rect face_rect(left + side, y, std::max(k.bw - 2 * side, 0.0f), std::max(k.bh - inset, 0.0f));
    fill_bottom_rounded(r, face_rect, 2, face);
    if (hide_labels || look.key_hints.empty()) continue;
    if (const KeyHint* hint = hint_for(look.key_hints, n))
      draw_note_label(r, utf8(hint->character), face_rect.x + face_rect.width / 2, y + (k.bh - inset) - 7.2f,
                      on ? scaled(accent, 0.35f) : pal.black_label);
  }

  for (const KeyboardZone& zone : look.zones) {
    const auto span = k.range_span(zone.low, zone.high);
    if (!span) continue;
    const auto [x0, x1] = *span;
    fill_rect(r, ui::Rect(x0, y, x1 - x0, h), zone.colour.with_alpha(0.28f));
    fill_rect(r, ui::Rect(x1 - 1, y, 2, h), zone.colour);
    // Estimates 6 px per byte of the label: four letters need a span wider than 4 * 6 + 2 = 26 px.
    // A label that does not fit is left out, not shortened.
    if (!zone.label.empty() && x1 - x0 - 2 > 6.0f * static_cast<float>(zone.label.size()))
      draw_note_label(r, zone.label, (x0 + x1) / 2, y + h - 12, kZoneLabel);
  }

  // Both start outside the note range, so hi stays -1 when no hint is visible and no bar is drawn.
  // Otherwise the bar runs from the lowest hinted key to the highest, across keys between them
  // that have no hint.
  int lo = 128, hi = -1;
  for (const KeyHint& hint : look.key_hints) {
    if (hint.note < k.low || hint.note > k.high) continue;
    lo = std::min(lo, static_cast<int>(hint.note));
    hi = std::max(hi, static_cast<int>(hint.note));
  }
  if (hi >= 0) {
    const float left = k.key_left(lo);
    fill_rect(r, ui::Rect(left + 0.5f, y, k.key_right(hi) - left - 1, 2), accent.with_alpha(0.8f));
  }
}

}  // namespace

namespace {

// Device pixels beyond any window, within cairo's fixed-point range.
constexpr double kFar = 1 << 20;

// Draws `fn` with cairo clipped to the device columns [x0, x1).
void in_columns(cairo_t* cr, double x0, double x1, const std::function<void()>& fn) {
  // The clip is set under the identity matrix so that x0 and x1 are device columns, then the
  // caller's matrix is put back for fn. cairo intersects clips, so an outer clip stays in force,
  // and cairo_restore drops this one.
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_rectangle(cr, x0, -kFar, x1 - x0, 2 * kFar);
  cairo_clip(cr);
  cairo_set_matrix(cr, &m);
  fn();
  cairo_restore(cr);
}

}  // namespace

void draw_keyboard(ui::Renderer& r, const KeyboardLook& look, const KeyboardState& state, const ui::Rect& bounds,
                   ui::Cursor cursor) {
  const KeyboardLayout k = KeyboardLayout::compute(bounds, look.range);
  int hovered = -1;  // the key under the pointer, -1 for none
  if (const auto p = cursor.position())
    if (const auto key = k.key_at(p->x, p->y)) hovered = *key;
  if (hovered >= 0 && (look.held[static_cast<size_t>(hovered)] || (state.pressed && state.pressed_note == hovered)))
    hovered = -1;  // a lit key shows no hover
  // Some two hundred fills and labels that change only with the held or pressed keys: painted
  // from one kept raster (a zone's edge line reaches a pixel past the last key).
  const uint64_t key = look_key(look, state, bounds);
  const ui::Rect extent(bounds.x - 2, bounds.y - 2, bounds.width + 4, bounds.height + 4);
  auto whole = [&] { r.draw_kept(key, extent, [&](ui::Renderer& keys) { draw_keys(keys, look, state, bounds, -1); }); };
  if (hovered < 0) {
    whole();
    return;
  }
  // The hover lifts only the key's face. The device columns around that face come from a small
  // raster of their own, drawn hovered; the rest from the kept raster of the whole keyboard.
  const bool black = is_black_key(hovered);
  // These edges have to match the ones draw_keys uses, where a white key is inset by half a pixel
  // on either side.
  const float face_left = black ? k.key_left(hovered) : k.key_left(hovered) + 0.5f;
  const float face_right = black ? k.key_right(hovered) : k.key_right(hovered) - 0.5f;
  cairo_t* cr = r.cairo();
  double x0 = face_left, x1 = face_right, y = bounds.y;
  cairo_user_to_device(cr, &x0, &y);
  cairo_user_to_device(cr, &x1, &y);
  // Negated so that NaN edges fail too. Columns too far out for cairo, or a mirrored x axis, fall
  // back to the picture without hover.
  if (!(std::abs(x0) < kFar / 2 && std::abs(x1) < kFar / 2 && x0 <= x1)) {
    whole();
    return;
  }
  // Rounded outwards to whole device pixels, so the three clips meet on pixel boundaries without a
  // blended seam. At 1.5 device pixels per unit, a face from 100.5 to 121.5 covers 150.75..182.25
  // and becomes columns 150..183.
  x0 = std::floor(x0);
  x1 = std::ceil(x1);
  in_columns(cr, -kFar, x0, whole);
  in_columns(cr, x1, kFar, whole);
  double ux0 = x0, ux1 = x1, uy = 0;
  cairo_device_to_user(cr, &ux0, &uy);
  cairo_device_to_user(cr, &ux1, &uy);
  const float lo = static_cast<float>(ux0), hi = static_cast<float>(ux1);
  // The hovered strip needs its own key. The edge offsets are part of it because the rounding
  // depends on where the keyboard falls on the pixel grid, which look_key ignores.
  LookHash f;
  f.add(key);
  f.add(hovered);
  f.add(lo - bounds.x);
  f.add(hi - bounds.x);
  in_columns(cr, x0, x1, [&] {
    r.draw_kept(f.h, ui::Rect(lo - 1, extent.y, hi - lo + 2, extent.height),
                [&](ui::Renderer& keys) { draw_keys(keys, look, state, bounds, hovered, lo, hi); });
  });
}

void draw_keyboard_whole(ui::Renderer& r, const KeyboardLook& look, const KeyboardState& state, const ui::Rect& bounds,
                         int hovered) {
  draw_keys(r, look, state, bounds, hovered);
}

KeyboardState::~KeyboardState() {
  if (pressed && release_when_gone) release_when_gone(pressed_note);
}

KeyboardNotes keyboard_event(KeyboardState& state, const ui::Event& event, const ui::Rect& bounds, ui::Cursor cursor,
                             std::optional<NoteRange> range, const std::function<void(uint8_t)>& release_when_gone,
                             ui::ShellBase& shell) {
  KeyboardNotes notes;
  auto press = [&](std::optional<uint8_t> key) {
    // A press beside the keys is not captured and leaves a held note as it is.
    if (!key) return;
    // A press that arrives while a note is still held (its release was lost, or a second
    // finger came down) releases that note first.
    if (state.pressed) notes.release = state.pressed_note;
    state.pressed = true;
    state.pressed_note = *key;
    state.release_when_gone = release_when_gone;
    notes.press = *key;
    shell.capture_event();
    shell.request_redraw();
  };
  auto release = [&] {
    // There is no bounds test, so a release anywhere ends the note. With no note held, the event
    // stays uncaptured.
    if (!state.pressed) return;
    state.pressed = false;
    notes.release = state.pressed_note;
    shell.capture_event();
    shell.request_redraw();
  };

  if (const auto* b = ui::event_as<ui::mouse::ButtonPressed>(event)) {
    if (b->button == ui::MouseButton::Left) press(key_under(bounds, cursor, range));
  } else if (const auto* f = ui::event_as<ui::touch::FingerPressed>(event)) {
    press(KeyboardLayout::compute(bounds, range).key_at(f->position.x, f->position.y));
  } else if (const auto* b = ui::event_as<ui::mouse::ButtonReleased>(event)) {
    if (b->button == ui::MouseButton::Left) release();
  } else if (ui::event_as<ui::touch::FingerLifted>(event) || ui::event_as<ui::touch::FingerLost>(event)) {
    release();
  } else if (ui::event_as<ui::mouse::CursorMoved>(event)) {
    const std::optional<uint8_t> key = key_under(bounds, cursor, range);
    // An empty key compares unequal to the held note, so leaving the keys ends it and clears
    // `pressed`; moving back on plays nothing until a new press. Sliding from 60 to 62 gives
    // release 60 and press 62.
    if (state.pressed && key != state.pressed_note) {
      // A glissando: the old key goes up, the new one (if any) goes down. Not captured.
      notes.release = state.pressed_note;
      state.pressed = key.has_value();
      if (key) {
        state.pressed_note = *key;
        state.release_when_gone = release_when_gone;
        notes.press = *key;
      }
      shell.request_redraw();
    }
    if (key.has_value() != state.hovered || (key && *key != state.hovered_note)) {
      state.hovered = key.has_value();
      if (key) state.hovered_note = *key;
      shell.request_redraw();
    }
  }
  return notes;
}

ui::MouseInteraction keyboard_cursor(const ui::Rect& bounds, ui::Cursor cursor, std::optional<NoteRange> range) {
  return key_under(bounds, cursor, range) ? ui::MouseInteraction::Pointer : ui::MouseInteraction::Inherit;
}

// The lambda shares ownership of the queue, so it can still be called after the widget is gone.
// With a null pointer it does nothing.
std::function<void(uint8_t)> held_notes_release(std::shared_ptr<dravik::HeldNotes> notes) {
  return [notes = std::move(notes)](uint8_t note) {
    if (notes) notes->push_gui_note(dravik::GuiNote::note_off(note));
  };
}

}  // namespace ostrel
