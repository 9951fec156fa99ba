/*
 * Sends cursor queries, warps and show/hide counts to the backend the innermost live
 * ScopedPointerBackend set on this thread; scopes must end in reverse order, as each restores its
 * predecessor.
 */
#include "ui/pointer.hpp"

namespace ui {

namespace {
thread_local PointerBackend* tl_backend = nullptr;
thread_local int tl_orphan_count = 0;  // counter used while no window is current
}  // namespace

ScopedPointerBackend::ScopedPointerBackend(PointerBackend* b) : previous_(tl_backend) { tl_backend = b; }
ScopedPointerBackend::~ScopedPointerBackend() { tl_backend = previous_; }

namespace os {
std::optional<ScreenPoint> get_cursor_pos() {
  if (!tl_backend) return std::nullopt;
  return tl_backend->position();
}
void set_cursor_pos(int32_t x, int32_t y) {
  if (tl_backend) tl_backend->warp({x, y});
}
int show_cursor(bool show) {
  int& count = tl_backend ? tl_backend->display_count : tl_orphan_count;
  bool was_hidden = count < 0;
  count += show ? 1 : -1;
  bool hidden = count < 0;
  // Only a sign change reaches the backend: from 0, one hide gives -1 and hides, a second gives -2
  // silently, and it takes two shows to reveal it.
  if (tl_backend && hidden != was_hidden) tl_backend->set_hidden(hidden);
  return count;
}
}  // namespace os

}  // namespace ui
