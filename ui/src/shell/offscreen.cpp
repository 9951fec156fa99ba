/*
 * Runs a widget runtime without a display, feeding it injected events and drawing into a cairo
 * image surface in memory. Calls that hand control to the runtime first install this window's own
 * pointer and clipboard backends, then restore the former ones on return. Time stands still except
 * through advance, and the clock replacement lasts as long as the window. Since that clock is per
 * thread, a window must be used and destroyed on the thread that made it, and several windows
 * there must be destroyed in reverse order.
 */
#include <cairo.h>

#include <cmath>

#include "ui/window.hpp"

namespace ui {

namespace {
// A fixed, arbitrary start so injected times never depend on the machine's uptime.
constexpr Instant kOffscreenEpoch = Instant(std::chrono::hours(1));
}  // namespace

OffscreenWindow::OffscreenWindow(std::unique_ptr<RuntimeBase> runtime, Size logical, float scale)
    : runtime_(std::move(runtime)), scale_(scale), now_(kOffscreenEpoch) {
  // The lambda captures this, so the object must stay at one address while the source is
  // installed. It is set before the resize so that the runtime already sees the injected time
  // there.
  previous_clock_ = clock::set_source([this] { return now_; });
  ScopedPointerBackend pb(&pointer_);
  ScopedClipboardBackend cb(&clipboard_);
  runtime_->resize(logical);
}

OffscreenWindow::~OffscreenWindow() {
  {
    ScopedPointerBackend pb(&pointer_);
    ScopedClipboardBackend cb(&clipboard_);
    // Destroyed explicitly while the backends and clock are still installed, so widget teardown
    // can use them. Ordinary member destruction would come only after this body had restored the
    // old clock.
    runtime_.reset();
  }
  if (surface_) cairo_surface_destroy(surface_);
  clock::set_source(std::move(previous_clock_));
}

void OffscreenWindow::inject(const Event& e) {
  ScopedPointerBackend pb(&pointer_);
  ScopedClipboardBackend cb(&clipboard_);
  runtime_->handle(e);
}

void OffscreenWindow::move_to(Point p, Modifiers mods) {
  // A modifier change is sent ahead of the pointer event, so handlers know the new modifiers when
  // that event arrives.
  if (auto m = modifiers_.update(mods)) inject(*m);
  inject(mouse::CursorMoved{p});
}
void OffscreenWindow::press(MouseButton b, Modifiers mods) {
  if (auto m = modifiers_.update(mods)) inject(*m);
  inject(mouse::ButtonPressed{b});
}
void OffscreenWindow::release(MouseButton b, Modifiers mods) {
  if (auto m = modifiers_.update(mods)) inject(*m);
  inject(mouse::ButtonReleased{b});
}
void OffscreenWindow::click(Point p, Modifiers mods) {
  move_to(p, mods);
  press(MouseButton::Left, mods);
  release(MouseButton::Left, mods);
}
// Sends one key press per code point and no releases. For "aé", which is three bytes in UTF-8, two
// events go out, the second carrying both bytes of "é".
void OffscreenWindow::type_text(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    size_t start = i;
    next_codepoint(text, i);
    keyboard::KeyPressed k;
    k.key.character = text.substr(start, i - start);
    k.text = k.key.character;
    inject(k);
  }
}

void OffscreenWindow::advance(Duration d) { now_ += d; }

void OffscreenWindow::tick() {
  ScopedPointerBackend pb(&pointer_);
  ScopedClipboardBackend cb(&clipboard_);
  bool refresh = refresh_;
  // Cleared before the tick, so a refresh requested while it runs is kept for the next one.
  refresh_ = false;
  runtime_->tick(refresh);
}

// Rounds up to whole 15 ms steps: 40 ms gives three ticks and moves the clock by 45 ms. A zero or
// negative duration does nothing.
void OffscreenWindow::run_for(Duration d) {
  const Duration step = std::chrono::milliseconds(15);
  for (Duration t{}; t < d; t += step) {
    advance(step);
    tick();
  }
}

// Leaves the surface alone; the next render replaces it if the pixel size has changed.
void OffscreenWindow::resize(Size logical, float scale) {
  scale_ = scale;
  ScopedPointerBackend pb(&pointer_);
  ScopedClipboardBackend cb(&clipboard_);
  runtime_->resize(logical);
}

void OffscreenWindow::ensure_surface() {
  Size s = runtime_->logical_size();
  // Rounds to the nearest pixel, so 101 at scale 1.5 gives 152. The minimum of 1 keeps an empty
  // window from asking for a surface without pixels.
  int w = std::max(1, static_cast<int>(std::lround(s.width * scale_)));
  int h = std::max(1, static_cast<int>(std::lround(s.height * scale_)));
  if (surface_ && cairo_image_surface_get_width(surface_) == w && cairo_image_surface_get_height(surface_) == h) return;
  if (surface_) cairo_surface_destroy(surface_);
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  // A new surface starts blank, so damage recorded against the old one no longer applies.
  damage_.reset();
}

void OffscreenWindow::render() {
  ensure_surface();
  damage_.reset();
  ScopedPointerBackend pb(&pointer_);
  ScopedClipboardBackend cb(&clipboard_);
  cairo_t* cr = cairo_create(surface_);
  {
    // The inner block ends the renderer's life before the cairo context it draws with is released.
    Renderer r(cr, scale_);
    runtime_->draw(r);
  }
  cairo_destroy(cr);
  cairo_surface_flush(surface_);
}

std::vector<DeviceBox> OffscreenWindow::render_damaged() {
  // Must come before the damage is computed, because pixel_width and pixel_height return 0 without
  // a surface.
  ensure_surface();
  ScopedPointerBackend pb(&pointer_);
  ScopedClipboardBackend cb(&clipboard_);
  const std::vector<DeviceBox> damage = damage_.next(*runtime_, pixel_width(), pixel_height(), scale_);
  cairo_t* cr = cairo_create(surface_);
  draw_damaged(cr, *runtime_, scale_, damage);
  cairo_destroy(cr);
  cairo_surface_flush(surface_);
  return damage;
}

bool OffscreenWindow::write_png(const std::string& path) {
  // Draws only if no surface exists yet. Otherwise the last rendered pixels are saved, so call
  // render first to capture later changes.
  if (!surface_) render();
  return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

int OffscreenWindow::pixel_width() const { return surface_ ? cairo_image_surface_get_width(surface_) : 0; }
int OffscreenWindow::pixel_height() const { return surface_ ? cairo_image_surface_get_height(surface_) : 0; }

// Returns a premultiplied ARGB value in native byte order. Coordinates outside the surface give 0,
// which looks the same as a fully transparent pixel.
uint32_t OffscreenWindow::pixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= pixel_width() || y >= pixel_height()) return 0;
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  int stride = cairo_image_surface_get_stride(surface_);
  // The stride is in bytes and may include row padding, so the row offset is applied before the
  // cast to 32-bit pixels.
  return reinterpret_cast<const uint32_t*>(data + y * stride)[x];
}

}  // namespace ui
