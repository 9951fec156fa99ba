// The FX page as a musician sees it, at UI scale 1 (1100 × 700 window) and 1.75 (1925 × 1225): each
// effect selected with every effect switched on but the Rotary, the Rotary's panel while it is off,
// and a chip held over another one during a reorder.
#include <gtest/gtest.h>

#include <string>

#include "tests/ostrel/fx_panels/fx_page_fixture.hpp"

using namespace fx_page_test;
using dravik::FxKind;

namespace {

const char* const kNames[] = {"filter", "distortion", "chorus", "flanger", "delay", "reverb", "eq", "rotary"};

std::string scale_name(float scale) { return scale == 1.0f ? "1" : "1.75"; }

// Every effect on but the Rotary, at a mix that shows on the chips.
void switch_on(FxPage& p) {
  for (uint8_t k = 0; k < dravik::kFxCount; ++k) {
    const auto kind = static_cast<FxKind>(k);
    const auto on = dravik::bool_param_change(p.fx().on(kind), kind != FxKind::Rotary);
    mod_test::set_normalized(on.handle, on.normalized);
    mod_test::set_normalized(host::ParamHandle(ostrel::fx_mix_param(p.fx(), kind)), 0.35f + 0.05f * k);
  }
}

}  // namespace

TEST(FxPagePictures, EachEffectSelected) {
  for (const float scale : {1.0f, 1.75f}) {
    for (uint8_t k = 0; k < dravik::kFxCount; ++k) {
      SCOPED_TRACE(kNames[k]);
      FxPage p(scale);  // opens on Distortion, so animated displays start on the test's clock
      switch_on(p);
      p.select(static_cast<FxKind>(k));
      EXPECT_TRUE(p.h->matches_reference(TOLVAR_REFERENCES,
                                         std::string("fx_page_") + kNames[k] + "_" + scale_name(scale)));
    }
  }
}

TEST(FxPagePictures, AChipHeldOverAnother) {
  for (const float scale : {1.0f, 1.75f}) {
    FxPage p(scale);
    switch_on(p);
    const std::vector<ui::Rect> names = p.h->all_bounds_of("fx_chip_name");
    ASSERT_EQ(names.size(), 8u);
    p.h->press_at(names[5].center());  // Reverb: selected and grabbed
    p.h->move_to(names[2].center());
    EXPECT_EQ(p.rack.hovered_slot, 2u);
    EXPECT_TRUE(p.h->matches_reference(TOLVAR_REFERENCES, "fx_page_chip_held_" + scale_name(scale)));
    p.h->release();
  }
}
