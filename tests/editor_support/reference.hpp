#pragma once
// Pixels and reference images. A reference PNG lives beside its test (reference/<name>.png);
// the comparison allows a small difference per channel. On failure the new image and a
// difference image (differing pixels red over a faded copy of the reference) are written into
// the test's build folder. TOLVAR_UPDATE_UI_REFERENCES=1 rewrites the references instead: look at
// every one before committing it.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace editor_support {

// One pixel, straight (not premultiplied) 8-bit channels.
struct Rgba8 {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};
void PrintTo(const Rgba8& p, std::ostream* os);
// Every channel within tolerance of the other's.
bool near(Rgba8 a, Rgba8 b, int tolerance = 2);
// The 8-bit form of a colour given as floats 0..1.
Rgba8 rgba8(float r, float g, float b, float a = 1.0f);

// A pixel of an ARGB32 image surface (0 outside it).
Rgba8 surface_pixel(cairo_surface_t* surface, int x, int y);

// Where a test's references are read and its failure images written; tolvar_editor_gtest sets
// the two folders (TOLVAR_REFERENCES).
struct ReferenceDirs {
  std::string references;
  std::string output;
};
#define TOLVAR_REFERENCES (::editor_support::ReferenceDirs{TOLVAR_REFERENCE_DIR, TOLVAR_ARTIFACT_DIR})

struct ReferenceTolerance {
  int channel = 4;      // a pixel differs when one channel is off by more than this
  int max_pixels = 0;   // how many differing pixels still pass
};

::testing::AssertionResult matches_reference(cairo_surface_t* image, const ReferenceDirs& dirs,
                                             const std::string& name, ReferenceTolerance tolerance = {});

}  // namespace editor_support
