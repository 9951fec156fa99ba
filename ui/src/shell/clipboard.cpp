/*
 * Sends clipboard calls to a backend held per thread. Scopes nest by restoring the backend they
 * replaced, so they must end in reverse order. Without a backend, writes are dropped and reads
 * return nullopt.
 */
#include "ui/clipboard.hpp"

namespace ui {

namespace {
thread_local ClipboardBackend* tl_backend = nullptr;
}  // namespace

ScopedClipboardBackend::ScopedClipboardBackend(ClipboardBackend* b) : previous_(tl_backend) { tl_backend = b; }
ScopedClipboardBackend::~ScopedClipboardBackend() { tl_backend = previous_; }

namespace clipboard {
void write(std::string text) {
  if (tl_backend) tl_backend->write(std::move(text));
}
std::optional<std::string> read() {
  if (!tl_backend) return std::nullopt;
  return tl_backend->read();
}
}  // namespace clipboard

}  // namespace ui
