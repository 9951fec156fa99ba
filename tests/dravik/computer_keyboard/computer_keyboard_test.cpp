// The computer keyboard's notes, octave keys and release rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "dravik/src/computer_keyboard/computer_keyboard.hpp"

using namespace dravik;

namespace {

// "+60@0.7" for a note-on, "-60" for a note-off, "" for none.
std::string show(const std::optional<GuiNote>& n) {
  if (!n) return "";
  char buf[32];
  // A note-off that carries a velocity gets a trailing "?", so a match with "-60" also proves its
  // velocity is 0. For a note-on, %g keeps six significant digits, which is why 0.7f prints as
  // plain 0.7.
  if (n->is_note_off())
    std::snprintf(buf, sizeof buf, "-%d%s", n->note(), n->velocity() == 0.0f ? "" : "?");
  else
    std::snprintf(buf, sizeof buf, "+%d@%g", n->note(), n->velocity());
  return buf;
}

}  // namespace

TEST(ComputerKeyboard, KeysPlayFromCOfTheOctave) {
  ComputerKeyboard k;
  EXPECT_EQ(k.octave(), 4);
  EXPECT_EQ(show(k.key_down('a')), "+60@0.7");
  EXPECT_EQ(show(k.key_down('a')), "") << "a held key plays once";
  EXPECT_EQ(show(k.key_down('w')), "+61@0.7");
  // The quote key is the last of the 18 slots, 17 semitones above the octave's C: 60 + 17 = 77.
  // The semicolon is one slot lower, at 76.
  EXPECT_EQ(show(k.key_down('\'')), "+77@0.7");
  EXPECT_EQ(show(k.key_down(';')), "+76@0.7");
  EXPECT_EQ(show(k.key_up('a')), "-60");
  EXPECT_EQ(show(k.key_up('a')), "") << "a free key ends nothing";
  // Keys outside the table, upper case included, do nothing.
  for (const uint32_t c : {uint32_t{'q'}, uint32_t{'A'}, uint32_t{'1'}, uint32_t{0}, uint32_t{0x00E9}}) {
    EXPECT_EQ(show(k.key_down(c)), "") << c;
    EXPECT_EQ(show(k.key_up(c)), "") << c;
  }
}

TEST(ComputerKeyboard, AReleaseEndsTheNoteTheKeyStarted) {
  ComputerKeyboard k;
  EXPECT_EQ(show(k.key_down('a')), "+60@0.7");
  EXPECT_EQ(show(k.key_down('x')), "");
  EXPECT_EQ(k.octave(), 5);
  // The octave is 5 by now, where this key means 72. The release must still name 60, the note that
  // was started, or that note would hang.
  EXPECT_EQ(show(k.key_up('a')), "-60");
  EXPECT_EQ(show(k.key_down('a')), "+72@0.7");
}

TEST(ComputerKeyboard, OctaveKeysStopAtTheirLimits) {
  ComputerKeyboard k;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(show(k.key_down('x')), "");
  EXPECT_EQ(k.octave(), 8);
  EXPECT_EQ(show(k.key_down('x')), "");
  EXPECT_EQ(k.octave(), 8);
  // A note is 12 * (octave + 1) + slot, here 12 * 9 + 17 = 125, so even the highest key stays
  // within MIDI's 127.
  EXPECT_EQ(show(k.key_down('\'')), "+125@0.7") << "the top key of the top octave";
  // Eight presses go from 8 down to 0; the ninth already meets the lower limit.
  for (int i = 0; i < 9; ++i) k.key_down('z');
  EXPECT_EQ(k.octave(), 0);
  EXPECT_EQ(show(k.key_down('z')), "");
  EXPECT_EQ(k.octave(), 0);
  EXPECT_EQ(show(k.key_down('a')), "+12@0.7");
  // Octave keys have no release.
  EXPECT_EQ(show(k.key_up('x')), "");
  EXPECT_EQ(show(k.key_up('z')), "");
}

TEST(ComputerKeyboard, ReleaseAllEndsHeldKeysInSlotOrder) {
  ComputerKeyboard k;
  k.key_down('k');
  k.key_down('a');
  k.key_down('s');
  k.key_up('s');
  const std::vector<GuiNote> offs = k.release_all();
  ASSERT_EQ(offs.size(), 2u);
  // The k key went down first but sits in slot 12, after a in slot 0, so its note 72 comes second.
  // The s key was let go before and adds nothing.
  EXPECT_EQ(show(offs[0]), "-60");
  EXPECT_EQ(show(offs[1]), "-72");
  EXPECT_TRUE(k.release_all().empty());
  // The key may still be physically down after release_all, so its later release must not end the
  // note twice.
  EXPECT_EQ(show(k.key_up('a')), "");
}

TEST(ComputerKeyboard, LabelsFollowTheOctave) {
  ComputerKeyboard k;
  const auto labels = k.key_labels();
  ASSERT_EQ(labels.size(), 18u);
  const char expected[] = "AWSEDFTGYHUJKOLP;'";
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // Labels come in semitone order, so the index is also the distance from the octave's C.
    EXPECT_EQ(labels[i].first, 60 + i);
    EXPECT_EQ(labels[i].second, expected[i]);
  }
  k.key_down('z');
  EXPECT_EQ(k.key_labels().front().first, 48);
  EXPECT_EQ(k.key_labels().back().first, 65);
}
