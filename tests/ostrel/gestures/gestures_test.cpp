// The gesture publishers: which messages go out, with which values, in which order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "host/param_builders.hpp"
#include "ostrel/src/gestures.hpp"
#include "tests/editor_support/editor_support.hpp"

using dravik::ParamGesture;
using dravik::ParamMessage;
using editor_support::EditorFixture;
using ostrel::ParamMessages;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A message in a comparable form: gesture, value and parameter.
struct Msg {
  ParamGesture gesture;
  float value;
  friend bool operator==(const Msg&, const Msg&) = default;
};
void PrintTo(const Msg& m, std::ostream* os) {
  static const char* const kNames[] = {"Begin", "Set", "End", "SetOnce"};
  *os << kNames[static_cast<int>(m.gesture)] << " " << m.value;
}

// The messages, checked to concern the one parameter, without it.
std::vector<Msg> on(const ParamMessages& out, host::ParamHandle param) {
  std::vector<Msg> r;
  for (const ParamMessage& m : out) {
    EXPECT_TRUE(m.param == param);
    EXPECT_EQ(m.param.kind, param.kind);
    r.push_back({m.gesture, m.value});
  }
  return r;
}

constexpr auto B = ParamGesture::Begin;
constexpr auto S = ParamGesture::Set;
constexpr auto E = ParamGesture::End;
constexpr auto O = ParamGesture::SetOnce;

// 0..10 in steps of 0.5.
host::FloatParam stepped(float default_value) {
  return host::FloatParam(
      host::param_with_step_size(host::float_param_new("Stepped", default_value, host::FloatParamRange::linear(0, 10)), 0.5f));
}

TEST(PublishSetFloat, PublishesTheSnappedValueOnlyWhenItMovesTheParameter) {
  struct Case {
    float current;
    float normalized;
    std::vector<Msg> want;
  };
  const Case cases[] = {
      {5.0f, 0.5f, {}},               // the current value itself
      {5.0f, 0.52f, {}},              // 5.2 snaps back to 5.0: less than half a step away
      {5.0f, 0.476f, {}},             // 4.76 snaps up to 5.0
      {5.0f, 0.53f, {{S, 0.55f}}},    // 5.3 snaps to 5.5: the snapped value goes out, not 0.53
      {5.0f, 0.125f, {{S, 0.15f}}},   // 1.25, two and a half steps: rounds away from zero to 1.5
      {5.0f, -0.3f, {{S, 0.0f}}},     // clamped into 0..1
      {5.0f, 1.7f, {{S, 1.0f}}},
      {5.0f, kNaN, {{S, 0.0f}}},      // not a number counts as the bottom of the range
      {0.0f, kNaN, {}},
      {10.0f, 1.2f, {}},
  };
  for (const Case& c : cases) {
    host::FloatParam p = stepped(2.0f);
    p.set_plain(c.current, 0.0f);
    ParamMessages out;
    ostrel::publish_set_float(out, p, c.normalized);
    EXPECT_EQ(on(out, host::ParamHandle(p)), c.want) << c.current << " <- " << c.normalized;
  }
}

TEST(PublishSetFloat, ComparesWithTheUnmodulatedValue) {
  EditorFixture fx;
  host::FloatParam& p = fx.params().hardness;  // 0..1, default 0.5, no step
  p.set_modulation(0.25f, 0.0f);                // the knob shows 0.75
  ASSERT_EQ(p.value(), 0.75f);
  ParamMessages out;
  ostrel::publish_set_float(out, p, 0.5f);
  EXPECT_TRUE(out.empty());
  ostrel::publish_set_float(out, p, 0.75f);
  EXPECT_EQ(on(out, host::ParamHandle(p)), (std::vector<Msg>{{S, 0.75f}}));
}

// A drag's Sets go through the host like the editor applies them: a move that lands on the value
// already set publishes nothing, in the middle of the drag as anywhere else.
TEST(PublishSetFloat, NothingMidDragWhenTheValueStays) {
  EditorFixture fx;
  host::FloatParam& p = fx.params().hardness;
  const host::ParamHandle h(p);
  ParamMessages live;
  ostrel::drag_begin(live, h);
  fx.gui.apply(live.back());
  for (float n : {0.6f, 0.6f, 0.7f, 0.7f, 0.5f}) {
    ParamMessages step;
    ostrel::publish_set_float(step, p, n);
    fx.gui.apply(step);
  }
  ParamMessages end;
  ostrel::drag_end(end, h);
  fx.gui.apply(end);
  EXPECT_EQ(fx.gui.call_texts(), (std::vector<std::string>{"Begin hardness", "Set hardness 0.6", "Set hardness 0.7",
                                                           "Set hardness 0.5", "End hardness"}));
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

TEST(PublishSetInt, RoundsHalfStepsAwayFromZero) {
  struct Case {
    host::IntParamRange range;
    int32_t current;
    float normalized;
    std::vector<Msg> want;
  };
  const auto r04 = host::IntParamRange::linear(0, 4);
  const auto rev = host::IntParamRange::reversed_of(r04);
  const auto neg = host::IntParamRange::linear(-2, 2);
  const Case cases[] = {
      {r04, 0, 0.125f, {{S, 0.25f}}},  // 0.5 steps: 1, where halves to even would stay at 0
      {r04, 2, 0.625f, {{S, 0.75f}}},  // 2.5 steps: 3, where halves to even would give 2
      {r04, 2, 0.374f, {{S, 0.25f}}},  // 1.496 steps: 1
      {r04, 1, 0.374f, {}},            // which is the current value
      {r04, 3, 0.625f, {}},
      {rev, 0, 0.125f, {{S, 0.0f}}},   // reversed: 0.875 of the range, 3.5 steps: 4
      {neg, 0, 0.125f, {{S, 0.25f}}},  // -2 + round(0.5) = -1
      {r04, 1, kNaN, {{S, 0.0f}}},
  };
  for (const Case& c : cases) {
    host::IntParam p(host::int_param_new("Int", 0, c.range));
    p.set_plain(c.current);
    ParamMessages out;
    ostrel::publish_set_int(out, p, c.normalized);
    EXPECT_EQ(on(out, host::ParamHandle(p)), c.want) << c.current << " <- " << c.normalized;
  }
}

TEST(PublishSetInt, KeepsTheKindOfAnEnumeratedParameter) {
  EditorFixture fx;
  host::EnumParam& shape = fx.params().shape;
  ParamMessages out;
  ostrel::publish_set_int(out, shape, 0.0f);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].param.kind, host::ParamKind::Enum);
}

TEST(PublishSetSync, ComparesVariants) {
  EditorFixture fx;
  host::EnumParam& sync = fx.params().lfo1.sync;  // 0 "Hz", 1..12 the divisions
  struct Case {
    int32_t current;
    float normalized;
    std::vector<Msg> want;
  };
  const Case cases[] = {
      {5, 5.0f / 12.0f, {}},
      {5, 0.0f, {{S, 0.0f}}},         // integer 0: "Hz"
      {5, -1.0f, {{S, 0.0f}}},        // below the range: clamped to 0, "Hz"
      {0, -1.0f, {}},
      {5, 7.4f / 12.0f, {{S, 7.0f / 12.0f}}},
      {5, 1.0f, {{S, 1.0f}}},
  };
  for (const Case& c : cases) {
    sync.set_plain(c.current);
    ParamMessages out;
    ostrel::publish_set_sync(out, sync, c.normalized);
    EXPECT_EQ(on(out, host::ParamHandle(sync)), c.want) << c.current << " <- " << c.normalized;
  }
}

TEST(Resets, AtTheDefaultPublishOnlyBeginAndEnd) {
  EditorFixture fx;
  auto& p = fx.params();
  host::FloatParam step_off = stepped(2.2f);  // a default between steps resets to 2.0
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::function<void(ParamMessages&)> reset;
    host::ParamHandle handle;
    std::vector<Msg> want;
  };
  const Case cases[] = {
      {"float at default", [&] { p.hardness.set_to_default(); },
       [&](ParamMessages& o) { ostrel::reset_float_to_default(o, p.hardness); }, p.hardness, {{B, 0}, {E, 0}}},
      {"float moved", [&] { p.hardness.set_plain(0.9f, 0.0f); },
       [&](ParamMessages& o) { ostrel::reset_float_to_default(o, p.hardness); }, p.hardness,
       {{B, 0}, {S, 0.5f}, {E, 0}}},
      {"float at default, modulated away",
       [&] {
         p.hardness.set_to_default();
         p.hardness.set_modulation(0.3f, 0.0f);
       },
       [&](ParamMessages& o) { ostrel::reset_float_to_default(o, p.hardness); }, p.hardness, {{B, 0}, {E, 0}}},
      {"float default off the step, value on it", [&] { step_off.set_plain(2.0f, 0.0f); },
       [&](ParamMessages& o) { ostrel::reset_float_to_default(o, step_off); }, step_off, {{B, 0}, {E, 0}}},
      {"float default off the step, value away", [&] { step_off.set_plain(7.0f, 0.0f); },
       [&](ParamMessages& o) { ostrel::reset_float_to_default(o, step_off); }, step_off,
       {{B, 0}, {S, 0.2f}, {E, 0}}},
      {"int at default", [&] { p.mode_count.set_to_default(); },
       [&](ParamMessages& o) { ostrel::reset_int_to_default(o, p.mode_count); }, p.mode_count, {{B, 0}, {E, 0}}},
      {"int moved", [&] { p.mode_count.set_plain(30); },
       [&](ParamMessages& o) { ostrel::reset_int_to_default(o, p.mode_count); }, p.mode_count,
       {{B, 0}, {S, 7.0f / 63.0f}, {E, 0}}},  // default 8 in 1..64
      {"sync at default", [&] { p.lfo1.sync.set_to_default(); },
       [&](ParamMessages& o) { ostrel::reset_sync_to_default(o, p.lfo1.sync); }, p.lfo1.sync, {{B, 0}, {E, 0}}},
      {"sync moved", [&] { p.lfo1.sync.set_plain(9); },
       [&](ParamMessages& o) { ostrel::reset_sync_to_default(o, p.lfo1.sync); }, p.lfo1.sync,
       {{B, 0}, {S, static_cast<float>(p.lfo1.sync.default_value()) / 12.0f}, {E, 0}}},
  };
  ASSERT_NE(p.lfo1.sync.default_value(), 9);
  for (const Case& c : cases) {
    c.prepare();
    ParamMessages out;
    c.reset(out);
    EXPECT_EQ(on(out, c.handle), c.want) << c.name;
  }
}

TEST(PublishSyncDivisionOnce, ClampsAndTruncatesToADivision) {
  EditorFixture fx;
  host::EnumParam& sync = fx.params().lfo1.sync;
  struct Case {
    int32_t current;
    float division;
    int32_t want;  // -1: nothing
  };
  const Case cases[] = {
      {5, 0.4f, 1},    // "4/1"
      {5, 7.99f, 7},   // "1/8D"
      {5, 12.9f, 12},  // "1/32"
      {5, 1e9f, 12},
      {5, -3.0f, 1},   // never "Hz"
      {0, 0.0f, 1},
      {5, kNaN, 1},
      {7, 7.99f, -1},  // already 7
      {12, 40.0f, -1},
  };
  for (const Case& c : cases) {
    sync.set_plain(c.current);
    ParamMessages out;
    ostrel::publish_sync_division_once(out, sync, c.division);
    const std::vector<Msg> want =
        c.want < 0 ? std::vector<Msg>{} : std::vector<Msg>{{O, static_cast<float>(c.want) / 12.0f}};
    EXPECT_EQ(on(out, host::ParamHandle(sync)), want) << c.current << " <- " << c.division;
  }
}

// Like every publisher, the one-shot division compares with the value the user set, not the one
// host modulation shows.
TEST(PublishSyncDivisionOnce, ComparesWithTheUnmodulatedVariant) {
  EditorFixture fx;
  host::EnumParam& sync = fx.params().lfo1.sync;
  sync.set_plain(7);
  sync.set_modulation(2.0f / 12.0f);
  ASSERT_EQ(sync.value(), 9);
  ParamMessages out;
  ostrel::publish_sync_division_once(out, sync, 7.5f);
  EXPECT_TRUE(out.empty());
  ostrel::publish_sync_division_once(out, sync, 9.0f);
  EXPECT_EQ(on(out, host::ParamHandle(sync)), (std::vector<Msg>{{O, 9.0f / 12.0f}}));
}

TEST(Pickers, AlwaysPublishOneSetOnce) {
  EditorFixture fx;
  auto& p = fx.params();
  p.material.set_plain(7);
  const ParamMessage same = ostrel::enum_pick_message(p.material, 7);  // the entry already chosen
  EXPECT_EQ(same.gesture, O);
  EXPECT_EQ(same.value, 1.0f);
  EXPECT_TRUE(same.param == host::ParamHandle(p.material));
  EXPECT_EQ(same.param.kind, host::ParamKind::Enum);
  const ParamMessage first = ostrel::enum_pick_message(p.material, 0);
  EXPECT_EQ(first.value, 0.0f);

  host::IntParam target(host::int_param_new("Target", 3, host::IntParamRange::linear(-1, 9)));
  const ParamMessage pick = ostrel::int_pick_message(target, 3);  // the current value, picked again
  EXPECT_EQ(pick.gesture, O);
  EXPECT_FLOAT_EQ(pick.value, 0.4f);
  EXPECT_EQ(pick.param.kind, host::ParamKind::Int);

  // Each pick is a whole gesture of its own.
  fx.gui.apply(same);
  fx.gui.apply(same);
  EXPECT_EQ(fx.gui.call_texts(), (std::vector<std::string>{"Begin material", "Set material 1", "End material",
                                                           "Begin material", "Set material 1", "End material"}));
  EXPECT_TRUE(fx.gui.gestures_balanced());
}

// A widget hands what the publishers appended to its shell, in order, as its own message type.
TEST(PublishAll, HandsTheListToTheShellInOrder) {
  EditorFixture fx;
  struct Wrapped {
    ParamMessage inner;
    explicit Wrapped(const ParamMessage& m) : inner(m) {}
  };
  ParamMessages list;
  ostrel::reset_float_to_default(list, fx.params().hardness);
  fx.params().hardness.set_plain(0.1f, 0.0f);
  ostrel::reset_float_to_default(list, fx.params().hardness);
  std::vector<Wrapped> published;
  ui::Shell<Wrapped> shell(published);
  ostrel::publish_all(shell, list);
  EXPECT_TRUE(list.empty());
  std::vector<ParamGesture> gestures;
  for (const Wrapped& w : published) gestures.push_back(w.inner.gesture);
  EXPECT_EQ(gestures, (std::vector<ParamGesture>{B, E, B, S, E}));
}

}  // namespace
