// The product's VST3 bundle as a host sees it: factory and class information, the buses, the
// parameter list with its flags, and real-time processing of notes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include "product_ids.hpp"
#include "rt_counters.hpp"
#include "tests/common/vst3_bring_up.hpp"
#include "tests/plugin_host/vst3_host.hpp"

namespace vst3_test {
namespace {

// Drives the product's VST3 bundle through its factory, component, controller and processor
// interfaces and compares the answers with fixed expectations. The factory test loads the module
// itself and walks its whole life, from entry to exit. The other tests share a fixture that brings
// up an instance before each body and tears it down afterwards. Those that process audio start the
// plug-in first and stop it at the end.
constexpr const char* kClassId = product_test::kVst3ClassId;

TEST(ProductVst3, FactoryAndClassInformation) {
  Module module;
  ASSERT_TRUE(module.ok()) << module.error();
  ASSERT_TRUE(module.module_entry(nullptr));
  EXPECT_TRUE(module.init_dll());
  // A repeated init must succeed as well.
  EXPECT_TRUE(module.init_dll());
  IPluginFactory* f = module.get_factory();
  IPluginFactory* g = module.get_factory();
  ASSERT_NE(f, nullptr);
  EXPECT_NE(f, g) << "every call makes a new factory";

  PFactoryInfo fi{};
  ASSERT_EQ(f->getFactoryInfo(&fi), kResultOk);
  EXPECT_STREQ(fi.vendor, "Quillmark");
  EXPECT_GT(std::strlen(fi.url), 0u);
  EXPECT_GT(std::strlen(fi.email), 0u);
  EXPECT_EQ(fi.flags, 16);
  ASSERT_EQ(f->countClasses(), 1);

  PClassInfo ci{};
  ASSERT_EQ(f->getClassInfo(0, &ci), kResultOk);
  // The id is 16 raw bytes, so the length is given explicitly: a zero byte inside it does not cut
  // the comparison short.
  EXPECT_EQ(std::string(ci.cid, 16), std::string(kClassId, 16));
  EXPECT_EQ(ci.cardinality, 0x7FFFFFFF);
  EXPECT_STREQ(ci.category, "Audio Module Class");
  EXPECT_STREQ(ci.name, "Tolvar");

  // A successful query adds a reference, which f3->release() gives back below.
  auto* f3 = query<IPluginFactory3>(f, kIPluginFactory3Iid);
  ASSERT_NE(f3, nullptr);
  PClassInfo2 c2{};
  ASSERT_EQ(f3->getClassInfo2(0, &c2), kResultOk);
  EXPECT_EQ(std::string(c2.cid, 16), std::string(kClassId, 16));
  EXPECT_EQ(c2.classFlags, 2u);
  EXPECT_STREQ(c2.name, "Tolvar");
  EXPECT_STREQ(c2.subCategories, "Instrument|Synth");
  EXPECT_STREQ(c2.vendor, "Quillmark");
  EXPECT_STREQ(c2.version, "0.1.0");
  EXPECT_STREQ(c2.sdkVersion, "VST 3.6.14");

  PClassInfoW cw{};
  ASSERT_EQ(f3->getClassInfoUnicode(0, &cw), kResultOk);
  EXPECT_EQ(std::string(cw.cid, 16), std::string(kClassId, 16));
  EXPECT_EQ(u16(cw.name, 64), u"Tolvar");
  EXPECT_STREQ(cw.subCategories, "Instrument|Synth");
  EXPECT_EQ(u16(cw.vendor, 64), u"Quillmark");
  EXPECT_EQ(u16(cw.version, 64), u"0.1.0");
  EXPECT_EQ(u16(cw.sdkVersion, 64), u"VST 3.6.14");
  EXPECT_EQ(cw.classFlags, 2u);

  f3->release();
  // The count reaches zero only if each reference taken above was returned. Both factories go
  // before the module exits, because their code lives in it.
  EXPECT_EQ(f->release(), 0u);
  EXPECT_EQ(g->release(), 0u);
  EXPECT_TRUE(module.exit_dll());
  EXPECT_TRUE(module.module_exit());
}

class ProductVst3Instance : public ::testing::Test, protected Vst3BringUp {
 protected:
  // A fatal failure inside bring_up only returns from that function; the macro turns it into a
  // failure of SetUp, so the test body does not run on a half-built instance.
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(bring_up(kClassId)); }
  void TearDown() override { tear_down(); }
};

TEST_F(ProductVst3Instance, EveryParameterWithIdAndFlags) {
  IEditController& c = *plugin->controller;
  // The product's parameters, then the wrapper's 128 hidden MIDI controller parameters.
  ASSERT_EQ(c.getParameterCount(), static_cast<int32_t>(product_test::kParamCount) + 128);
  const auto head = product_test::expected_head();
  // Duplicate ids collapse in the set, so its final size equals kParamCount only when the ids are
  // all different.
  std::set<ParamID> ids;
  for (uint32_t i = 0; i < product_test::kParamCount; ++i) {
    ParameterInfo info{};
    ASSERT_EQ(c.getParameterInfo(static_cast<int32_t>(i), info), kResultOk);
    ids.insert(info.id);
    SCOPED_TRACE(i);
    // The leading parameters are checked by position as well as by id, so reordering them fails
    // here.
    if (i < head.size()) {
      EXPECT_EQ(info.id, product_test::expected_param_id(head[i].identifier)) << head[i].identifier;
    }
    if (i == product_test::kLastIndex) {
      EXPECT_EQ(info.id, product_test::expected_param_id("gain"));
    }
    if (i == 0) {
      EXPECT_EQ(u16(info.title), u"Preset");
      // The mask limits the check to these three flags; another flag on the parameter does not
      // fail it.
      EXPECT_EQ(info.flags & (ParameterInfo::kCanAutomate | ParameterInfo::kIsHidden | ParameterInfo::kIsReadOnly),
                ParameterInfo::kIsReadOnly);
      // A step count is one less than the number of values: 152 steps give 153 values, the
      // normalised ones being k / 152.
      EXPECT_EQ(info.stepCount, 152);
    } else if (i >= product_test::kFirstSlotIndex && i < product_test::kLastIndex) {
      // From the first slot up to, but not including, the last index, the parameters must be both
      // hidden and read-only.
      EXPECT_EQ(info.flags & (ParameterInfo::kCanAutomate | ParameterInfo::kIsHidden | ParameterInfo::kIsReadOnly),
                ParameterInfo::kIsHidden | ParameterInfo::kIsReadOnly);
      EXPECT_EQ(info.stepCount, 15);
    } else {
      EXPECT_EQ(info.flags & (ParameterInfo::kCanAutomate | ParameterInfo::kIsHidden | ParameterInfo::kIsReadOnly),
                ParameterInfo::kCanAutomate);
    }
  }
  EXPECT_EQ(ids.size(), product_test::kParamCount);
}

// The buses as a host's scanner totals them: per media type and direction, the channels of the
// main and of the auxiliary buses. An instrument: no audio input, a stereo main output, one
// 16-channel note input, nothing auxiliary, no note output; every bus active by default and
// describing itself with the media type and direction it was asked for.
TEST_F(ProductVst3Instance, BusesAsAHostTotalsThem) {
  IComponent& comp = *plugin->component;
  struct Row {
    MediaType media;
    BusDirection dir;
    int32_t buses, main_channels;
  };
  // Each row holds media type, direction, expected bus count and expected total of main channels.
  for (const Row& r : {Row{kAudio, kInput, 0, 0}, Row{kAudio, kOutput, 1, 2}, Row{kEvent, kInput, 1, 16},
                       Row{kEvent, kOutput, 0, 0}}) {
    SCOPED_TRACE("media " + std::to_string(r.media) + " direction " + std::to_string(r.dir));
    const int32_t n = comp.getBusCount(r.media, r.dir);
    EXPECT_EQ(n, r.buses);
    int32_t main_channels = 0, aux_channels = 0;
    for (int32_t i = 0; i < n; ++i) {
      BusInfo bus{};
      ASSERT_EQ(comp.getBusInfo(r.media, r.dir, i, bus), kResultTrue);
      EXPECT_EQ(bus.mediaType, r.media);
      EXPECT_EQ(bus.direction, r.dir);
      EXPECT_NE(bus.flags & BusInfo::kDefaultActive, 0u);
      (bus.busType == kMain ? main_channels : aux_channels) += bus.channelCount;
    }
    EXPECT_EQ(main_channels, r.main_channels);
    EXPECT_EQ(aux_channels, 0);
    // Valid indices end at n - 1, so n is the first invalid one; for the rows without buses that
    // is index 0.
    BusInfo past{};
    EXPECT_NE(comp.getBusInfo(r.media, r.dir, n, past), kResultOk) << "a bus past the count";
  }
}

// Switches the distortion on by editing the plug-in's own saved state, then loads it before
// processing starts. The latency must already be 31 samples after the start, with no latency
// change reported to the handler.
TEST_F(ProductVst3Instance, ProjectWithDistortionOnStartsAtItsLatency) {
  ComponentHandler handler;
  ASSERT_EQ(plugin->controller->setComponentHandler(&handler), kResultOk);
  MemoryStream saved;
  ASSERT_EQ(plugin->component->getState(&saved), kResultOk);
  nlohmann::json project = nlohmann::json::parse(saved.data);
  project["params"]["fx_dist_on"] = {{"bool", true}};
  MemoryStream loaded(project.dump());
  ASSERT_EQ(plugin->component->setState(&loaded), kResultOk);
  ASSERT_TRUE(plugin->start(48000.0, 256));
  EXPECT_EQ(plugin->processor->getLatencySamples(), 31u);
  ASSERT_EQ(plugin->process(256), kResultOk);
  // The block, the loop's tick and the controller call all come before the count, so a restart
  // request raised by any of them is included.
  loop.tick();
  plugin->controller->getParamNormalized(product_test::expected_param_id("gain"));
  EXPECT_EQ(handler.restarts(kLatencyChanged), 0);
  plugin->stop();
  // The handler is a local of this test and TearDown runs after it is gone, so the controller must
  // let go of it here.
  ASSERT_EQ(plugin->controller->setComponentHandler(nullptr), kResultOk);
}

TEST_F(ProductVst3Instance, NotesProcessWithoutAllocatingOrLocking) {
  ASSERT_TRUE(plugin->start(48000.0, 512));
  EventList events;
  events.note_on(0, 60, 1.0f);
  // The first block runs before the counters are reset, so whatever it allocates or locks is not
  // counted.
  ASSERT_EQ(plugin->process(512, 2, &events), kResultOk);
  rt::reset_counts();
  for (int block = 0; block < 40; ++block) {
    events.clear();
    // Five note-ons per block, 100 samples apart, walk through keys 40 to 79 and wrap: block 7
    // plays 75 to 79, block 8 starts again at 40.
    for (int k = 0; k < 5; ++k) events.note_on(k * 100, static_cast<int16_t>(40 + (block * 5 + k) % 40), 0.6f);
    // Only the block's first key is released, 300 samples after its start; the other four get no
    // note-off, so held notes pile up across blocks.
    events.note_off(300, static_cast<int16_t>(40 + (block * 5) % 40));
    ASSERT_EQ(plugin->process(512, 2, &events), kResultOk);
    // Every sample written (the host's buffers start at 7), finite and within the output clamp.
    for (int i = 0; i < 512; ++i) {
      ASSERT_TRUE(std::isfinite(plugin->left[i]) && std::fabs(plugin->left[i]) <= 4.0f) << block << " " << i;
      ASSERT_TRUE(std::isfinite(plugin->right[i]) && std::fabs(plugin->right[i]) <= 4.0f) << block << " " << i;
    }
  }
  // Taken before stop(), so that work done while stopping does not count.
  const rt::Counts counts = rt::counts();
  EXPECT_EQ(counts.allocations, 0u);
  EXPECT_EQ(counts.mutex_locks, 0u);
  plugin->stop();
}

}  // namespace
}  // namespace vst3_test
