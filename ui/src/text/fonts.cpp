/*
 * Pairs each font's extern byte array with its length as a FontBlob, one accessor function per
 * face.
 */
#include "ui/fonts.hpp"

#include <cstdint>

extern "C" {
#define UI_FACE(name)                       \
  extern const unsigned char ui_font_##name[]; \
  extern const uint64_t ui_font_##name##_size;
UI_FACE(geist_regular)
UI_FACE(geist_medium)
UI_FACE(geist_semibold)
UI_FACE(geist_mono_regular)
UI_FACE(geist_mono_medium)
UI_FACE(dejavu_sans)
#undef UI_FACE
}

namespace ui::fonts {
// Token pasting makes UI_FACE(geist_regular) a function geist_regular() that reads
// ui_font_geist_regular and ui_font_geist_regular_size, so a new face needs an entry in both
// lists.
#define UI_FACE(name) \
  FontBlob name() { return {ui_font_##name, static_cast<size_t>(ui_font_##name##_size)}; }
UI_FACE(geist_regular)
UI_FACE(geist_medium)
UI_FACE(geist_semibold)
UI_FACE(geist_mono_regular)
UI_FACE(geist_mono_medium)
UI_FACE(dejavu_sans)
#undef UI_FACE
}  // namespace ui::fonts
