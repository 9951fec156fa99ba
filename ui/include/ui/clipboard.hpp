// The clipboard as widget code sees it: write a text, read the current one. A window installs its
// backend on the thread while it runs the program (the X11 window: the CLIPBOARD selection; the
// offscreen window: a text in memory), like the pointer services.
#pragma once
#include <optional>
#include <string>

namespace ui {

class ClipboardBackend {
 public:
  virtual ~ClipboardBackend() = default;
  virtual void write(std::string text) = 0;
  // Nothing when the clipboard holds no text or its owner did not answer.
  virtual std::optional<std::string> read() = 0;
};

namespace clipboard {
// Both do nothing (read gives nothing) while no window is current.
void write(std::string text);
std::optional<std::string> read();
}  // namespace clipboard

// Makes a backend current on this thread for its lifetime (nests).
class ScopedClipboardBackend {
 public:
  explicit ScopedClipboardBackend(ClipboardBackend* b);
  ~ScopedClipboardBackend();
  ScopedClipboardBackend(const ScopedClipboardBackend&) = delete;
  ScopedClipboardBackend& operator=(const ScopedClipboardBackend&) = delete;

 private:
  ClipboardBackend* previous_;
};

// A clipboard in memory, for tests and the offscreen window.
class MemoryClipboard final : public ClipboardBackend {
 public:
  void write(std::string t) override { text = std::move(t); }
  std::optional<std::string> read() override { return text; }
  std::optional<std::string> text;
};

}  // namespace ui
