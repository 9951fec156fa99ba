// Renders the gallery offscreen and compares it with reference images kept beside the tests.
// Set TOLVAR_UPDATE_UI_REFERENCES=1 to rewrite the references (then look at them before keeping).
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "gallery.hpp"
#include "ui/window.hpp"

using namespace ui;
using namespace std::chrono_literals;

namespace {

constexpr Size kGallerySize{520, 370};

struct Diff {
  double mean = 0;        // mean absolute channel difference, 0..255
  double outliers = 0;    // share of pixels with a channel off by more than 40
  bool same_size = false;
};

Diff compare(cairo_surface_t* a, cairo_surface_t* b) {
  Diff d;
  int w = cairo_image_surface_get_width(a), h = cairo_image_surface_get_height(a);
  if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b)) return d;
  d.same_size = true;
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  auto* pa = cairo_image_surface_get_data(a);
  auto* pb = cairo_image_surface_get_data(b);
  int sa = cairo_image_surface_get_stride(a), sb = cairo_image_surface_get_stride(b);
  double sum = 0;
  long bad = 0;
  for (int y = 0; y < h; ++y) {
    auto* ra = reinterpret_cast<const uint32_t*>(pa + y * sa);
    auto* rb = reinterpret_cast<const uint32_t*>(pb + y * sb);
    for (int x = 0; x < w; ++x) {
      int worst = 0;
      for (int sh = 0; sh < 32; sh += 8) {
        int da = std::abs(int(ra[x] >> sh & 255) - int(rb[x] >> sh & 255));
        sum += da;
        worst = std::max(worst, da);
      }
      if (worst > 40) ++bad;
    }
  }
  d.mean = sum / (4.0 * w * h);
  d.outliers = double(bad) / (double(w) * h);
  return d;
}

void check_against_reference(OffscreenWindow& w, const std::string& name) {
  w.render();
  std::filesystem::path ref = std::filesystem::path(UI_REFERENCE_DIR) / (name + ".png");
  if (const char* u = std::getenv("TOLVAR_UPDATE_UI_REFERENCES"); u && std::string(u) == "1") {
    ASSERT_TRUE(w.write_png(ref.string()));
    GTEST_SKIP() << "wrote " << ref;
  }
  cairo_surface_t* expected = cairo_image_surface_create_from_png(ref.c_str());
  ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS) << "missing reference " << ref;
  // The reference was written from an ARGB surface; compare in the same format.
  cairo_surface_t* converted = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(expected),
                                                          cairo_image_surface_get_height(expected));
  cairo_t* cr = cairo_create(converted);
  cairo_set_source_surface(cr, expected, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  Diff d = compare(w.surface(), converted);
  cairo_surface_destroy(converted);
  cairo_surface_destroy(expected);
  std::string actual = (std::filesystem::temp_directory_path() / (name + "_actual.png")).string();
  EXPECT_TRUE(d.same_size) << name;
  EXPECT_LT(d.mean, 1.5) << name << ": see " << actual;
  EXPECT_LT(d.outliers, 0.003) << name << ": see " << actual;
  if (::testing::Test::HasFailure()) w.write_png(actual);
}

std::unique_ptr<RuntimeBase> gallery_runtime(gallery::App** app = nullptr) {
  auto* rt = new Runtime<gallery::App>(gallery::settings(), kGallerySize);
  if (app) *app = &rt->app();
  return std::unique_ptr<RuntimeBase>(rt);
}

TEST(Gallery, EveryElementAtScale1) {
  OffscreenWindow w(gallery_runtime(), kGallerySize, 1);
  check_against_reference(w, "gallery_1");
}

TEST(Gallery, EveryElementAtScale175) {
  OffscreenWindow w(gallery_runtime(), kGallerySize, 1.75f);
  EXPECT_EQ(w.logical_size(), kGallerySize);
  check_against_reference(w, "gallery_1.75");
}

// Overlays and interaction states: the open menu with a hovered item, a scrolled list.
TEST(Gallery, OpenMenuFocusedInputAndScrolledList) {
  gallery::App* app = nullptr;
  OffscreenWindow w(gallery_runtime(&app), kGallerySize, 1);
  w.click({140, 240});  // the text input
  w.type_text("Bell");
  EXPECT_EQ(app->typed, "Bell");
  w.move_to({50, 300});
  w.inject(mouse::WheelScrolled{{ScrollDelta::Unit::Pixels, 0, -40}});
  w.click({40, 240});   // the pick list
  w.move_to({40, 302}); // over "150%" in the menu
  check_against_reference(w, "gallery_menu_1");
  w.click({40, 302});
  EXPECT_EQ(app->picked, "150%");
}

// A tooltip over a focused input whose text is all selected.
TEST(Gallery, TooltipAndFocusedInput) {
  gallery::App* app = nullptr;
  OffscreenWindow w(gallery_runtime(&app), kGallerySize, 1.75f);
  w.click({140, 240});  // the text input: focus, type, then a double click selects the word
  w.type_text("Bell pad");
  w.advance(400ms);
  w.click({130, 240});
  w.advance(100ms);
  w.click({130, 240});
  w.move_to({165, 208});  // "Hover me"
  EXPECT_TRUE(app->hovered);
  check_against_reference(w, "gallery_tooltip_1.75");
  w.click({36, 208});
  EXPECT_EQ(app->presses, 1);
}

}  // namespace
