// VST3 saved state through the component's getState/setState: the JSON document, round trips
// through whole and byte-by-byte streams, and hostile streams (truncated, garbage, too large,
// failing), after which the instance holds its defaults and keeps playing.
#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/plugin_host/vst3_fixture.hpp"

namespace vst3_test {
namespace {

using Vst3State = Vst3Fixture;

// The chunk is the most the stream takes in one write; by default there is no limit. A failed save
// is recorded, and whatever was written so far is returned.
std::string save(Plugin& p, size_t chunk = SIZE_MAX) {
  MemoryStream s;
  s.max_chunk = chunk;
  EXPECT_EQ(p.component->getState(&s), kResultOk);
  return s.data;
}

// Every parameter's normalised value, as the host reads them.
std::vector<double> values(Plugin& p) {
  std::vector<double> out;
  // Follows the order of the identifier list, so two results can be compared index by index and a
  // mismatch named.
  for (const char* id : kParamIdentifiers) out.push_back(p.controller->getParamNormalized(expected_param_id(id)));
  return out;
}

void set_some_values(Plugin& p) {
  IEditController& c = *p.controller;
  // Written through the controller and saved through the component, which works because both are
  // the same object.
  c.setParamNormalized(expected_param_id("gain"), 0.3);
  c.setParamNormalized(expected_param_id("cutoff"), 0.8);
  c.setParamNormalized(expected_param_id("octave"), 1.0);
  c.setParamNormalized(expected_param_id("latency"), 1.0);
  c.setParamNormalized(expected_param_id("wave"), 1.0);
}

TEST_F(Vst3State, SavedStateIsTheJsonDocument) {
  set_some_values(*plugin);
  const std::string text = save(*plugin);
  // With exceptions off, a document that does not parse becomes a discarded value, so the object
  // check below fails with the text shown.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  ASSERT_TRUE(doc.is_object()) << text;
  EXPECT_TRUE(doc.contains("version"));
  ASSERT_TRUE(doc["params"].is_object());
  // Together with the name checks below, the equal size shows that the saved set is exactly the
  // known one, with nothing extra.
  EXPECT_EQ(doc["params"].size(), std::size(kParamIdentifiers)) << "the hidden MIDI parameters are not saved";
  for (const char* id : kParamIdentifiers) EXPECT_TRUE(doc["params"].contains(id)) << id;
  // Choices are stored by name and whole numbers as plain values, not as the normalised 1.0 that
  // was set: "square" for the wave and 2 for the octave.
  EXPECT_EQ(doc["params"]["wave"], nlohmann::json({{"string", "square"}}));
  EXPECT_EQ(doc["params"]["octave"], nlohmann::json({{"i32", 2}}));
  // The field's value is itself JSON text kept in a string, hence the inner quotes.
  EXPECT_EQ(doc["fields"], nlohmann::json({{"label", "\"test\""}}));
}

TEST_F(Vst3State, RoundTripsThroughWholeAndByteByByteStreams) {
  set_some_values(*plugin);
  const std::vector<double> expected = values(*plugin);
  const std::string whole = save(*plugin);
  // The save has to go on writing until all bytes are taken. Giving up after one short write would
  // leave a single byte.
  EXPECT_EQ(save(*plugin, 1), whole) << "a stream that takes one byte per write";

  for (size_t chunk : {SIZE_MAX, size_t{1}, size_t{7}}) {
    SCOPED_TRACE(chunk);
    // A new instance holds its defaults, so the expected values can only come from the stream.
    auto fresh = make_plugin();
    ASSERT_TRUE(fresh->ok());
    MemoryStream in(whole);
    in.max_chunk = chunk;
    ASSERT_EQ(fresh->component->setState(&in), kResultOk);
    // The single object is its own controller: the component state reaches it as well.
    MemoryStream again(whole);
    EXPECT_EQ(fresh->controller->setComponentState(&again), kResultOk);
    const std::vector<double> got = values(*fresh);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1e-6) << kParamIdentifiers[i];
  }

  // The state starts where the host's stream stands, not at its beginning.
  auto fresh = make_plugin();
  MemoryStream offset_stream("HEADER" + whole);
  // Skips the six letters of "HEADER". Reading from 0 would meet text that is not JSON, and the
  // load would fail.
  offset_stream.pos = 6;
  ASSERT_EQ(fresh->component->setState(&offset_stream), kResultOk);
  EXPECT_NEAR(values(*fresh)[0], expected[0], 1e-6);

  // The controller's own state is empty.
  MemoryStream controller_state;
  EXPECT_EQ(plugin->controller->getState(&controller_state), kResultOk);
  EXPECT_TRUE(controller_state.data.empty());
}

TEST_F(Vst3State, HostileStreamsLeaveDefaultsAndAPlayingInstance) {
  // A separate instance supplies the defaults and is destroyed again before the one under test
  // starts.
  auto defaults_plugin = make_plugin();
  const std::vector<double> defaults = values(*defaults_plugin);
  defaults_plugin.reset();
  ASSERT_TRUE(plugin->start(44100.0, 64));

  set_some_values(*plugin);
  const std::string good = save(*plugin);
  // The fixed seed gives the same garbage on each run, so a failure can be repeated.
  std::mt19937 rng(1234);
  std::string garbage(4096, '\0');
  for (char& ch : garbage) ch = static_cast<char>(rng());

  struct Case {
    const char* name;
    std::string bytes;
  };
  // The cut pieces come from a state that loads when whole, so the cut alone makes them invalid.
  // The last case appends 17 MiB of spaces, which JSON allows, so the size limit is the only
  // ground for refusing it.
  const Case cases[] = {
      {"empty", ""},
      {"one byte", good.substr(0, 1)},
      {"half", good.substr(0, good.size() / 2)},
      {"all but the last byte", good.substr(0, good.size() - 1)},
      {"not json", "tolvar"},
      {"json but not an object", "[1, 2, 3]"},
      {"binary garbage", garbage},
      {"nul bytes", std::string(64, '\0')},
      // Valid JSON, but more than any real state: not read past 16 MiB.
      {"over 16 MiB", good + std::string(17u << 20, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case: the one before left the defaults, and without this a load that
    // changed nothing would pass.
    set_some_values(*plugin);
    MemoryStream in(c.bytes);
    EXPECT_EQ(plugin->component->setState(&in), kResultFalse);
    const std::vector<double> got = values(*plugin);
    for (size_t i = 0; i < defaults.size(); ++i) EXPECT_NEAR(got[i], defaults[i], 1e-6) << kParamIdentifiers[i];
    EventList events;
    events.note_on(0, 60, 1.0f);
    ASSERT_EQ(plugin->process(64, 2, &events), kResultOk);
    for (int32_t i = 0; i < 64; ++i) ASSERT_TRUE(std::isfinite(plugin->left[i]));
    // Gain 1 * 0.25 * velocity 1. Had the 0.3 set above survived, the plain gain would be 0.6 and
    // the note would head for 0.15.
    EXPECT_FLOAT_EQ(plugin->left[0], 0.25f) << "the default gain is back";
    EventList off;
    // Ends the note so that the next case starts from silence and its first sample is again 0.25
    // alone.
    off.note_off(0, 60);
    plugin->process(64, 2, &off);
  }

  // A missing stream is a caller's error and has its own result, apart from the one for a stream
  // with bad content.
  EXPECT_EQ(plugin->component->setState(nullptr), kInvalidArgument);
  EXPECT_EQ(plugin->component->getState(nullptr), kInvalidArgument);
}

TEST_F(Vst3State, AStreamThatRefusesWritesFailsTheSave) {
  MemoryStream out;
  // Some bytes are taken before the refusal, so the failure comes in the middle of the save.
  out.fail_writes_after = 10;
  EXPECT_EQ(plugin->component->getState(&out), kResultFalse);
  // And one that reports a failure on read is an empty state.
  class FailingStream final : public IBStream {
   public:
    TResult queryInterface(const char*, void** obj) override {
      *obj = nullptr;
      return kNoInterface;
    }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    TResult read(void*, int32_t, int32_t* got) override {
      // Reports no bytes along with the error, so there is nothing to parse. Seek and tell fail
      // too, leaving the stream no working call.
      if (got != nullptr) *got = 0;
      return kInternalError;
    }
    TResult write(void*, int32_t, int32_t*) override { return kInternalError; }
    TResult seek(int64_t, int32_t, int64_t*) override { return kInternalError; }
    TResult tell(int64_t*) override { return kInternalError; }
  } failing;
  EXPECT_EQ(plugin->component->setState(&failing), kResultFalse);
  EXPECT_EQ(plugin->component->getState(&failing), kResultFalse);
}

}  // namespace
}  // namespace vst3_test
