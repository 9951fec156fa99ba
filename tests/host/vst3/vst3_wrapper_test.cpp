/*
 * Checks the conversions between the VST3 interface and the host layer: text in both directions,
 * group paths to units, controllers presented as parameters, parameter flags, and note events. The
 * tests call the functions directly, with no running plug-in. The unit table keeps state, and its
 * ids depend on the order of the add_path() calls. Bad input is replaced, clamped or refused with
 * an empty result depending on the function, and the tables pin down which.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "vst3/convert.hpp"
#include "vst3/events.hpp"
#include "vst3/midi_mapping.hpp"
#include "vst3/param_flags.hpp"
#include "vst3/units.hpp"

namespace host::vst3 {
namespace {

// The buffer starts full of '#', so a zero in the last unit shows that the tail was written too.
// Going through c_str() cuts the result at the first terminator.
std::u16string to_u16(std::string_view utf8, size_t capacity = 128) {
  std::u16string buf(capacity, u'#');
  utf8_to_utf16(utf8, buf.data(), capacity);
  EXPECT_EQ(buf.back(), 0) << "always terminated and zero-filled";
  return std::u16string(buf.c_str());
}

TEST(Vst3Text, Utf8ToUtf16) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
  };
  // Each byte of a malformed sequence becomes its own U+FFFD: the encoded surrogate has three
  // bytes and gives three, the value above U+10FFFF gives four.
  const Case cases[] = {
      {"ascii", "Note Input", u"Note Input"},
      {"two bytes", "1.00\xC3\x97", u"1.00\u00D7"},
      {"three bytes", "\xE2\x82\xAC 5", u"\u20AC 5"},
      {"four bytes make a surrogate pair", "a\xF0\x9D\x84\x9E", u"a\U0001D11E"},
      {"lone lead byte", "x\xC3", u"x\uFFFD"},
      {"invalid byte", "\xFFy", u"\uFFFDy"},
      {"overlong encoding", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"empty", "", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(to_u16(c.utf8), c.utf16) << c.name;
}

TEST(Vst3Text, Utf16FieldsAreCutAtWholeCodePoints) {
  EXPECT_EQ(to_u16("abcdef", 4), u"abc");
  // "a" plus a pair needs three units; two fit before the terminator.
  EXPECT_EQ(to_u16("a\xF0\x9D\x84\x9E", 3), u"a");
  EXPECT_EQ(to_u16("a\xF0\x9D\x84\x9E", 4), u"a\U0001D11E");
  EXPECT_EQ(to_u16(std::string(300, 'x')).size(), 127u);
}

TEST(Vst3Text, Utf16ToUtf8) {
  const char16_t pair[] = u"\U0001D11E\u00D7z";
  EXPECT_EQ(utf16_to_utf8(pair, 128), "\xF0\x9D\x84\x9E\xC3\x97z");
  const char16_t lone_high[] = {u'a', 0xD800, u'b', 0};
  // The literal is split before "b" because the hex escape would otherwise take it as another
  // digit.
  EXPECT_EQ(utf16_to_utf8(lone_high, 128), "a\xEF\xBF\xBD" "b");
  const char16_t lone_low[] = {0xDC00, 0};
  EXPECT_EQ(utf16_to_utf8(lone_low, 128), "\xEF\xBF\xBD");
  // Not terminated: stops at max_units; a pair cut by it is not read past the end.
  const char16_t unterminated[] = {u'a', u'b', 0xD834, 0xDD1E};
  EXPECT_EQ(utf16_to_utf8(unterminated, 2), "ab");
  EXPECT_EQ(utf16_to_utf8(unterminated, 3), "ab\xEF\xBF\xBD");
  EXPECT_EQ(utf16_to_utf8(nullptr, 128), "");
}

TEST(Vst3Text, CopyTextKeepsUtf8SequencesWhole) {
  char field[6];
  copy_text(field, sizeof field, "abcdefgh");
  EXPECT_STREQ(field, "abcde");
  copy_text(field, sizeof field, "abcd\xC3\x97");  // "×" would straddle the end
  EXPECT_STREQ(field, "abcd");
  EXPECT_EQ(field[5], 0);
  copy_text(field, sizeof field, "ab");
  // Compares all six bytes: the c and d of the previous text have to be overwritten with zeros,
  // not just hidden behind a terminator. The explicit length 6 keeps the zeros in the expected
  // string.
  EXPECT_EQ(std::string(field, sizeof field), std::string("ab\0\0\0\0", 6));
}

TEST(Vst3Units, TreeFromGroupPathsInOrderOfFirstAppearance) {
  UnitTable t;
  EXPECT_EQ(t.add_path(""), kRootUnitId);
  EXPECT_EQ(t.add_path("Env 1"), 1);
  EXPECT_EQ(t.add_path("Mod matrix/Mod slot 3"), 3);  // "Mod matrix" is made first, as 2
  EXPECT_EQ(t.add_path("Mod matrix/Mod slot 4"), 4);
  EXPECT_EQ(t.add_path("Env 1"), 1);
  EXPECT_EQ(t.add_path("Mod matrix"), 2);
  // Creates three units in one call, Effects as 5, FX order 3 as 6 and Deep as 7, and returns the
  // innermost. With the root that makes 8.
  EXPECT_EQ(t.add_path("Effects/FX order 3/Deep"), 7);
  ASSERT_EQ(t.size(), 8u);
  struct Expected {
    UnitID parent;
    const char* name;
  };
  const Expected expected[] = {{kNoParentUnitId, "Root"}, {0, "Env 1"},   {0, "Mod matrix"}, {2, "Mod slot 3"},
                               {2, "Mod slot 4"},         {0, "Effects"}, {5, "FX order 3"}, {6, "Deep"}};
  for (size_t i = 0; i < t.size(); ++i) {
    EXPECT_EQ(t.at(i).id, static_cast<UnitID>(i));
    EXPECT_EQ(t.at(i).parent, expected[i].parent) << i;
    EXPECT_EQ(t.at(i).name, expected[i].name) << i;
  }
}

TEST(Vst3Midi, ParametersStandForControllerEvents) {
  struct Case {
    int16_t cc;
    NoteEventKind kind;
    uint8_t controller;
    // Value at rest: pitch bend is centred at 0.5, the others start at 0.
    double rest;
  };
  // The row order must match the id layout, since k is the offset inside a channel's block of 8
  // ids: channel 9 with CC 64 is kMidiParamBase + 9 * 8 + 3.
  const Case cases[] = {
      {1, NoteEventKind::Controller, 1, 0.0},     {2, NoteEventKind::Controller, 2, 0.0},
      {11, NoteEventKind::Controller, 11, 0.0},   {64, NoteEventKind::Controller, 64, 0.0},
      {120, NoteEventKind::Controller, 120, 0.0}, {123, NoteEventKind::Controller, 123, 0.0},
      {kAfterTouch, NoteEventKind::ChannelPressure, 0, 0.0},
      {kPitchBend, NoteEventKind::PitchBend, 0, 0.5},
  };
  for (int16_t channel : {0, 9, 15}) {
    for (size_t k = 0; k < std::size(cases); ++k) {
      const Case& c = cases[k];
      const auto id = midi_param_for_controller(0, channel, c.cc);
      ASSERT_TRUE(id.has_value());
      EXPECT_EQ(*id, kMidiParamBase + static_cast<uint32_t>(channel) * 8 + k);
      EXPECT_TRUE(is_midi_param(*id));
      EXPECT_EQ(midi_param_controller(*id), c.cc);
      EXPECT_EQ(midi_param_default(*id), c.rest);
      const auto e = midi_param_event(*id, 0.25, 17);
      ASSERT_TRUE(e.has_value());
      EXPECT_EQ(e->kind, c.kind);
      EXPECT_EQ(e->offset, 17u);
      EXPECT_EQ(e->value, 0.25f);
      if (c.kind == NoteEventKind::Controller) {
        EXPECT_EQ(e->controller, c.controller);
      }
    }
  }
  EXPECT_EQ(midi_param_title(kMidiParamBase + 3), "MIDI CC 64 [Ch 1]");
  EXPECT_EQ(midi_param_title(kMidiParamBase + 15 * 8 + 7), "Pitch Bend [Ch 16]");
  EXPECT_EQ(midi_param_title(kMidiParamBase + 8 + 6), "Channel Pressure [Ch 2]");

  for (int16_t cc : {0, 7, 65, 121, 127, 130, -1}) EXPECT_FALSE(midi_param_for_controller(0, 0, cc)) << cc;
  EXPECT_FALSE(midi_param_for_controller(1, 0, 1));
  EXPECT_FALSE(midi_param_for_controller(0, 16, 1));
  EXPECT_FALSE(is_midi_param(kMidiParamBase - 1));
  // 16 channels * 8 ids = 128, so the last valid id is kMidiParamBase + 127.
  EXPECT_FALSE(is_midi_param(kMidiParamBase + 128));

  const ParamID bend = kMidiParamBase + 7;
  EXPECT_FALSE(midi_param_event(bend, std::nan(""), 0));
  // Values outside 0..1 clamp to the nearer end, while not-a-number yields no event.
  EXPECT_EQ(midi_param_event(bend, 3.0, 0)->value, 1.0f);
  EXPECT_EQ(midi_param_event(bend, -1.0, 0)->value, 0.0f);
  EXPECT_FALSE(midi_param_event(12345, 0.5, 0));
}

TEST(Vst3Params, FlagBitsAsTheHostSeesThem) {
  constexpr int32_t kAuto = ParameterInfo::kCanAutomate;
  constexpr int32_t kHidden = ParameterInfo::kIsHidden | ParameterInfo::kIsReadOnly;
  constexpr int32_t kBypass = ParameterInfo::kIsBypass;
  struct Case {
    uint32_t host;
    int32_t vst3;
  };
  // Value 1 marks bypass, 2 takes away automation and 4 hides. Hiding also makes the parameter
  // read-only and drops automation, so 4 and 6 give the same flags; bypass is kept beside it, as
  // in 5.
  const Case cases[] = {
      {0, kAuto}, {1, kAuto | kBypass}, {2, 0}, {3, kBypass}, {4, kHidden}, {6, kHidden}, {5, kHidden | kBypass},
  };
  for (const Case& c : cases) EXPECT_EQ(parameter_flags(c.host), c.vst3) << c.host;
}

Event note_on(int32_t offset, int16_t pitch, float velocity, int32_t bus = 0) {
  Event e{};
  e.busIndex = bus;
  e.sampleOffset = offset;
  e.type = Event::kNoteOnEvent;
  e.noteOn.pitch = pitch;
  e.noteOn.velocity = velocity;
  return e;
}

TEST(Vst3Events, NotesFromHostEvents) {
  auto on = note_event_from(note_on(5, 60, 0.5f), 64);
  ASSERT_TRUE(on);
  EXPECT_EQ(on->kind, NoteEventKind::NoteOn);
  EXPECT_EQ(on->note, 60);
  EXPECT_EQ(on->value, 0.5f);
  EXPECT_EQ(on->offset, 5u);

  // A note-on with velocity 0 means note-off in MIDI; negative and not-a-number velocities have to
  // end the note in the same way.
  for (float v : {0.0f, -0.1f, std::nanf("")}) {
    auto off = note_event_from(note_on(5, 61, v), 64);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->kind, NoteEventKind::NoteOff) << v;
    EXPECT_EQ(off->note, 61);
  }
  Event off{};
  off.type = Event::kNoteOffEvent;
  off.sampleOffset = 63;
  off.noteOff.pitch = 127;
  auto o = note_event_from(off, 64);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->kind, NoteEventKind::NoteOff);
  EXPECT_EQ(o->note, 127);

  // Pitches run from 0 to 127; one below and one above are refused, not clamped.
  EXPECT_FALSE(note_event_from(note_on(0, -1, 1.0f), 64));
  EXPECT_FALSE(note_event_from(note_on(0, 128, 1.0f), 64));
  EXPECT_FALSE(note_event_from(note_on(0, 60, 1.0f, 1), 64)) << "only event bus 0";
  Event pressure{};
  pressure.type = Event::kPolyPressureEvent;
  EXPECT_FALSE(note_event_from(pressure, 64));
}

TEST(Vst3Events, OffsetsAreKeptInsideTheBlock) {
  struct Case {
    int32_t offset;
    int32_t block;
    uint32_t expected;
  };
  // The result lies in 0..block - 1, so 1000 in a block of 64 becomes 63. A block of 0 or less has
  // no last sample, and the offset is then 0.
  const Case cases[] = {{0, 64, 0}, {63, 64, 63}, {64, 64, 63}, {1000, 64, 63}, {-5, 64, 0},
                        {7, 0, 0},  {-1, 0, 0},   {5, -3, 0},   {INT32_MIN, 8, 0}, {INT32_MAX, 8, 7}};
  for (const Case& c : cases) {
    EXPECT_EQ(clamp_offset(c.offset, c.block), c.expected) << c.offset << " in " << c.block;
  }
}

}  // namespace
}  // namespace host::vst3
