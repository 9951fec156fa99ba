// Saved state through the CLAP state extension: the JSON shape, round trips through streams that
// move a few bytes per call, and hostile input.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "clap_fixture.hpp"

namespace plugin_host {
namespace {

using ClapState = ClapFixture;
using nlohmann::json;

// Nothing is changed before the save, so the JSON carries default values. A parse error gives a
// discarded value, not an exception, and the object check then prints the raw text.
TEST_F(ClapState, SaveWritesVersionTaggedParametersAndFields) {
  const std::string text = inst->save();
  const json j = json::parse(text, nullptr, false);
  ASSERT_TRUE(j.is_object()) << text;
  EXPECT_EQ(j["version"], "0.1.0");
  // Each parameter is an object with one entry, keyed by its type tag. The saved scale is not the
  // one the host reads: gain is saved as 1.0 but reads 0.5, octave is saved as 0 but reads 2.0.
  const json expected_params = {
      {"cutoff", {{"f32", 1000.0}}},  {"gain", {{"f32", 1.0}}},     {"latency", {{"bool", false}}},
      {"octave", {{"i32", 0}}},       {"offset", {{"f32", 0.0}}},   {"probe", {{"string", "mod"}}},
      {"slot", {{"i32", 3}}},         {"tune", {{"f32", 0.0}}},     {"wave", {{"string", "sine"}}},
  };
  ASSERT_TRUE(j["params"].is_object());
  EXPECT_EQ(j["params"].size(), expected_params.size());
  for (const auto& [key, value] : expected_params.items()) {
    ASSERT_TRUE(j["params"].contains(key)) << key;
    const json& got = j["params"][key];
    ASSERT_EQ(got.size(), 1u) << key;
    EXPECT_EQ(got.begin().key(), value.begin().key()) << key;
    // Floats get a tolerance and may be written without a fraction; integers, booleans and strings
    // must match exactly.
    if (value.begin()->is_number_float()) {
      EXPECT_NEAR(got.begin()->get<double>(), value.begin()->get<double>(), 1e-3) << key;
    } else {
      EXPECT_EQ(*got.begin(), *value.begin()) << key;
    }
  }
  // The field's value is itself JSON text held in a string, so the inner quotes belong to it.
  EXPECT_EQ(j["fields"], json({{"label", "\"test\""}}));
  // Keys are written in ascending byte order.
  EXPECT_LT(text.find("\"version\""), text.find("\"params\""));
  // Order is looked up in the raw text because the parsed object sorts its keys and would hide it.
  EXPECT_LT(text.find("\"params\""), text.find("\"fields\""));
  EXPECT_LT(text.find("\"cutoff\""), text.find("\"gain\""));
  EXPECT_LT(text.find("\"tune\""), text.find("\"wave\""));
}

TEST_F(ClapState, RoundTripThroughStreamsOfAnyChunkSize) {
  EventList changes;
  changes.param(0, gain, 0.25);
  changes.param(0, offset, 0.7);
  changes.param(0, octave, 4.0);
  changes.param(0, latency, 1.0);
  changes.param(0, wave, 1.0);
  changes.param(0, probe, 1.0);
  inst->flush(changes);

  // A chunk of 1 splits every longer token across calls, so neither side may assume one call moves
  // everything it asked for.
  for (size_t chunk : {size_t(1), size_t(7), size_t(4096), SIZE_MAX}) {
    const std::string saved = inst->save(chunk);
    ASSERT_NE(saved, "<failed>");
    ClapTestHost other_host;
    // This instance never saw the flush, so a gain of 0.25 instead of the default 0.5 can only
    // come from the loaded text.
    ClapInstance other(*module, other_host);
    ASSERT_TRUE(other.load(saved, chunk)) << "chunk " << chunk;
    for (uint32_t i = 0; i < inst->param_count(); ++i) {
      const clap::ClapId pid = inst->param_info(i).id;
      EXPECT_DOUBLE_EQ(other.value(pid), inst->value(pid)) << "chunk " << chunk << " param " << i;
    }
    EXPECT_EQ(other.save(), inst->save());
  }
}

TEST_F(ClapState, HostileStateLeavesDefaultsAndTheInstanceKeepsWorking) {
  const std::string valid = inst->save();
  std::string garbage(4096, '\0');
  // The fixed seed gives the same bytes on every run: the first step yields 1025555898, whose top
  // byte is 61, '=', which cannot begin JSON.
  uint32_t x = 7;
  for (char& c : garbage) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  struct Case {
    const char* what;
    std::string data;
    bool accepted;  // load's answer
  };
  // Broken syntax or a wrong overall shape refuses the whole state, and so do extreme depth and
  // size, although those two texts are well-formed. A bad single entry does not: an unknown id, an
  // i32 tag on gain or a 1e300 that no f32 can hold still loads with true.
  const std::vector<Case> cases = {
      {"empty", "", false},
      {"not JSON", "not json at all", false},
      {"unterminated", "{", false},
      {"null", "null", false},
      {"array", "[1,2,3]", false},
      {"truncated", valid.substr(0, valid.size() / 2), false},
      {"binary garbage", garbage, false},
      {"params of the wrong type", R"({"version":"0.1.0","params":5,"fields":{}})", false},
      {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), false},
      {"oversized", std::string(20u * 1024u * 1024u, ' ') + "{}", false},
      {"unknown ids and wrong tags",
       R"({"version":"9","params":{"nope":{"f32":1},"gain":{"i32":1},"octave":{"f32":1.5},
          "wave":{"string":"triangle"},"tune":{"f32":1e300}},"fields":{"x":"1"}})",
       true},
      {"not-a-number text", R"({"params":{"offset":{"f32":NaN}}})", false},
  };
  for (const Case& c : cases) {
    // Gain, octave and wave are moved off their defaults before each load, so a refused load that
    // left the old values in place would be caught.
    EventList changes;
    changes.param(0, gain, 0.1);
    changes.param(0, octave, 0.0);
    changes.param(0, wave, 1.0);
    inst->flush(changes);
    EXPECT_EQ(inst->load(c.data, 4093), c.accepted) << c.what;
    // Every parameter the state did not set properly is at its default.
    EXPECT_DOUBLE_EQ(inst->value(gain), 0.5) << c.what;
    EXPECT_DOUBLE_EQ(inst->value(octave), 2.0) << c.what;
    EXPECT_DOUBLE_EQ(inst->value(wave), 0.0) << c.what;
  }
  // Still usable: it plays and saves as before.
  start();
  EventList notes;
  notes.note_on(0, 60, 1.0);
  inst->process(64, notes);
  for (float v : inst->left()) ASSERT_TRUE(std::isfinite(v));
  EXPECT_FLOAT_EQ(inst->left()[0], 0.25f);
  EXPECT_TRUE(json::parse(inst->save(), nullptr, false).is_object());
}

TEST_F(ClapState, LoadProblemsAreLoggedToTheHostsLog) {
  EXPECT_TRUE(inst->load(R"({"version":"0.1.0","params":{"nope":{"f32":1}},"fields":{}})"));
  const std::vector<std::string> lines = host.log_lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("unknown parameter \"nope\""), std::string::npos) << lines[0];
  // A state the plug-in saved itself loads without a line.
  EXPECT_TRUE(inst->load(inst->save()));
  // Log lines accumulate, so a count still at 1 means the second load added none.
  EXPECT_EQ(host.log_lines().size(), 1u);
}

TEST_F(ClapState, ReadErrorOrRefusingWriterFails) {
  EventList changes;
  changes.param(0, gain, 0.1);
  inst->flush(changes);
  const std::string valid = inst->save();
  // The saved text holds gain 0.1, so reading 0.5 afterwards shows that neither the partial data
  // nor the previous value survived.
  EXPECT_FALSE(inst->load(valid, 16, /*fail_midway=*/true));
  EXPECT_DOUBLE_EQ(inst->value(gain), 0.5) << "defaults after a broken stream";

  clap::OStream refusing{};
  // A writer that takes 0 bytes makes no progress, so save has to give up instead of retrying for
  // ever.
  refusing.write = [](const clap::OStream*, const void*, uint64_t) -> int64_t { return 0; };
  EXPECT_FALSE(inst->state->save(inst->plugin, &refusing));
  clap::OStream failing{};
  failing.write = [](const clap::OStream*, const void*, uint64_t) -> int64_t { return -1; };
  EXPECT_FALSE(inst->state->save(inst->plugin, &failing));
  EXPECT_FALSE(inst->state->save(inst->plugin, nullptr));
  EXPECT_FALSE(inst->state->load(inst->plugin, nullptr));
}

}  // namespace
}  // namespace plugin_host
