/*
 * Edits a single-line UTF-8 string from key presses and maps an x position to a caret. The caret
 * and the optional anchor are byte offsets into the caller's string, and the selection is the
 * range between them. apply_key first clamps both to the string, then tries the named keys, then
 * the ctrl or logo shortcuts, and last the typed text. Its EditResult tells the caller whether the
 * text changed, only the caret or selection moved, the input was submitted, or the key was not
 * used.
 */
#include "ui/widgets/text_input.hpp"

#include <cctype>
#include <cmath>

#include "ui/clipboard.hpp"

namespace ui {

// Returns a half-open byte range in ascending order, whichever way the selection was made: anchor
// 5 with caret 2 gives {2, 5}. No anchor, or one equal to the caret, gives an empty range at the
// caret.
std::pair<size_t, size_t> TextEditState::selection() const {
  if (!anchor || *anchor == caret) return {caret, caret};
  return {std::min(*anchor, caret), std::max(*anchor, caret)};
}

namespace {
// Steps back one code point by skipping UTF-8 continuation bytes (10xxxxxx). In "a" followed by a
// two-byte letter, 3 goes to 1 and not to 2, which would split the letter.
size_t prev_boundary(const std::string& s, size_t i) {
  if (i == 0) return 0;
  --i;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  return i;
}
size_t next_boundary(const std::string& s, size_t i) {
  if (i >= s.size()) return s.size();
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}
// Word characters: letters, digits and everything beyond ASCII; blanks and ASCII punctuation
// separate words.
bool is_word_byte(unsigned char c) { return c >= 0x80 || std::isalnum(c) || c == '_'; }
// The start of the word before i (skipping separators first).
size_t word_left(const std::string& s, size_t i) {
  while (i > 0 && !is_word_byte(static_cast<unsigned char>(s[i - 1]))) --i;
  while (i > 0 && is_word_byte(static_cast<unsigned char>(s[i - 1]))) --i;
  return i;
}
// The end of the word after i (skipping separators first).
size_t word_right(const std::string& s, size_t i) {
  while (i < s.size() && !is_word_byte(static_cast<unsigned char>(s[i]))) ++i;
  while (i < s.size() && is_word_byte(static_cast<unsigned char>(s[i]))) ++i;
  return i;
}
// What a typed or pasted text inserts into a single line: tabs and line breaks become blanks,
// other control characters go.
std::string single_line(std::string_view in) {
  std::string out;
  for (unsigned char c : in) {
    // A CR LF pair becomes two blanks, since each byte is handled alone. Bytes from 0x80 up pass
    // the test below, so UTF-8 sequences stay whole.
    if (c == '\t' || c == '\n' || c == '\r') out.push_back(' ');
    else if (c >= 0x20 && c != 0x7F) out.push_back(static_cast<char>(c));
  }
  return out;
}
// Matches either case, as shift or caps lock can change the character; lower must be a lowercase
// ASCII letter.
bool is_letter(const Key& key, char lower) {
  return key.character.size() == 1 && (key.character[0] == lower || key.character[0] == lower - 'a' + 'A');
}
}  // namespace

EditResult apply_key(TextEditState& st, std::string& value, const keyboard::KeyPressed& k) {
  // Alt with a key is a shortcut of someone else's (a host's menu), never text.
  if (k.modifiers.alt) return EditResult::Unused;
  // The offsets may date from a longer value; a caret of 8 in 5 bytes becomes 5, which keeps the
  // erase and insert calls below in range.
  st.caret = std::min(st.caret, value.size());
  if (st.anchor) st.anchor = std::min(*st.anchor, value.size());
  auto [s0, s1] = st.selection();
  bool has_sel = s1 > s0;
  // s0 and s1 are taken before any edit and not refreshed, so this may run only once per key
  // press.
  auto erase_selection = [&] {
    value.erase(s0, s1 - s0);
    st.caret = s0;
    st.anchor.reset();
  };
  auto insert = [&](const std::string& text) {
    if (text.empty()) return EditResult::None;  // an empty paste
    if (has_sel) erase_selection();
    st.anchor.reset();  // an empty selection left by a click must not swallow the next key
    // After a selection was erased the caret stands at its start, so the new text takes its place.
    value.insert(st.caret, text);
    st.caret += text.size();
    return EditResult::Changed;
  };
  const bool command = k.modifiers.ctrl || k.modifiers.logo;
  auto move = [&](size_t to) {
    if (k.modifiers.shift) {
      // The first shifted move pins the anchor at the old caret, so this must come before the
      // caret changes; later ones keep it and only stretch or shrink the range.
      if (!st.anchor) st.anchor = st.caret;
    } else {
      st.anchor.reset();
    }
    st.caret = to;
    return EditResult::Moved;
  };
  switch (k.key.named) {
    case NamedKey::Enter: return EditResult::Submit;
    case NamedKey::Backspace:
      if (has_sel) erase_selection();
      else if (st.caret > 0) {
        // An anchor equal to the caret would otherwise turn into a selection: with both at 3,
        // erasing one byte moves the caret to 2 and leaves 2 to 3 selected.
        st.anchor.reset();
        size_t p = prev_boundary(value, st.caret);
        value.erase(p, st.caret - p);
        st.caret = p;
      } else return EditResult::None;
      return EditResult::Changed;
    case NamedKey::Delete:
      if (has_sel) erase_selection();
      else if (st.caret < value.size()) {
        st.anchor.reset();
        value.erase(st.caret, next_boundary(value, st.caret) - st.caret);
      }
      else return EditResult::None;
      return EditResult::Changed;
    case NamedKey::ArrowLeft:
      // Word jumps start from the caret even when a selection exists, so they are tested before
      // the collapse below.
      if (command) return move(word_left(value, st.caret));
      // Without shift, the arrow collapses the selection to its near edge instead of stepping one
      // character further.
      if (has_sel && !k.modifiers.shift) { st.anchor.reset(); st.caret = s0; return EditResult::Moved; }
      return move(prev_boundary(value, st.caret));
    case NamedKey::ArrowRight:
      if (command) return move(word_right(value, st.caret));
      if (has_sel && !k.modifiers.shift) { st.anchor.reset(); st.caret = s1; return EditResult::Moved; }
      return move(next_boundary(value, st.caret));
    case NamedKey::Home: return move(0);
    case NamedKey::End: return move(value.size());
    default: break;
  }
  // Handled before the text below, so that a shortcut does not also type its letter.
  if (command) {
    if (is_letter(k.key, 'a')) {
      st.anchor = 0;
      st.caret = value.size();
      return EditResult::Moved;
    }
    if (is_letter(k.key, 'c') || is_letter(k.key, 'x')) {
      // With nothing selected the clipboard keeps what it held.
      if (!has_sel) return EditResult::None;
      clipboard::write(value.substr(s0, s1 - s0));
      // Copying alters neither text nor caret, so only a cut goes on to erase.
      if (is_letter(k.key, 'c')) return EditResult::None;
      erase_selection();
      return EditResult::Changed;
    }
    if (is_letter(k.key, 'v')) {
      auto pasted = clipboard::read();
      return pasted ? insert(single_line(*pasted)) : EditResult::None;
    }
    return EditResult::Unused;
  }
  std::string text;
  for (unsigned char c : k.text)
    if (c >= 0x20 && c != 0x7F) text.push_back(static_cast<char>(c));  // no control characters
  return text.empty() ? EditResult::Unused : insert(text);
}

// Returns the byte offset whose caret position lies nearest to x. A tie keeps the earlier offset
// because the comparison is strict, and an empty position list gives 0.
size_t caret_at(std::string_view value, const Font& font, float size, float x) {
  auto pos = FontSystem::instance().caret_positions(value, font, size);
  size_t best = 0;
  float best_d = __builtin_inff();
  for (size_t i = 0; i < pos.size(); ++i) {
    // Offsets inside a multi-byte character are no valid caret places; the end offset, equal to
    // value.size(), has no byte to test.
    if (i < value.size() && i > 0 && (static_cast<unsigned char>(value[i]) & 0xC0) == 0x80) continue;
    float d = std::abs(pos[i] - x);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

}  // namespace ui
