// Writes the gallery to PNG files, for looking at it: gallery_main <out-prefix> [scale...]
#include <cstdio>
#include <cstdlib>

#include "gallery.hpp"
#include "ui/window.hpp"

int main(int argc, char** argv) {
  const char* prefix = argc > 1 ? argv[1] : "gallery";
  for (int i = 2; i < std::max(argc, 3); ++i) {
    float scale = argc > 2 ? std::strtof(argv[i], nullptr) : 1.0f;
    ui::OffscreenWindow w(std::make_unique<ui::Runtime<gallery::App>>(gallery::settings(), ui::Size{520, 370}), {520, 370}, scale);
    w.render();
    char path[512];
    std::snprintf(path, sizeof path, "%s_%g.png", prefix, static_cast<double>(scale));
    if (!w.write_png(path)) return 1;
  }
  return 0;
}
