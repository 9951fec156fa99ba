// The product's CLAP binary as a host scans and plays it: identity, ports, the parameter list with
// its flags, real-time processing of notes and controllers, latency and saved state.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "clap_host.hpp"
#include "product_ids.hpp"
#include "rt_counters.hpp"

namespace plugin_host {
namespace {

using product_test::expected_param_id;

// The exact flags a host-controllable parameter must carry once the stepped bit has been masked
// off.
constexpr uint32_t kAuto = clap::kParamIsAutomatable | clap::kParamIsModulatable;

// A sample the plug-in wrote (the buffers start as NaN): finite and within the output clamp.
bool written(float x) { return std::isfinite(x) && std::fabs(x) <= 4.0f; }

TEST(ProductClap, DescriptorAndFactory) {
  ClapModule module(clap_path());
  ASSERT_TRUE(module.ok()) << module.library.error();
  EXPECT_EQ(module.entry->clap_version.major, 1u);
  EXPECT_EQ(module.entry->clap_version.minor, 2u);
  EXPECT_EQ(module.entry->clap_version.revision, 2u);
  // The factory id must match as a whole: one probe adds a suffix to it, the other drops its last
  // letter, so a prefix comparison in either direction would fail here.
  EXPECT_EQ(module.entry->get_factory("clap.plugin-factory.x"), nullptr);
  EXPECT_EQ(module.entry->get_factory("clap.plugin-factor"), nullptr);

  const clap::PluginFactory* f = module.factory;
  EXPECT_EQ(f->get_plugin_count(f), 1u);
  // With one plug-in the only valid index is 0, so 1 is the first index out of range.
  EXPECT_EQ(f->get_plugin_descriptor(f, 1), nullptr);
  const clap::PluginDescriptor* d = f->get_plugin_descriptor(f, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->id, "com.quillmark.tolvar");
  EXPECT_STREQ(d->name, "Tolvar");
  EXPECT_STREQ(d->vendor, "Quillmark");
  EXPECT_STREQ(d->version, "0.1.0");
  EXPECT_STREQ(d->description, "Tolvar \xE2\x80\x94 Modal resonator synthesizer");
  ASSERT_NE(d->url, nullptr);
  ASSERT_NE(d->manual_url, nullptr);
  EXPECT_GT(std::string(d->url).size(), 0u);
  EXPECT_GT(std::string(d->manual_url).size(), 0u);
  EXPECT_EQ(d->support_url, nullptr);
  std::vector<std::string> features;
  for (const char* const* p = d->features; *p != nullptr; ++p) features.emplace_back(*p);
  EXPECT_EQ(features, (std::vector<std::string>{"instrument", "synthesizer", "stereo"}));

  ClapTestHost host;
  const std::string id = d->id;
  // Flips the lowest bit of one character at a time, so 'c' becomes 'b' and '.' becomes '/'. Each
  // wrong id has the right length and differs in a single place, which catches a comparison that
  // skips any position.
  for (size_t i = 0; i < id.size(); ++i) {
    std::string w = id;
    w[i] ^= 0x01;
    EXPECT_EQ(f->create_plugin(f, host.host(), w.c_str()), nullptr) << w;
  }
  EXPECT_EQ(f->create_plugin(f, host.host(), (id + "x").c_str()), nullptr);
}

// Gives each test a loaded module and a created but inactive instance. The host is declared first
// and so outlives both.
class ProductClapInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    module = std::make_unique<ClapModule>(clap_path());
    ASSERT_TRUE(module->ok()) << module->library.error();
    inst = std::make_unique<ClapInstance>(*module, host);
    ASSERT_TRUE(inst->ok());
  }
  void TearDown() override {
    // The instance was created from the module's code, so it must be gone before the module is
    // released.
    inst.reset();
    module.reset();
  }
  // Kept apart from SetUp because some tests flush parameters or load a state while the instance
  // is still inactive.
  void start(double rate = 48000.0) {
    ASSERT_TRUE(inst->activate(rate));
    ASSERT_TRUE(inst->start_processing());
  }

  ClapTestHost host;
  std::unique_ptr<ClapModule> module;
  std::unique_ptr<ClapInstance> inst;
};

TEST_F(ProductClapInstance, PortsAreOneNoteInputAndOneStereoOutput) {
  EXPECT_EQ(inst->audio_ports->count(inst->plugin, true), 0u);
  ASSERT_EQ(inst->audio_ports->count(inst->plugin, false), 1u);
  clap::AudioPortInfo a{};
  ASSERT_TRUE(inst->audio_ports->get(inst->plugin, 0, false, &a));
  EXPECT_EQ(a.channel_count, 2u);
  // Only the main bit is checked here; other flags on the port are left open.
  EXPECT_EQ(a.flags & clap::kAudioPortIsMain, clap::kAudioPortIsMain);
  EXPECT_EQ(inst->note_ports->count(inst->plugin, true), 1u);
  EXPECT_EQ(inst->note_ports->count(inst->plugin, false), 0u);
  clap::NotePortInfo n{};
  ASSERT_TRUE(inst->note_ports->get(inst->plugin, 0, true, &n));
  EXPECT_STREQ(n.name, "Note Input");
  EXPECT_EQ(n.supported_dialects, clap::kNoteDialectClap | clap::kNoteDialectMidi);
  EXPECT_EQ(inst->latency(), 0u);
}

// Walks the list in index order, which is part of what is checked: the head entries, then the
// effects with their slot and pad values, then Gain at the last index. Moving a parameter fails
// this test even if its id is unchanged.
TEST_F(ProductClapInstance, EveryParameterWithIdModuleAndFlags) {
  ASSERT_EQ(inst->param_count(), product_test::kParamCount);
  const std::vector<product_test::ListEntry> head = product_test::expected_head();
  // The head must end exactly where the effects begin, otherwise the index ranges below would
  // overlap or leave a gap.
  ASSERT_EQ(head.size(), product_test::kFirstFxIndex);
  std::set<clap::ClapId> ids;
  for (uint32_t i = 0; i < product_test::kParamCount; ++i) {
    const clap::ParamInfo info = inst->param_info(i);
    ids.insert(info.id);
    const std::string name = info.name;
    const std::string module_path = info.module;
    SCOPED_TRACE(std::to_string(i) + " " + name);
    if (i < head.size()) {
      EXPECT_EQ(info.id, expected_param_id(head[i].identifier)) << head[i].identifier;
      EXPECT_EQ(module_path, head[i].group);
    } else if (i < product_test::kLastIndex) {
      // rfind with start 0 can match only at the beginning, so this is a prefix test.
      EXPECT_EQ(module_path.rfind("Effects/", 0), 0u);
    } else {
      EXPECT_EQ(info.id, expected_param_id("gain"));
      EXPECT_EQ(module_path, "");
    }
    // Stepped is the one flag that may differ between ordinary parameters, so it is removed before
    // the comparison with kAuto. Hidden or read-only would still show up as a mismatch.
    const uint32_t visibility = info.flags & ~clap::kParamIsStepped;
    if (i == 0) {
      EXPECT_EQ(name, "Preset");
      EXPECT_EQ(info.flags, clap::kParamIsStepped | clap::kParamIsReadonly) << "listed and visible, set only inside";
      EXPECT_EQ(info.max_value, 152.0);
    } else if (i >= product_test::kFirstSlotIndex && i < product_test::kLastIndex) {
      // Offsets 0 to 7 from the first slot index are named FX Slot 1 to 8. After them the names
      // alternate by parity: offset 8 is FX Pad X, offset 9 is FX Pad Y.
      const bool slot = i < product_test::kFirstSlotIndex + 8;
      const std::string expected_name = slot ? "FX Slot " + std::to_string(i - product_test::kFirstSlotIndex + 1)
                                             : ((i - product_test::kFirstSlotIndex) % 2 == 0 ? "FX Pad X" : "FX Pad Y");
      EXPECT_EQ(name, expected_name);
      EXPECT_EQ(info.flags, clap::kParamIsStepped | clap::kParamIsHidden | clap::kParamIsReadonly);
      EXPECT_EQ(info.max_value, 15.0);
    } else {
      EXPECT_EQ(visibility, kAuto);
    }
  }
  EXPECT_EQ(ids.size(), product_test::kParamCount) << "every id is distinct";
  // A few identities by id.
  EXPECT_EQ(inst->param_by_name("Gain").id, expected_param_id("gain"));
  // Pins single positions by a literal identifier, independently of the expected list used in the
  // loop.
  EXPECT_EQ(inst->param_info(product_test::kFirstFxIndex).id, expected_param_id("fx_filter_on"));
  EXPECT_EQ(inst->param_info(120).id, expected_param_id("fx_dist_on"));
  EXPECT_EQ(inst->param_info(product_test::kFirstSlotIndex).id, expected_param_id("fx_kind_1"));
}

TEST_F(ProductClapInstance, NotesAndControllersProcessWithoutAllocatingOrLocking) {
  start(48000);
  // One block with a note runs before counting begins, so work done only on first use is not
  // charged to the measured blocks.
  EventList warm;
  warm.note_on(0, 60, 1.0);
  inst->process(256, warm);

  // All events are built up front, because filling a list while counting could add the test's own
  // allocations to the result.
  std::vector<EventList> blocks(48);
  // Six sizes repeat over 48 blocks, so each is used eight times per round, including an empty
  // block and a single sample.
  const uint32_t sizes[] = {256, 1, 0, 64, 4096, 17};
  for (size_t b = 0; b < blocks.size(); ++b) {
    const uint32_t n = sizes[b % std::size(sizes)];
    // For an empty block n - 1 would wrap round to the largest uint32_t, so its events are placed
    // at 0.
    const uint32_t last = n == 0 ? 0 : n - 1;
    EventList& e = blocks[b];
    // Enough notes to steal, the pedal, chokes, all-notes-off and the performance controllers.
    for (int k = 0; k < 6; ++k) e.note_on(k * last / 6, static_cast<int16_t>(36 + (b * 6 + k) % 48), 0.2 + 0.1 * k);
    // Controller 64 is the sustain pedal, down on odd blocks and up on even ones; controller 1 is
    // the modulation wheel, 0xE0 pitch bend and 0xD0 channel pressure. The note-off and the choke
    // hit the first two keys this block started: for b = 1 those are 42 and 43.
    e.midi(last / 3, 0xB0, 64, b % 2 ? 127 : 0)
        .midi(last / 3, 0xB0, 1, static_cast<uint8_t>(b % 128))
        .midi(last / 2, 0xE0, 0, static_cast<uint8_t>(b % 128))
        .midi(last / 2, 0xD0, 90, 0)
        .note_off(last, static_cast<int16_t>(36 + (b * 6) % 48))
        .choke(last, static_cast<int16_t>(37 + (b * 6) % 48));
    // Controller 123 is all notes off, sent in blocks 7, 15 and so on; controller 120 is all sound
    // off, sent in blocks 11, 23, 35 and 47.
    if (b % 8 == 7) e.midi(last, 0xB0, 123, 0);
    if (b % 12 == 11) e.midi(last, 0xB0, 120, 0);
  }
  rt::reset_counts();
  // Later rounds replay the same events on top of voices and controller values left by the round
  // before.
  for (int round = 0; round < 3; ++round) {
    for (size_t b = 0; b < blocks.size(); ++b) {
      const uint32_t n = sizes[b % std::size(sizes)];
      inst->process(n, blocks[b]);
      for (uint32_t i = 0; i < n; ++i) {
        ASSERT_TRUE(written(inst->left()[i]) && written(inst->right()[i])) << "block " << b << " sample " << i;
      }
    }
  }
  // The counts are copied before on_main_thread, so whatever the main-thread callback does is not
  // held against the audio path.
  const rt::Counts c = rt::counts();
  EXPECT_EQ(c.allocations, 0u);
  EXPECT_EQ(c.frees, 0u);
  EXPECT_EQ(c.mutex_locks, 0u);
  inst->plugin->on_main_thread(inst->plugin);
}

TEST_F(ProductClapInstance, OneChannelBufferGetsTheLeftSampleOnly) {
  start(44100);
  EventList events;
  events.note_on(3, 60, 0.5);
  // The last argument offers one output channel. The right buffer must keep its initial NaN, while
  // the left must be written from sample 0 although the note starts at 3.
  inst->process(128, events, nullptr, 1);
  for (uint32_t i = 0; i < 128; ++i) {
    ASSERT_TRUE(written(inst->left()[i]));
    ASSERT_TRUE(std::isnan(inst->right()[i])) << "channel 1 is not the plug-in's to write";
  }
}

TEST_F(ProductClapInstance, DistortionLatencyIsReportedOncePerChange) {
  start(48000);
  const clap::ClapId dist_on = expected_param_id("fx_dist_on");
  EventList none;
  inst->process(64, none);
  EXPECT_EQ(inst->latency(), 0u);
  EventList on;
  on.param(0, dist_on, 1.0);
  // The switch takes effect within this block, so the new latency can be read as soon as process
  // returns.
  inst->process(64, on);
  EXPECT_EQ(inst->latency(), 31u);
  // Taken after the change, so the callback request that the change itself may raise is not
  // counted against the ten idle blocks.
  const int requests = host.callback_requests.load();
  for (int i = 0; i < 10; ++i) inst->process(64, none);
  EXPECT_EQ(host.callback_requests.load(), requests) << "an unchanged latency raises nothing";
  // The second call must find nothing left to report. The plug-in may tell the host by a restart
  // request or by a latency change, so the two counters are added and must come to 1.
  inst->plugin->on_main_thread(inst->plugin);
  inst->plugin->on_main_thread(inst->plugin);
  EXPECT_EQ(host.restart_requests.load() + host.latency_changed.load(), 1) << "told once";
  EventList off;
  off.param(0, dist_on, 0.0);
  inst->process(64, off);
  EXPECT_EQ(inst->latency(), 0u);
}

TEST_F(ProductClapInstance, ProjectWithDistortionOnStartsAtItsLatency) {
  nlohmann::json project = nlohmann::json::parse(inst->save());
  // A saved parameter is an object keyed by its value type, so the switch is written as a bool
  // under that key.
  project["params"]["fx_dist_on"] = {{"bool", true}};
  ASSERT_TRUE(inst->load(project.dump()));
  // The state is loaded before activation, so 31 samples is already the latency the host starts
  // with and no restart may be requested for it. Only the later switch-off, made while active,
  // counts as a change.
  start(48000);
  EXPECT_EQ(inst->latency(), 31u);
  for (int i = 0; i < 4; ++i) inst->process(64, EventList());
  inst->plugin->on_main_thread(inst->plugin);
  EXPECT_EQ(host.restart_requests.load(), 0);

  EventList off;
  off.param(0, expected_param_id("fx_dist_on"), 0.0);
  inst->process(64, off);
  inst->plugin->on_main_thread(inst->plugin);
  EXPECT_EQ(inst->latency(), 0u);
  EXPECT_EQ(host.restart_requests.load(), 1) << "a change while active asks for a restart";
}

// Whatever the switches were at activation, the chain starts fresh at the first block: an effect
// switched on in that block's events plays as one that was on all along (no fade-in).
TEST_F(ProductClapInstance, FirstBlockSwitchesMeetAFreshChain) {
  const clap::ClapId filter_on = expected_param_id("fx_filter_on");
  const clap::ClapId filter_mix = expected_param_id("fx_filter_mix");
  // Indexed by on_before: 0 holds the render with the filter off at activation, 1 the one with it
  // on.
  std::vector<float> rendered[2];
  for (const bool on_before : {false, true}) {
    // Each pass needs its own new instance, since the test is about the first block after
    // activation; only the loaded module is shared.
    ClapTestHost h;
    ClapInstance i(*module, h);
    EventList before;
    // Full mix makes a fade-in of the filter show as strongly as it can in the output.
    before.param(0, filter_mix, 1.0).param(0, filter_on, on_before ? 1.0 : 0.0);
    i.flush(before);
    ASSERT_TRUE(i.activate(48000));
    ASSERT_TRUE(i.start_processing());
    EventList first;
    first.param(0, filter_on, 1.0).note_on(0, 60, 0.9);
    i.process(256, first);
    rendered[on_before] = i.left();
  }
  // Samples are compared exactly, so even a slight ramp in one render fails.
  EXPECT_EQ(rendered[0], rendered[1]);
}

// Init with no note falls asleep once its effects have settled (10 ms); a note wakes it, and it
// sleeps again once the note has died away.
TEST_F(ProductClapInstance, SilentInstanceSleepsAndANoteWakesIt) {
  start(48000);
  const EventList none;
  int32_t status = clap::kProcessContinue;
  // Eight blocks of 256 are 2048 samples, about 43 ms at 48 kHz, well past the 10 ms the effects
  // need.
  for (int b = 0; b < 8 && status != clap::kProcessSleep; ++b) status = inst->process(256, none);
  EXPECT_EQ(status, clap::kProcessSleep);
  EventList note;
  note.note_on(0, 72, 0.8).note_off(4000, 72);
  // The key goes down and up inside this block, but the voice is still ringing at its end, so the
  // instance must not report sleep yet.
  EXPECT_EQ(inst->process(4096, note), clap::kProcessContinue);
  int blocks = 0;
  // The bound is 703 blocks, about 60 s. A block that returns sleep ends the loop before the
  // increment, so reaching 703 means it never slept.
  for (; blocks < 48000 * 60 / 4096 && inst->process(4096, none) != clap::kProcessSleep; ++blocks) {
  }
  EXPECT_LT(blocks, 48000 * 60 / 4096) << "asleep again within a minute";
  // A host that goes on calling gets silence.
  EXPECT_EQ(inst->process(4096, none), clap::kProcessSleep);
  // Exact zero is required, not merely a low level; a sample left as NaN fails as well.
  for (uint32_t i = 0; i < 4096; ++i) ASSERT_TRUE(inst->left()[i] == 0.0f && inst->right()[i] == 0.0f) << i;
}

// All eight effects on at half mix: once a chord's tails have died away every effect rests, so
// the instance sleeps, and a note wakes it with sound.
TEST_F(ProductClapInstance, EffectsAtHalfMixRestAfterTheirTailsAndTheInstanceSleeps) {
  start(48000);
  EventList settings;
  // Builds the ids from the short names: "filter" gives fx_filter_on and fx_filter_mix.
  for (const char* fx : {"filter", "dist", "chorus", "flanger", "delay", "reverb", "eq", "rotary"}) {
    settings.param(0, expected_param_id((std::string("fx_") + fx + "_on").c_str()), 1.0);
    settings.param(0, expected_param_id((std::string("fx_") + fx + "_mix").c_str()), 0.5);
  }
  // With both delay cuts and the chorus tone on, their filters too must come to exact silence.
  for (const char* id : {"fx_delay_lcut", "fx_delay_hcut", "fx_chorus_tone"}) {
    settings.param(0, expected_param_id(id), 0.5);
  }
  // Six keys in steps of five semitones, from 48 to 73; the release below must name the same keys
  // or a voice would stay held and prevent sleep.
  for (int16_t k = 0; k < 6; ++k) settings.note_on(0, static_cast<int16_t>(48 + 5 * k), 0.8);
  EXPECT_EQ(inst->process(4096, settings), clap::kProcessContinue);
  EventList release;
  for (int16_t k = 0; k < 6; ++k) release.note_off(0, static_cast<int16_t>(48 + 5 * k));
  EXPECT_EQ(inst->process(4096, release), clap::kProcessContinue);
  const EventList none;
  int blocks = 0;
  // Allows 1054 blocks, about 90 s, counted from after the release block. As above, the count
  // stays below the bound only if sleep was reported.
  for (; blocks < 48000 * 90 / 4096 && inst->process(4096, none) != clap::kProcessSleep; ++blocks) {
  }
  EXPECT_LT(blocks, 48000 * 90 / 4096) << "asleep within 90 s of the release";
  EXPECT_EQ(inst->process(4096, none), clap::kProcessSleep);
  EventList note;
  note.note_on(0, 67, 0.9);
  EXPECT_EQ(inst->process(4096, note), clap::kProcessContinue);
  float peak = 0.0f;
  // fmax ignores a NaN operand, so an invalid sample cannot pass as sound.
  for (uint32_t i = 0; i < 4096; ++i) peak = std::fmax(peak, std::fabs(inst->left()[i]));
  EXPECT_GT(peak, 1e-3f) << "the note sounds through the effects";
}

TEST_F(ProductClapInstance, StateAtRangeEndsLoadsBackWithoutALogLine) {
  // Every parameter at its maximum, then every one at its minimum (Delay Feedback 0.95, an
  // envelope release of 0.001 among them), saved and loaded back by a fresh instance.
  for (const double end : {1.0, 0.0}) {
    SCOPED_TRACE(end);
    EventList ends;
    // Starts at 1 because index 0 is the read-only Preset. The comparison after loading starts at
    // 0 and includes it.
    for (uint32_t i = 1; i < inst->param_count(); ++i) {
      const clap::ParamInfo info = inst->param_info(i);
      // Scales by the parameter's own maximum: a stepped one with maximum 15 gets 15 and then 0, a
      // normalised one gets 1 and then 0.
      ends.param(0, info.id, end * info.max_value);
    }
    inst->flush(ends);
    const std::string saved = inst->save();
    ClapTestHost other_host;
    ClapInstance other(*module, other_host);
    ASSERT_TRUE(other.load(saved));
    // The streamed text is evaluated only on failure, when there is at least one line, so indexing
    // element 0 is valid.
    EXPECT_TRUE(other_host.log_lines().empty()) << other_host.log_lines()[0];
    for (uint32_t i = 0; i < inst->param_count(); ++i) {
      const clap::ClapId id = inst->param_info(i).id;
      // Compared without tolerance: saving and loading must not round a value at the end of its
      // range.
      EXPECT_EQ(other.value(id), inst->value(id)) << inst->param_info(i).name;
    }
  }
}

TEST_F(ProductClapInstance, StateRoundTripAndHostileStreams) {
  const clap::ClapId hardness = expected_param_id("hardness");
  // Read before the change, as the value a failed load has to return to.
  const double hardness_default = inst->value(hardness);
  EventList change;
  change.param(0, hardness, 0.9);
  inst->flush(change);
  const std::string saved = inst->save();
  const nlohmann::json j = nlohmann::json::parse(saved);
  EXPECT_EQ(j.at("version"), "0.1.0");
  // Read-only and hidden parameters are saved too, so the count equals the whole list.
  EXPECT_EQ(j.at("params").size(), product_test::kParamCount);
  EXPECT_TRUE(j.at("params").at("preset").contains("string"));
  EXPECT_TRUE(j.at("fields").contains("ui-zoom"));

  // The inputs are a state cut in half, four junk bytes and an empty stream. The explicit length 4
  // is needed because the junk begins with a null, at which a plain literal would end.
  for (const std::string& bad : {saved.substr(0, saved.size() / 2), std::string("\x00\xff{{", 4), std::string()}) {
    EXPECT_FALSE(inst->load(bad));
    // Hardness stood at 0.9 before the first bad load, so this shows that rejection resets the
    // value instead of keeping the current one.
    EXPECT_DOUBLE_EQ(inst->value(hardness), hardness_default) << "a rejected state leaves the defaults";
  }
  // The good state must still load on the same instance after the three rejections, and the
  // instance must then activate and play.
  EXPECT_TRUE(inst->load(saved, 7));
  EXPECT_NEAR(inst->value(hardness), 0.9, 1e-6);
  start(48000);
  EventList notes;
  notes.note_on(0, 60, 0.7);
  inst->process(64, notes);
  // Index 63 is the last sample of the block, so the block was filled to its end.
  EXPECT_TRUE(written(inst->left()[63]));
}

}  // namespace
}  // namespace plugin_host
