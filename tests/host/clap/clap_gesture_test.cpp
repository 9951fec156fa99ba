// The CLAP wrapper's side of editor gestures and latency reports, driven from inside the library
// (the test instrument has no editor, so the dlopen host cannot start a gesture).

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "clap/plugin.hpp"
#include "host/param_builders.hpp"
#include "host/params.hpp"

namespace host::clap {
namespace {

// Runs the CLAP wrapper through its C function table against a fake host and checks what the host
// gets to see. Gestures enter through the GuiContext of the wrapped instance and leave as begin,
// value and end events, by a flush call when idle or in the next process call when running.
// Latency takes another path: the plug-in sets it in its process context, the wrapper asks for a
// main-thread callback, and on_main_thread then tells the host. The fake host counts requests,
// while the recorder keeps the pushed events in order.
struct GestureParams final : Params {
  FloatParam level{float_param_new("Level", 0.0f, FloatParamRange::linear(0.0f, 1.0f))};
  IntParam steps{int_param_new("Steps", 0, IntParamRange::linear(0, 4))};
  std::vector<ParamListEntry> params_list() override {
    return {{"level", level, ""}, {"steps", steps, ""}};
  }
};

class SilentPlugin final : public host::Plugin {
 public:
  // Shared with the wrapped instance through params(), so a test that reads a value here sees what
  // a gesture stored.
  std::shared_ptr<GestureParams> p = std::make_shared<GestureParams>();
  uint32_t latency = 0;
  std::shared_ptr<Params> params() const override { return p; }
  bool initialize(const AudioSetup&) override { return true; }
  void reset() override {}
  ProcessStatus process(Buffer& buffer, ProcessContext& context) override {
    // Set on each call, so a test changes the latency by writing the field and running a block.
    context.set_latency_samples(latency);
    for (uint32_t c = 0; c < buffer.channel_count; ++c) {
      for (uint32_t i = 0; i < buffer.samples; ++i) buffer.channels[c][i] = 0.0f;
    }
    return ProcessStatus::KeepAlive;
  }
};

// The host callbacks are plain C function pointers and cannot capture, so they find their counters
// through host_data. That pointer is this object's address, so the object must stay where it was
// built.
struct FakeHost {
  Host host{};
  HostParams params{};
  HostLatency latency{};
  int flushes = 0, restarts = 0, latency_changes = 0, callbacks = 0;

  FakeHost() {
    host.clap_version = {1, 2, 2};
    host.host_data = this;
    host.get_extension = [](const Host* h, const char* id) -> const void* {
      auto* self = static_cast<FakeHost*>(h->host_data);
      if (std::strcmp(id, kExtParams) == 0) return &self->params;
      if (std::strcmp(id, kExtLatency) == 0) return &self->latency;
      // Extensions other than these two are reported as unsupported.
      return nullptr;
    };
    host.request_restart = [](const Host* h) { static_cast<FakeHost*>(h->host_data)->restarts++; };
    host.request_callback = [](const Host* h) { static_cast<FakeHost*>(h->host_data)->callbacks++; };
    params.request_flush = [](const Host* h) { static_cast<FakeHost*>(h->host_data)->flushes++; };
    latency.changed = [](const Host* h) { static_cast<FakeHost*>(h->host_data)->latency_changes++; };
  }
};

struct Pushed {
  uint16_t type;
  uint32_t time;
  ClapId id;
  double value;
};

// out.ctx holds this object's address; a copied or moved recorder would still push into the old
// one.
struct Recorder {
  std::vector<Pushed> events;
  OutputEvents out{this, [](const OutputEvents* list, const EventHeader* h) {
                     auto* self = static_cast<Recorder*>(list->ctx);
                     Pushed p{h->type, h->time, kInvalidId, 0.0};
                     if (h->type == kEventParamValue) {
                       const auto* e = reinterpret_cast<const EventParamValue*>(h);
                       p.id = e->param_id;
                       p.value = e->value;
                     } else {
                       // Gesture events carry no value, so p.value keeps its 0.0. The cast relies
                       // on the wrapper sending nothing but value and gesture events here.
                       p.id = reinterpret_cast<const EventParamGesture*>(h)->param_id;
                     }
                     self->events.push_back(p);
                     return true;
                   }};
};

class ClapWrapper : public ::testing::Test {
 protected:
  ClapWrapper() {
    auto owned = std::make_unique<SilentPlugin>();
    // Taken before ownership moves into the wrapper; valid as long as the wrapper lives.
    plugin = owned.get();
    descriptor.id = "test.id";
    wrapper = std::make_unique<ClapPlugin>(&fake.host, &descriptor, std::move(owned));
    clap = wrapper->clap_plugin();
    EXPECT_TRUE(clap->init(clap));
    steps_id = wrapper->instance().registry().find_by_identifier("steps")->numeric_id;
  }
  // Runs 8 stereo frames with no audio input; `out` may be null when a test does not look at
  // events.
  void run_block(const OutputEvents* out) {
    float l[8], r[8];
    float* ch[2] = {l, r};
    AudioBuffer buffer{ch, nullptr, 2, 0, 0};
    Process p{};
    p.frames_count = 8;
    p.audio_outputs = &buffer;
    p.audio_outputs_count = 1;
    p.out_events = out;
    EXPECT_EQ(clap->process(clap, &p), kProcessContinue);
  }

  // Declared before the wrapper, as is the descriptor, because the wrapper gets pointers to both
  // and members are destroyed in reverse order.
  FakeHost fake;
  PluginDescriptor descriptor{};
  SilentPlugin* plugin = nullptr;
  std::unique_ptr<ClapPlugin> wrapper;
  const Plugin* clap = nullptr;
  ClapId steps_id = 0;
};

TEST_F(ClapWrapper, GesturesGoOutThroughFlushWhileNotProcessing) {
  GuiContext& gui = wrapper->instance().gui_context();
  EXPECT_EQ(gui.plugin_api(), PluginApi::Clap);
  gui.gui_begin_gesture(plugin->p->steps);
  // 0.75 of the range 0 to 4 is step 3.
  gui.gui_set_normalized(plugin->p->steps, 0.75f);
  gui.gui_end_gesture(plugin->p->steps);
  // Three gesture calls add up to a single request.
  EXPECT_EQ(fake.flushes, 1) << "the host is asked to flush";
  EXPECT_EQ(plugin->p->steps.value(), 3) << "the value is stored at once";

  Recorder rec;
  ClapPlugin::kParams.flush(clap, nullptr, &rec.out);
  ASSERT_EQ(rec.events.size(), 3u);
  EXPECT_EQ(rec.events[0].type, kEventParamGestureBegin);
  EXPECT_EQ(rec.events[1].type, kEventParamValue);
  EXPECT_EQ(rec.events[1].value, 3.0) << "in CLAP units: whole steps";
  EXPECT_EQ(rec.events[2].type, kEventParamGestureEnd);
  for (const Pushed& e : rec.events) EXPECT_EQ(e.id, steps_id);
  rec.events.clear();
  ClapPlugin::kParams.flush(clap, nullptr, &rec.out);
  EXPECT_TRUE(rec.events.empty()) << "each gesture goes out once";
}

TEST_F(ClapWrapper, GesturesGoOutAtTheStartOfTheNextBlockWhileProcessing) {
  ASSERT_TRUE(clap->activate(clap, 48000, 1, 512));
  ASSERT_TRUE(clap->start_processing(clap));
  GuiContext& gui = wrapper->instance().gui_context();
  gui.gui_begin_gesture(plugin->p->level);
  gui.gui_set_normalized(plugin->p->level, 0.5f);
  gui.gui_end_gesture(plugin->p->level);
  // No request is needed, since the coming process call has an output list of its own.
  EXPECT_EQ(fake.flushes, 0);
  Recorder rec;
  run_block(&rec.out);
  ASSERT_EQ(rec.events.size(), 3u);
  EXPECT_EQ(rec.events[1].value, 0.5);
  for (const Pushed& e : rec.events) EXPECT_EQ(e.time, 0u);
  clap->stop_processing(clap);
  clap->deactivate(clap);
}

TEST_F(ClapWrapper, LatencyChangeAsksForRestartWhenActiveElseReportsIt) {
  ASSERT_TRUE(clap->activate(clap, 48000, 1, 512));
  plugin->latency = 31;
  run_block(nullptr);
  // process just asks for the main thread; the host hears of the latency in on_main_thread.
  EXPECT_GE(fake.callbacks, 1);
  clap->on_main_thread(clap);
  // An active plug-in may not change its latency under CLAP, so the host is asked to restart it
  // instead of being told of a change.
  EXPECT_EQ(fake.restarts, 1);
  EXPECT_EQ(fake.latency_changes, 0);
  EXPECT_EQ(ClapPlugin::kLatency.get(clap), 31u);

  plugin->latency = 0;
  run_block(nullptr);
  // Deactivating before on_main_thread makes the pending change arrive while inactive, so it goes
  // out as latency_changed and the restart count stays at 1.
  clap->deactivate(clap);
  clap->on_main_thread(clap);
  EXPECT_EQ(fake.restarts, 1);
  EXPECT_EQ(fake.latency_changes, 1);
  EXPECT_EQ(ClapPlugin::kLatency.get(clap), 0u);
}

}  // namespace
}  // namespace host::clap
