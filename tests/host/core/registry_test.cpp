/*
 * Checks how parameter identifiers become numeric ids and how a registry built from a parameter
 * set finds its entries again. The first tests pin down the hash with known values and a second
 * implementation from the test support code. The registry tests then change parameters through the
 * shared parameter object and act on them through the registry, so both must work on the same
 * state. Lists the registry has to refuse are checked with death tests, because its constructor
 * ends the process.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_map>

#include "core/param_registry.hpp"
#include "tests/common/param_ids.hpp"
#include "tests/host/test_params.hpp"

using namespace host;

namespace {

// FNV-1a 32 reference values (the published test vectors), masked to 31 bits.
TEST(ParamIds, FnvOfIdentifier) {
  // Hashing no bytes leaves the FNV offset basis as it is, so the expected id is 0x811C9DC5
  // without its top bit, 0x011C9DC5.
  EXPECT_EQ(param_numeric_id(""), 0x811C9DC5u & 0x7FFFFFFFu);
  EXPECT_EQ(param_numeric_id("a"), 0xE40C292Cu & 0x7FFFFFFFu);
  EXPECT_EQ(param_numeric_id("foobar"), 0xBF9CF968u & 0x7FFFFFFFu);
}

using test_support::fnv1a_31;

TEST(ParamIds, ReservedBlockStaysFree) {
  // Find an identifier whose hash falls in the reserved block and check it is moved down.
  std::string found;
  // The bound ends the search when no hash lands in the block; the assertion after the loop then
  // reports it.
  for (uint32_t i = 0; i < 20'000'000 && found.empty(); ++i) {
    std::string s = "p";
    s += std::to_string(i);
    if (fnv1a_31(s) >= kReservedParamIdBase) found = s;
  }
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(param_numeric_id(found), fnv1a_31(found) - 0x1000u);
  EXPECT_LT(param_numeric_id(found), kReservedParamIdBase);
}

TEST(ParamRegistry, ListOrderIdsAndLookups) {
  auto params = std::make_shared<host_test::TestParams>();
  ParamRegistry reg(params);
  ASSERT_EQ(reg.size(), 7u);
  EXPECT_EQ(reg.at(0).id, "level");
  EXPECT_EQ(reg.at(1).group, "Effects/Filter");
  EXPECT_EQ(reg.at(6).handle.kind, ParamKind::Enum);
  for (size_t i = 0; i < reg.size(); ++i) {
    const RegisteredParam& e = reg.at(i);
    EXPECT_EQ(e.index, i);
    EXPECT_EQ(e.numeric_id, fnv1a_31(e.id) >= kReservedParamIdBase ? fnv1a_31(e.id) - 0x1000u
                                                                       : fnv1a_31(e.id));
    EXPECT_EQ(reg.find_by_id(e.numeric_id), &e);
    EXPECT_EQ(reg.find_by_identifier(e.id), &e);
    EXPECT_EQ(reg.find_by_handle(e.handle), &e);
  }
  EXPECT_EQ(reg.find_by_identifier("nope"), nullptr);
  EXPECT_EQ(reg.find_by_identifier(""), nullptr);
  EXPECT_EQ(reg.find_by_id(12345), nullptr);
  // Built like the listed parameters but never listed, so its handle must not match an entry.
  host::FloatParam stranger{float_param_new("X", 0, FloatParamRange::linear(0, 1))};
  EXPECT_EQ(reg.find_by_handle(stranger), nullptr);
}

TEST(ParamRegistry, DefaultsAndSmoothers) {
  auto params = std::make_shared<host_test::TestParams>();
  ParamRegistry reg(params);
  // At 48000 Hz the new level starts a glide, which reset_smoothers must end at the target 0.5,
  // not at the old value.
  params->level.set_plain(0.5f, 48000.0f);
  params->bend.set_plain(12);
  params->flip.set_plain(true);
  param_set_modulation(params->cutoff, 0.2f, 48000.0f);
  EXPECT_TRUE(params->level.smoother.is_smoothing());
  reg.reset_smoothers();
  EXPECT_FALSE(params->level.smoother.is_smoothing());
  EXPECT_EQ(params->level.smoother.next(), 0.5f);
  // Only the offset of cutoff was changed, so removing it gives the default 1500 again.
  reg.clear_modulation(48000.0f);
  EXPECT_EQ(params->cutoff.value(), 1500.0f);
  reg.set_all_to_default();
  EXPECT_EQ(params->level.value(), 1.0f);
  EXPECT_EQ(params->level.smoother.next(), 1.0f);
  EXPECT_EQ(params->bend.value(), 2);
  EXPECT_FALSE(params->flip.value());
}

struct DuplicateParams : host::Params {
  host::FloatParam a{float_param_new("A", 0, FloatParamRange::linear(0, 1))};
  host::FloatParam b{float_param_new("B", 0, FloatParamRange::linear(0, 1))};
  std::vector<ParamListEntry> list;
  std::vector<ParamListEntry> params_list() override { return list; }
};

TEST(ParamRegistryDeath, DuplicatesAreProgrammingErrors) {
  auto p = std::make_shared<DuplicateParams>();
  p->list = {{"same", p->a, ""}, {"same", p->b, ""}};
  // The constructor runs in a child process, so p stays usable here and its list can be replaced
  // for the next case.
  EXPECT_DEATH(ParamRegistry{p}, "listed twice");
  p->list = {{"one", p->a, ""}, {"two", p->a, ""}};
  EXPECT_DEATH(ParamRegistry{p}, "same parameter");
  p->list = {{"", p->a, ""}};
  EXPECT_DEATH(ParamRegistry{p}, "empty identifier");

  // Two different identifiers with the same numeric id (found by search) are refused too.
  std::unordered_map<uint32_t, std::string> seen;
  std::string x, y;
  // This needs no bound: ids have 31 bits, so a repeat must come, and with evenly spread hashes it
  // is expected after roughly 58,000 strings.
  for (uint32_t i = 0; x.empty(); ++i) {
    std::string s = "q";
    s += std::to_string(i);
    // emplace keeps the earlier entry when the id is taken, so it->second is the first identifier
    // and s the second.
    auto [it, fresh] = seen.emplace(param_numeric_id(s), s);
    if (!fresh) {
      x = it->second;
      y = s;
    }
  }
  p->list = {{x, p->a, ""}, {y, p->b, ""}};
  EXPECT_DEATH(ParamRegistry{p}, "same numeric id");
}

}  // namespace
