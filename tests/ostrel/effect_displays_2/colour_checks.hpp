#pragma once
// Colour comparison for the display scenes' colours (floats that went through arithmetic).
#include <cmath>

#include "ui/geometry.hpp"

namespace colour_checks {

inline bool same_colour(ui::Color a, ui::Color b) {
  return std::fabs(a.r - b.r) < 1e-5f && std::fabs(a.g - b.g) < 1e-5f && std::fabs(a.b - b.b) < 1e-5f &&
         std::fabs(a.a - b.a) < 1e-5f;
}

}  // namespace colour_checks
