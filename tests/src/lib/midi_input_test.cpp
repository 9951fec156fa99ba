// The controller front end: what each host event turns into, the sustain pedal's deferral and
// latch, and the controller values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/lib/midi_input.hpp"

namespace tolvar {
namespace {

using host::NoteEvent;
using host::NoteEventKind;

// The first field is the event's sample position. It stays 0 because these tests call handle_event
// directly, with no audio block to place the event in.
NoteEvent note_on(uint8_t note, float v) { return NoteEvent{0, NoteEventKind::NoteOn, note, 0, v}; }
NoteEvent note_off(uint8_t note) { return NoteEvent{0, NoteEventKind::NoteOff, note, 0, 0.0f}; }
NoteEvent choke(uint8_t note) { return NoteEvent{0, NoteEventKind::Choke, note, 0, 0.0f}; }
NoteEvent cc(uint8_t c, float v) { return NoteEvent{0, NoteEventKind::Controller, host::kNoNote, c, v}; }

// "N60" note-on, "F60" note-off, "C60" choke, "P" pedal.
std::vector<std::string> drain(VoiceEvents events) {
  std::vector<std::string> out;
  // Pulls events until next() yields nothing, so the result keeps the order of emission and the
  // tests can compare order as well as content.
  while (auto e = events.next()) {
    const char* k = e->kind == VoiceEventKind::NoteOn    ? "N"
                    : e->kind == VoiceEventKind::NoteOff ? "F"
                    : e->kind == VoiceEventKind::Choke   ? "C"
                                                          : "P";
    std::string text(k);
    // A pedal event is written without a number, which lets a plain "P" match it whatever its note
    // field holds.
    if (e->kind != VoiceEventKind::Pedal) text.append(std::to_string(e->note));
    out.push_back(text);
  }
  return out;
}

// Both ends are included: range("F", 0, 127) gives 128 strings, F0 to F127. With lo above hi the
// result is empty.
std::vector<std::string> range(const char* kind, int lo, int hi) {
  std::vector<std::string> out;
  for (int n = lo; n <= hi; ++n) out.push_back(std::string(kind).append(std::to_string(n)));
  return out;
}

using Strings = std::vector<std::string>;

TEST(MidiInput, NotesWithoutPedal) {
  MidiInputState m;
  EXPECT_EQ(drain(m.handle_event(note_on(60, 0.5f))), Strings{"N60"});
  EXPECT_EQ(drain(m.handle_event(note_off(60))), Strings{"F60"});
  // Velocity 0 and a velocity that is not a number count as note-offs.
  EXPECT_EQ(drain(m.handle_event(note_on(61, 0.0f))), Strings{"F61"});
  // Ordered comparisons with NaN are false, so a check written as "velocity <= 0 means off" would
  // let this through as a note-on.
  EXPECT_EQ(drain(m.handle_event(note_on(62, std::numeric_limits<float>::quiet_NaN()))), Strings{"F62"});
  EXPECT_EQ(drain(m.handle_event(note_on(62, -0.5f))), Strings{"F62"});
  EXPECT_EQ(drain(m.handle_event(choke(5))), Strings{"C5"});
  // Without a note: every note, ascending.
  EXPECT_EQ(drain(m.handle_event(note_off(host::kNoNote))), range("F", 0, 127));
  EXPECT_EQ(drain(m.handle_event(choke(host::kNoNote))), range("C", 0, 127));
  // A note-on has no "every note" form: without a note it yields nothing, whereas the note-off and
  // choke above expand to 128 events.
  EXPECT_TRUE(drain(m.handle_event(note_on(host::kNoNote, 1.0f))).empty());
}

TEST(MidiInput, NoteNumbersOutsideTheMasksAreIgnored) {
  MidiInputState m;
  // The masks cover notes 0 to 127, so 128 is the first number with no bit to stand for it.
  for (uint8_t n : {uint8_t{128}, uint8_t{200}, uint8_t{254}}) {
    EXPECT_TRUE(drain(m.handle_event(note_on(n, 1.0f))).empty()) << int(n);
    EXPECT_TRUE(drain(m.handle_event(note_off(n))).empty()) << int(n);
    EXPECT_TRUE(drain(m.handle_event(choke(n))).empty()) << int(n);
  }
  // With the pedal down a note-off would be deferred into the mask, so this checks that path for
  // an out-of-range note as well.
  m.handle_event(cc(64, 1.0f));
  m.handle_event(note_off(200));
  EXPECT_TRUE(m.sustained_notes.empty());
}

TEST(MidiInput, PedalDefersNoteOffsAndReleasesThemAscending) {
  MidiInputState m;
  EXPECT_EQ(drain(m.handle_event(cc(64, 1.0f))), Strings{"P"});
  EXPECT_TRUE(m.pedal_down);
  EXPECT_TRUE(drain(m.handle_event(note_off(64))).empty());
  EXPECT_TRUE(drain(m.handle_event(note_on(100, 0.0f))).empty());  // velocity 0 is held back too
  EXPECT_TRUE(drain(m.handle_event(note_off(60))).empty());
  EXPECT_TRUE(m.sustained_notes.test(60) && m.sustained_notes.test(64) && m.sustained_notes.test(100));
  // Still down: another press value neither releases nor toggles the latch.
  EXPECT_EQ(drain(m.handle_event(cc(64, 0.7f))), Strings{"P"});
  EXPECT_TRUE(m.pedal_latch);
  // The pedal event comes first. The notes were let go in the order 64, 100, 60 but come out
  // ascending, because the mask remembers which notes wait and not when they were released.
  EXPECT_EQ(drain(m.handle_event(cc(64, 0.2f))), (Strings{"P", "F60", "F64", "F100"}));
  EXPECT_FALSE(m.pedal_down);
  EXPECT_TRUE(m.sustained_notes.empty());
}

TEST(MidiInput, ReplayedNoteIsNotReleasedByThePedal) {
  MidiInputState m;
  m.handle_event(cc(64, 1.0f));
  m.handle_event(note_on(60, 0.8f));
  m.handle_event(note_off(60));
  // Playing the note again takes it out of the sustained mask. Otherwise lifting the pedal below
  // would emit F60 and cut off a key that is held again.
  EXPECT_EQ(drain(m.handle_event(note_on(60, 0.8f))), Strings{"N60"});
  EXPECT_EQ(drain(m.handle_event(cc(64, 0.0f))), Strings{"P"});
}

TEST(MidiInput, AllNotesOffAndAllSoundOffIgnoreThePedal) {
  MidiInputState m;
  m.handle_event(cc(64, 1.0f));
  m.handle_event(note_off(60));
  EXPECT_EQ(drain(m.handle_event(cc(123, 0.0f))), range("F", 0, 127));
  EXPECT_TRUE(m.sustained_notes.empty());
  // Controller 123 emptied the mask but left the pedal down, so this note-off is deferred and
  // gives controller 120 something to clear.
  m.handle_event(note_off(61));
  EXPECT_EQ(drain(m.handle_event(cc(120, 0.0f))), range("C", 0, 127));
  EXPECT_TRUE(m.sustained_notes.empty());
  // A note-off without a note while the pedal is down defers all 128.
  EXPECT_TRUE(drain(m.handle_event(note_off(host::kNoNote))).empty());
  // The mask is two 64-bit words, notes 0 to 63 and 64 to 127, so all bits set in both means all
  // 128 notes wait.
  EXPECT_EQ(m.sustained_notes.words[0], ~uint64_t{0});
  EXPECT_EQ(m.sustained_notes.words[1], ~uint64_t{0});
  // A choke is never deferred and takes its notes out of the sustained mask.
  EXPECT_EQ(drain(m.handle_event(choke(3))), Strings{"C3"});
  EXPECT_FALSE(m.sustained_notes.test(3));
  EXPECT_TRUE(m.sustained_notes.test(4));
}

TEST(MidiInput, LatchTogglesOnEveryPressOnly) {
  MidiInputState m;
  // The pedal counts as down from 0.5 upwards: 0.5 presses, 0.49 lifts. The latch flips on the
  // change from up to down, so 1.0 sets it, 0.5 clears it and 0.9 sets it again, while the lifts
  // and the repeated 0.0 leave it alone.
  const struct {
    float value;
    bool down, latch;
  } steps[] = {{1.0f, true, true}, {0.0f, false, true}, {0.0f, false, true},
               {0.5f, true, false}, {0.49f, false, false}, {0.9f, true, true}};
  for (const auto& s : steps) {
    m.handle_event(cc(64, s.value));
    EXPECT_EQ(m.pedal_down, s.down) << s.value;
    EXPECT_EQ(m.pedal_latch, s.latch) << s.value;
  }
}

TEST(MidiInput, ControllerValuesAreClampedAndResetKeepsThem) {
  MidiInputState m;
  EXPECT_EQ(m.expression, 1.0f);
  m.handle_event(cc(1, 0.25f));
  m.handle_event(cc(2, 1.5f));
  m.handle_event(cc(11, -0.5f));
  m.handle_event(NoteEvent{0, NoteEventKind::ChannelPressure, host::kNoNote, 0, 0.75f});
  // Bend arrives as 0 to 1 and is stored as 2v - 1, so 0.0 becomes -1 and the 0.75 sent further
  // down becomes 0.5.
  m.handle_event(NoteEvent{0, NoteEventKind::PitchBend, host::kNoNote, 0, 0.0f});
  EXPECT_TRUE(drain(m.handle_event(cc(7, 0.3f))).empty());  // other controllers do nothing
  EXPECT_EQ(m.mod_wheel, 0.25f);
  EXPECT_EQ(m.breath, 1.0f);
  EXPECT_EQ(m.expression, 0.0f);
  EXPECT_EQ(m.pressure, 0.75f);
  EXPECT_EQ(m.pitch_bend, -1.0f);
  m.handle_event(NoteEvent{0, NoteEventKind::PitchBend, host::kNoNote, 0, 0.75f});
  EXPECT_EQ(m.pitch_bend, 0.5f);

  m.handle_event(cc(64, 1.0f));
  m.handle_event(note_off(70));
  // Reset drops the pedal, the latch and the waiting notes, but keeps the controller positions.
  m.reset();
  EXPECT_FALSE(m.pedal_down);
  EXPECT_FALSE(m.pedal_latch);
  EXPECT_TRUE(m.sustained_notes.empty());
  EXPECT_EQ(m.mod_wheel, 0.25f);
  EXPECT_EQ(m.pressure, 0.75f);
  EXPECT_EQ(m.pitch_bend, 0.5f);
  EXPECT_EQ(m.breath, 1.0f);
  EXPECT_EQ(m.expression, 0.0f);
}

TEST(MidiInput, NoteMaskRangesCrossTheWordBoundary) {
  NoteMask mask;
  mask.set_range(60, 70);
  for (int n = 0; n < 128; ++n) EXPECT_EQ(mask.test(n), n >= 60 && n <= 70) << n;
  // One bit on each side of the boundary: 63 is the top bit of the first word, 64 the lowest of
  // the second.
  mask.clear_range(63, 64);
  EXPECT_TRUE(mask.test(62) && !mask.test(63) && !mask.test(64) && mask.test(65));
  // A full word is its own edge case, since shifting a 64-bit value by 64 is undefined in C++.
  mask.set_range(0, 127);
  EXPECT_EQ(mask.words[0], ~uint64_t{0});
  EXPECT_EQ(mask.words[1], ~uint64_t{0});
  // A range whose start lies above its end holds no notes and must end at once.
  EXPECT_TRUE(drain(VoiceEvents::release_range(5, 4)).empty());
}

}  // namespace
}  // namespace tolvar
