#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "host/editor_glue.hpp"
#include "host/logger.hpp"

namespace host {

namespace {

uint32_t to_pixels(float logical, float scale) {
  const double v = std::round(static_cast<double>(logical) * static_cast<double>(scale));
  if (!(v >= 1.0)) return 1;  // also not a number
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  return static_cast<uint32_t>(v < kMax ? v : kMax);
}

bool usable_scale(double s) { return s > 0.0 && std::isfinite(s); }

std::string utf8_of(char32_t c) {
  std::string out;
  const auto cp = static_cast<uint32_t>(c);
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x110000) {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
  return out;
}

ui::NamedKey toolkit_key(HostKey::Named n) {
  using N = HostKey::Named;
  using K = ui::NamedKey;
  switch (n) {
    case N::Enter: return K::Enter;
    case N::Escape: return K::Escape;
    case N::Tab: return K::Tab;
    case N::Backspace: return K::Backspace;
    case N::Delete: return K::Delete;
    case N::Insert: return K::Insert;
    case N::Home: return K::Home;
    case N::End: return K::End;
    case N::PageUp: return K::PageUp;
    case N::PageDown: return K::PageDown;
    case N::ArrowUp: return K::ArrowUp;
    case N::ArrowDown: return K::ArrowDown;
    case N::ArrowLeft: return K::ArrowLeft;
    case N::ArrowRight: return K::ArrowRight;
    case N::Space: return K::Space;
    case N::Shift: return K::Shift;
    case N::Control: return K::Control;
    case N::Alt: return K::Alt;
    case N::None: break;
  }
  return K::Unnamed;
}

// The toolkit's key event for a key the host hands over. The host gives no physical position.
ui::Event toolkit_key_event(const HostKey& k, bool down) {
  ui::Key key;
  key.named = toolkit_key(k.named);
  std::string text = k.named == HostKey::Named::Space ? std::string(" ") : std::string();
  // Control characters are no text.
  if (k.named == HostKey::Named::None && k.character >= 0x20 && k.character != 0x7F) text = utf8_of(k.character);
  if (key.named == ui::NamedKey::Unnamed) key.character = text;
  ui::Modifiers m{k.shift, k.ctrl, k.alt, k.logo};
  if (!down) return ui::keyboard::KeyReleased{key, ui::KeyCode::Unidentified, m};
  ui::keyboard::KeyPressed p;
  p.key = key;
  p.modifiers = m;
  if (!m.ctrl) p.text = text;
  return p;
}

// Gestures of an application whose window has closed go nowhere.
class NoGuiContext final : public GuiContext {
 public:
  PluginApi plugin_api() const override { return PluginApi::Standalone; }
  void gui_begin_gesture(const ParamHandle&) override {}
  void gui_set_normalized(const ParamHandle&, float) override {}
  void gui_end_gesture(const ParamHandle&) override {}
};

}  // namespace

class UiEditor::Context final : public EditorContext {
 public:
  Context(UiEditor& owner, std::shared_ptr<EditorWindowState> state) : owner_(&owner), state_(std::move(state)) {}

  void detach() { owner_ = nullptr; }

  PluginApi plugin_api() const override {
    return owner_ != nullptr && owner_->host_ != nullptr ? owner_->host_->gui_context().plugin_api()
                                                         : PluginApi::Standalone;
  }
  GuiContext& gui() override {
    static NoGuiContext none;
    return owner_ != nullptr && owner_->host_ != nullptr ? owner_->host_->gui_context() : none;
  }
  const EditorWindowState& window_state() const override { return *state_; }
  float scale() const override { return owner_ != nullptr ? owner_->zoom_ : state_->scale; }
  void store_window_state() override {
    if (owner_ != nullptr) owner_->store_window_state();
  }
  void set_zoom(float z) override {
    if (!(z > 0.0f)) {
      log_event(LogLevel::Error, "editor: a zoom of 0 or less (or not a number) was asked for");
      std::abort();
    }
    if (owner_ != nullptr) owner_->set_zoom(z);
  }

 private:
  UiEditor* owner_;
  std::shared_ptr<EditorWindowState> state_;
};

UiEditor::UiEditor(std::shared_ptr<EditorWindowState> state, std::shared_ptr<std::atomic<bool>> refresh,
                   std::shared_ptr<const std::atomic<float>> zoom_cell, RuntimeFactory factory)
    : state_(std::move(state)),
      refresh_(std::move(refresh)),
      zoom_cell_(std::move(zoom_cell)),
      factory_(std::move(factory)) {
  if (!state_) state_ = std::make_shared<EditorWindowState>();
}

UiEditor::~UiEditor() { close(); }

float UiEditor::opening_zoom() const {
  // The zoom may have been restored with the saved state since the editor object was built.
  if (zoom_cell_) {
    const float z = zoom_cell_->load(std::memory_order_relaxed);
    if (z > 0.0f && std::isfinite(z)) return z;
  }
  return usable_scale(state_->scale) ? state_->scale : 1.0f;
}

void UiEditor::set_host_scale(double scale) {
  if (!usable_scale(scale) || scale == host_scale_) return;
  host_scale_ = scale;
  if (window_) window_->set_size(window_->logical_size(), device_scale());
}

PhysicalSize UiEditor::size() const {
  if (window_) {
    const ui::Size px = window_->pixel_size();
    return {static_cast<uint32_t>(px.width), static_cast<uint32_t>(px.height)};
  }
  const float scale = opening_zoom() * static_cast<float>(host_scale_);
  return {to_pixels(state_->width, scale), to_pixels(state_->height, scale)};
}

PhysicalSize UiEditor::adjust_size(PhysicalSize wanted) const {
  return {wanted.width < 1 ? 1u : wanted.width, wanted.height < 1 ? 1u : wanted.height};
}

bool UiEditor::set_size(PhysicalSize wanted) {
  const PhysicalSize px = adjust_size(wanted);
  if (window_) {
    // Asked back for the size the window already has (often the answer to our own request):
    // nothing changes, and the logical size is not disturbed by rounding.
    if (px == size()) return true;
    const float scale = device_scale();
    window_->set_size({static_cast<float>(px.width) / scale, static_cast<float>(px.height) / scale}, scale);
    return true;
  }
  const float scale = opening_zoom() * static_cast<float>(host_scale_);
  state_->width = static_cast<float>(px.width) / scale;
  state_->height = static_cast<float>(px.height) / scale;
  return true;
}

bool UiEditor::open(unsigned long parent, EditorHost& host) {
  if (window_) return false;
  zoom_ = opening_zoom();
  state_->scale = zoom_;
  host_ = &host;
  context_ = std::make_shared<Context>(*this, state_);
  WindowOptions options;
  options.size = {state_->width, state_->height};
  options.scale = zoom_;
  std::unique_ptr<ui::RuntimeBase> runtime = factory_(context_, options);
  std::string error;
  window_ = ui::X11Window::open(parent, options.size, device_scale(), std::move(runtime), &error);
  if (!window_) {
    log_event(LogLevel::Error, "editor: the window could not open: " + error);
    context_->detach();
    context_.reset();
    host_ = nullptr;
    return false;
  }
  window_->set_refresh_flag(refresh_);
  resize_pending_ = false;
  state_->open = true;
  return true;
}

void UiEditor::close() {
  if (!window_) return;
  // The application goes while its context still reaches the host: a widget dropped in the middle
  // of a gesture ends it through the context. window_ is already empty while the window is being
  // destroyed, so a zoom or a stored size asked for then does nothing.
  window_.reset();
  context_->detach();
  context_.reset();
  host_ = nullptr;
  resize_pending_ = false;
  used_keys_.clear();
  state_->open = false;
}

unsigned long UiEditor::window_id() const { return window_ ? window_->window_id() : 0; }

void UiEditor::set_visible(bool visible) {
  if (window_) window_->set_visible(visible);
}

int UiEditor::fd() const { return window_ ? window_->fd() : -1; }

void UiEditor::on_fd() {
  if (!window_ || busy_) return;
  busy_ = true;
  window_->pump();
  busy_ = false;
  flush_resize_request();
}

void UiEditor::tick() {
  if (!window_ || busy_) return;
  busy_ = true;
  window_->tick();
  busy_ = false;
  flush_resize_request();
}

bool UiEditor::key(const HostKey& key, bool down) {
  if (!window_ || busy_) return false;
  busy_ = true;
  bool used = window_->host_key(toolkit_key_event(key, down));
  busy_ = false;
  flush_resize_request();
  // Modifiers do not decide which key comes up.
  HostKey plain = key;
  plain.shift = plain.ctrl = plain.alt = plain.logo = false;
  auto held = std::find(used_keys_.begin(), used_keys_.end(), plain);
  if (down) {
    if (used && held == used_keys_.end()) used_keys_.push_back(plain);
  } else if (held != used_keys_.end()) {
    used_keys_.erase(held);
    used = true;
  }
  return used;
}

void UiEditor::store_window_state() {
  if (!window_) return;
  const ui::Size logical = window_->logical_size();
  state_->width = logical.width;
  state_->height = logical.height;
  state_->scale = zoom_;
}

void UiEditor::set_zoom(float z) {
  if (!window_) return;
  zoom_ = z;
  state_->scale = z;
  // The logical size stays, so the application sees no resize while it handles this message.
  window_->set_size(window_->logical_size(), device_scale());
  resize_pending_ = true;
  if (!busy_) flush_resize_request();
}

void UiEditor::flush_resize_request() {
  if (!resize_pending_ || !window_ || host_ == nullptr) return;
  resize_pending_ = false;
  host_->request_resize(size());
}

}  // namespace host
