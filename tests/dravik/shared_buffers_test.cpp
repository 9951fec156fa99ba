// The buffers the engine shares with the editor: the on-screen keyboard queue and held mask, the
// oscilloscope ring, the float arrays and the meters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "dravik/src/held_notes.hpp"
#include "dravik/src/level_meters.hpp"
#include "dravik/src/osc_buffer.hpp"
#include "dravik/src/shared_floats.hpp"

namespace dravik {
namespace {

TEST(GuiNote, PackingOfNoteVelocityAndOff) {
  const GuiNote on = GuiNote::note_on(60, 0.75f);  // 0.75f is 0x3F400000
  EXPECT_EQ(on.bits, 0x3F40000000003C00ull);
  EXPECT_FALSE(on.is_note_off());
  EXPECT_EQ(on.note(), 60);
  EXPECT_EQ(on.velocity(), 0.75f);
  const GuiNote off = GuiNote::note_off(127);
  EXPECT_EQ(off.bits, 0x7F01ull);
  EXPECT_TRUE(off.is_note_off());
  EXPECT_EQ(off.velocity(), 0.0f);
}

TEST(HeldNotes, QueueDrainsInPushOrderAndKeepsItsRoom) {
  HeldNotes h;
  std::vector<uint64_t> seen;
  EXPECT_TRUE(h.drain([&](GuiNote n) { seen.push_back(n.bits); }));
  EXPECT_TRUE(seen.empty());
  // More than the reserved room: the editor side grows the list.
  for (int i = 0; i < 100; ++i) h.push_gui_note(GuiNote::note_on(static_cast<uint8_t>(i), 0.5f));
  h.push_gui_note(GuiNote::note_off(3));
  EXPECT_EQ(h.queued(), 101u);
  EXPECT_TRUE(h.drain([&](GuiNote n) { seen.push_back(n.bits); }));
  ASSERT_EQ(seen.size(), 101u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(GuiNote{seen[i]}.note(), i);
  EXPECT_TRUE(GuiNote{seen[100]}.is_note_off());
  EXPECT_EQ(h.queued(), 0u);
  EXPECT_FALSE(h.broken());
}

TEST(HeldNotes, ABrokenQueueDropsNotesAndIsNotDrained) {
  struct Breakable : HeldNotes {
    void break_queue() {
      std::lock_guard<host::RealtimeLock> lock(mutex_);
      broken_ = true;
    }
  } h;
  h.push_gui_note(GuiNote::note_on(60, 1.0f));
  h.break_queue();
  h.push_gui_note(GuiNote::note_on(61, 1.0f));
  int replayed = 0;
  EXPECT_FALSE(h.drain([&](GuiNote) { ++replayed; }));
  EXPECT_EQ(replayed, 0);
  EXPECT_TRUE(h.broken());
  EXPECT_EQ(h.queued(), 1u) << "the note from before stays where it was; the later one is dropped";
  // The held mask is independent of the queue.
  h.set_held(5);
  EXPECT_TRUE(h.held_flags()[5]);
}

TEST(HeldNotes, MaskBitsPerNote) {
  HeldNotes h;
  h.set_held(70);
  h.set_held(0);
  h.set_held(127);
  h.set_held(128);  // outside the mask: ignored
  h.set_held(255);
  const auto flags = h.held_flags();
  for (int n = 0; n < 128; ++n) EXPECT_EQ(flags[n], n == 0 || n == 70 || n == 127) << n;
  EXPECT_EQ(h.held_word(0), 1ull);
  EXPECT_EQ(h.held_word(1), (1ull << 6) | (1ull << 63));
  h.clear_held(70);
  h.clear_held(200);
  EXPECT_FALSE(h.held_flags()[70]);
  EXPECT_TRUE(h.held_flags()[127]);
}

TEST(SharedFloats, ReadsPastTheEndAndShortStores) {
  SharedFloats a(64);
  EXPECT_EQ(a.get(64), 0.0f);
  a.set(64, 5.0f);  // ignored
  a.set(63, 2.0f);
  EXPECT_EQ(a.get(63), 2.0f);
  const float v[3] = {1.0f, -2.0f, 3.5f};
  a.store(v, 3);
  const std::vector<float> all = a.to_vec();
  ASSERT_EQ(all.size(), 64u);
  EXPECT_EQ(all[0], 1.0f);
  EXPECT_EQ(all[1], -2.0f);
  EXPECT_EQ(all[2], 3.5f);
  for (std::size_t i = 3; i < 64; ++i) EXPECT_EQ(all[i], 0.0f) << i;
  SharedFloats small(2);
  small.store(v, 3);  // more values than cells
  EXPECT_EQ(small.to_vec(), (std::vector<float>{1.0f, -2.0f}));
}

TEST(LevelMeters, ClearLevel) {
  LevelMeters m;
  m.pre_fx_peak = 0.5f;
  m.output_peak = 1.5f;
  clear_level(m.pre_fx_peak);
  EXPECT_EQ(m.pre_fx_peak.load(), 0.0f);
  EXPECT_EQ(m.output_peak.load(), 1.5f);
}

TEST(OscBuffer, SineWindowStartsAtTheFirstRisingCrossing) {
  OscBuffer osc;
  std::vector<float> x(6000);
  for (std::size_t n = 0; n < x.size(); ++n) {
    x[n] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * n / 48000.0 + 4.0));
  }
  // The first sample above 0.01 whose predecessor is at or below 0 (the ring starts after a 0).
  std::size_t t = 0;
  while (!((t == 0 ? 0.0f : x[t - 1]) <= 0.0f && x[t] > 0.01f)) ++t;
  ASSERT_GT(t, 0u);
  for (std::size_t n = 0; n < t + 1023; ++n) osc.push(x[n]);
  EXPECT_EQ(osc.display_start(), 0u) << "the window is not complete yet";
  EXPECT_EQ(osc.pending_trigger(), static_cast<int32_t>(t));
  osc.push(x[t + 1023]);
  EXPECT_EQ(osc.display_start(), t);
  EXPECT_EQ(osc.pending_trigger(), -1);
  const auto shown = osc.snapshot();
  for (std::size_t k = 0; k < 1024; ++k) ASSERT_EQ(shown[k], x[t + k]) << k;
}

TEST(OscBuffer, SilenceRunsFreeOverTheNewestSamples) {
  OscBuffer osc;
  for (uint32_t n = 0; n < 2046; ++n) osc.push(0.0f);
  EXPECT_EQ(osc.display_start(), 0u);
  osc.push(0.0f);  // sample 2046
  EXPECT_EQ(osc.display_start(), 1023u);
  // From then on the window moves just before a write would reach it, onto the newest samples:
  // the sample just written is either outside the window or the window's last one.
  for (uint32_t n = 2047; n < 12000; ++n) {
    osc.push(0.0f);
    const uint32_t written = n & 2047;
    const uint32_t into_window = (written - osc.display_start()) & 2047;
    EXPECT_TRUE(into_window >= 1024 || into_window == 1023) << n;
    EXPECT_EQ(osc.pending_trigger(), -1);
  }
}

// Silence pushed at once leaves the ring as the same number of single pushes of 0: from a start
// with a trigger pending (completing inside the silence or not), from a free-running window, and
// over lengths around the window's and the ring's.
TEST(OscBuffer, SilenceAtOnceMatchesSamplesOfZero) {
  struct Case {
    uint32_t lead;   // samples of a rising signal first (a trigger arms at sample 10)
    uint32_t quiet;  // then this much silence
  };
  for (const Case c : {Case{0, 0}, Case{0, 1}, Case{0, 2046}, Case{0, 5000}, Case{20, 500}, Case{20, 1014},
                       Case{20, 1015}, Case{20, 3000}, Case{1100, 1}, Case{3000, 2048}, Case{3000, 4097}}) {
    OscBuffer once, single;
    for (uint32_t n = 0; n < c.lead; ++n) {
      const float x = n < 10 ? -0.5f : 0.5f;
      once.push(x);
      single.push(x);
    }
    once.push_silence(c.quiet);
    for (uint32_t n = 0; n < c.quiet; ++n) single.push(0.0f);
    SCOPED_TRACE(std::to_string(c.lead) + " then " + std::to_string(c.quiet));
    EXPECT_EQ(once.write_pos(), single.write_pos());
    EXPECT_EQ(once.display_start(), single.display_start());
    EXPECT_EQ(once.pending_trigger(), single.pending_trigger());
    EXPECT_EQ(once.snapshot(), single.snapshot());
    // What follows the silence arms a trigger the same way.
    once.push(0.5f);
    single.push(0.5f);
    EXPECT_EQ(once.pending_trigger(), single.pending_trigger());
  }
}

// Samples pushed a block at a time leave the ring as the same samples pushed one by one: triggers
// arming and completing inside a block or across blocks, and the free-running window moving.
TEST(OscBuffer, BlocksMatchSinglePushes) {
  for (const uint32_t block : {1u, 7u, 64u, 1000u, 3000u}) {
    OscBuffer blocks, single;
    std::vector<float> x(9000);
    for (std::size_t n = 0; n < x.size(); ++n) {
      // A slow sine with crossings, then a stretch under the trigger level, then noise-like steps.
      x[n] = n < 4000 ? std::sin(0.004f * static_cast<float>(n)) : (n < 6500 ? 0.005f : (n % 7 < 3 ? 0.5f : -0.5f));
    }
    for (std::size_t at = 0; at < x.size(); at += block) {
      const uint32_t n = static_cast<uint32_t>(std::min<std::size_t>(block, x.size() - at));
      blocks.push_block(&x[at], n);
      for (uint32_t k = 0; k < n; ++k) single.push(x[at + k]);
      ASSERT_EQ(blocks.write_pos(), single.write_pos()) << block << " at " << at;
      ASSERT_EQ(blocks.display_start(), single.display_start()) << block << " at " << at;
      ASSERT_EQ(blocks.pending_trigger(), single.pending_trigger()) << block << " at " << at;
    }
    EXPECT_EQ(blocks.snapshot(), single.snapshot()) << block;
  }
}

}  // namespace
}  // namespace dravik
