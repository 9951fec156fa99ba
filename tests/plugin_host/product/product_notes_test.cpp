// Notes through the product binaries reach the voices on their own samples: nothing sounds before
// a note's offset and the note is heard from it on, in CLAP and VST3 alike, also when a parameter
// change cuts the block. The pedal holds a released note; a choke silences it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "clap_host.hpp"
#include "product_ids.hpp"
#include "tests/common/vst3_bring_up.hpp"
#include "tests/plugin_host/vst3_host.hpp"

namespace plugin_host {
namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 512;

// Index of the first sample where either channel is not exactly 0, or n.
uint32_t first_sound(const float* left, const float* right, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    if (left[i] != 0.0f || right[i] != 0.0f) return i;
  }
  return n;
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t n) {
  double sum = 0.0;
  for (std::size_t i = from; i < from + n; ++i) sum += static_cast<double>(x[i]) * x[i];
  return std::sqrt(sum / static_cast<double>(n));
}

class ProductNotes : public ::testing::Test {
 protected:
  void SetUp() override {
    module = std::make_unique<ClapModule>(clap_path());
    ASSERT_TRUE(module->ok()) << module->library.error();
    inst = std::make_unique<ClapInstance>(*module, host);
    ASSERT_TRUE(inst->ok());
    ASSERT_TRUE(inst->activate(kRate, 1, kBlock));
    ASSERT_TRUE(inst->start_processing());
  }
  // Silence and a fresh start, as a host's stop and start of processing gives.
  void restart() {
    inst->stop_processing();
    ASSERT_TRUE(inst->start_processing());
  }
  // `blocks` blocks of the left channel; block b carries the events given for it.
  std::vector<float> render(int blocks, const std::vector<std::pair<int, const EventList*>>& events) {
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
      EventList none;
      const EventList* e = &none;
      for (const auto& [at, list] : events) {
        if (at == b) e = list;
      }
      inst->process(kBlock, *e);
      out.insert(out.end(), inst->left().begin(), inst->left().begin() + kBlock);
    }
    return out;
  }

  ClapTestHost host;
  std::unique_ptr<ClapModule> module;
  std::unique_ptr<ClapInstance> inst;
};

TEST_F(ProductNotes, NothingSoundsBeforeTheOffsetAndTheNoteStartsOnIt) {
  for (const uint32_t k : {0u, 1u, 37u, 300u, 510u}) {
    restart();
    EventList events;
    events.note_on(k, 60, 0.9);
    inst->process(kBlock, events);
    const uint32_t f = first_sound(inst->left().data(), inst->right().data(), kBlock);
    EXPECT_GE(f, k) << "sound before the note's offset " << k;
    // The bank answers the strike on the note's sample or the next.
    EXPECT_LE(f, k + 1) << "note at " << k;
  }
  // A parameter change cuts the host block before the note: the offset stays exact.
  restart();
  EventList cut;
  cut.param(100, product_test::expected_param_id("gain"), 0.45).note_on(150, 64, 0.9);
  inst->process(kBlock, cut);
  const uint32_t f = first_sound(inst->left().data(), inst->right().data(), kBlock);
  EXPECT_GE(f, 150u);
  EXPECT_LE(f, 151u);
}

TEST_F(ProductNotes, PedalHoldsAReleasedNoteAndAChokeSilencesIt) {
  // The Init routes from the Random source are set to 0, so every render of the note is alike.
  EventList held;
  EventList pedal_held;
  for (EventList* e : {&held, &pedal_held}) {
    for (const char* amount : {"mod_amt_1", "mod_amt_2", "mod_amt_3"}) e->param(0, product_test::expected_param_id(amount), 0.5);
    // A released note is damped hard, so a release is plain to hear.
    e->param(0, product_test::expected_param_id("release_damp"), 1.0);
  }
  held.note_on(0, 57, 0.9);
  pedal_held.midi(0, 0xB0, 64, 127).note_on(0, 57, 0.9);
  EventList off;
  off.note_off(0, 57);
  EventList choke;
  choke.choke(0, 57);

  EventList pedal_up;
  pedal_up.midi(0, 0xB0, 64, 0);

  const std::vector<float> held_on = render(60, {{0, &held}});
  restart();
  const std::vector<float> pedal_kept = render(60, {{0, &pedal_held}, {4, &off}});
  restart();
  const std::vector<float> pedal_lifted = render(60, {{0, &pedal_held}, {4, &off}, {10, &pedal_up}});
  restart();
  const std::vector<float> released = render(60, {{0, &held}, {4, &off}});
  restart();
  const std::vector<float> choked = render(60, {{0, &held}, {4, &choke}});

  const std::size_t from = 30 * kBlock, n = 20 * kBlock;
  const double reference = rms(held_on, from, n);
  ASSERT_GT(reference, 1e-3) << "a held note still rings";
  EXPECT_NEAR(rms(pedal_kept, from, n), reference, 0.01 * reference) << "the pedal holds the released note";
  EXPECT_LT(rms(pedal_lifted, from, n), 1e-3 * reference) << "lifting the pedal releases it";
  EXPECT_LT(rms(released, from, n), 1e-3 * reference);
  EXPECT_LT(rms(choked, from, n), 1e-6 * reference);
}

TEST(ProductNotesVst3, NothingSoundsBeforeTheOffsetAndTheNoteStartsOnIt) {
  vst3_test::Vst3BringUp vst3;
  ASSERT_NO_FATAL_FAILURE(vst3.bring_up(product_test::kVst3ClassId));
  {
    vst3_test::Plugin& plugin = *vst3.plugin;
    for (const int32_t k : {0, 37, 300, 510}) {
      ASSERT_TRUE(plugin.start(kRate, static_cast<int32_t>(kBlock)));
      vst3_test::EventList events;
      events.note_on(k, 62, 0.9f);
      ASSERT_EQ(plugin.process(static_cast<int32_t>(kBlock), 2, &events), vst3_test::kResultOk);
      const uint32_t f = first_sound(plugin.left.data(), plugin.right.data(), kBlock);
      EXPECT_GE(f, static_cast<uint32_t>(k)) << "sound before the note's offset " << k;
      EXPECT_LE(f, static_cast<uint32_t>(k) + 1) << "note at " << k;
      plugin.stop();
    }
  }
  EXPECT_TRUE(vst3.tear_down());
}

}  // namespace
}  // namespace plugin_host
