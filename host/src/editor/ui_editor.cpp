#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "host/editor_glue.hpp"
#include "host/logger.hpp"
#include "host/utf8.hpp"

namespace host {

namespace {

uint32_t to_pixels(float logical, float scale) {
  const double v = std::round(static_cast<double>(logical) * static_cast<double>(scale));
  if (!(v >= 1.0)) return 1;  // also not a number
  constexpr double kMax = std::numeric_limits<int32_t>::max();
  return static_cast<uint32_t>(v < kMax ? v : kMax);
}

bool usable_scale(double s) { return s > 0.0 && std::isfinite(s); }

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
  if (k.named == HostKey::Named::None && k.character >= 0x20 && k.character != 0x7F && k.character < 0x110000) {
    host::append_utf8(text, k.character);
  }
  if (key.named == ui::NamedKey::Unnamed) key.character = text;
  ui::Modifiers m{k.shift, k.ctrl, k.alt, k.logo};
  if (!down) return ui::keyboard::KeyReleased{key, ui::KeyCode::Unidentified, m};
  ui::keyboard::KeyPressed p;
  p.key = key;
  p.modifiers = m;
  if (!m.ctrl) p.text = text;
  return p;
}

using Clock = std::chrono::steady_clock;

constexpr auto kAnswerTime = std::chrono::milliseconds(Editor::kAnswerMs);

std::string size_text(PhysicalSize s) { return std::to_string(s.width) + " x " + std::to_string(s.height); }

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
                   std::shared_ptr<const std::atomic<float>> zoom_cell, EditorSizing sizing, RuntimeFactory factory)
    : state_(std::move(state)),
      refresh_(std::move(refresh)),
      zoom_cell_(std::move(zoom_cell)),
      sizing_(sizing),
      factory_(std::move(factory)) {
  if (!state_) state_ = std::make_shared<EditorWindowState>();
  if (!(sizing_.layout_width >= 1.0f) || !std::isfinite(sizing_.layout_width)) sizing_.layout_width = 1.0f;
  if (!(sizing_.layout_height >= 1.0f) || !std::isfinite(sizing_.layout_height)) sizing_.layout_height = 1.0f;
  if (!usable_scale(sizing_.min_zoom)) sizing_.min_zoom = 1.0f;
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
  if (!window_) return;
  host_size_ = wanted_size(zoom_);
  const auto [logical, device] = fill(host_size_);
  window_->set_size(logical, device);
}

PhysicalSize UiEditor::min_size() const {
  const double s = static_cast<double>(sizing_.min_zoom) * host_scale_;
  auto side = [&](float layout) {
    const double v = std::ceil(static_cast<double>(layout) * s - 1e-6);
    return static_cast<uint32_t>(std::clamp(v, 1.0, static_cast<double>(std::numeric_limits<int32_t>::max())));
  };
  return {side(sizing_.layout_width), side(sizing_.layout_height)};
}

PhysicalSize UiEditor::max_size() const {
  const PhysicalSize lo = min_size();
  return {std::max(lo.width, sizing_.max_window.width), std::max(lo.height, sizing_.max_window.height)};
}

PhysicalSize UiEditor::adjust_size(PhysicalSize wanted) const {
  const PhysicalSize lo = min_size(), hi = max_size();
  return {std::clamp(wanted.width, lo.width, hi.width), std::clamp(wanted.height, lo.height, hi.height)};
}

PhysicalSize UiEditor::wanted_size(float zoom) const {
  const float scale = zoom * static_cast<float>(host_scale_);
  double w = to_pixels(state_->width, scale), h = to_pixels(state_->height, scale);
  // Never larger than the screen: both sides shrink alike, and the layout scales down to fit.
  const std::optional<ui::Size> screen = screen_size();
  if (screen && screen->width >= 1.0f && screen->height >= 1.0f) {
    const double f = std::min({1.0, static_cast<double>(screen->width) / w, static_cast<double>(screen->height) / h});
    w = std::floor(w * f);
    h = std::floor(h * f);
  }
  return adjust_size({static_cast<uint32_t>(std::max(w, 1.0)), static_cast<uint32_t>(std::max(h, 1.0))});
}

std::optional<ui::Size> UiEditor::screen_size() const {
  if (window_) {
    screen_ = window_->screen_size();
  } else if (!screen_asked_ && !screen_) {
    // Asked once, before any window tells it.
    screen_asked_ = true;
    screen_ = ui::X11Window::default_screen_size();
  }
  return screen_;
}

std::pair<ui::Size, float> UiEditor::fill(PhysicalSize px) const {
  const float w = static_cast<float>(px.width), h = static_cast<float>(px.height);
  float scale = zoom_ * static_cast<float>(host_scale_);
  const float fits = std::min(w / sizing_.layout_width, h / sizing_.layout_height);
  if (fits < scale) scale = fits;
  return {{w / scale, h / scale}, scale};
}

PhysicalSize UiEditor::size() const {
  if (window_) {
    const ui::Size px = window_->pixel_size();
    return {static_cast<uint32_t>(px.width), static_cast<uint32_t>(px.height)};
  }
  return wanted_size(opening_zoom());
}

bool UiEditor::set_size(PhysicalSize wanted) {
  const PhysicalSize px = adjust_size(wanted);
  if (px != wanted) {
    log_event(LogLevel::Debug, "editor: the host's size " + size_text(wanted) + " becomes " + size_text(px));
  }
  if (window_) {
    host_resized(px, false);
  } else {
    // Before the window opens: the host's choice, which it opens with.
    const float scale = opening_zoom() * static_cast<float>(host_scale_);
    state_->width = static_cast<float>(px.width) / scale;
    state_->height = static_cast<float>(px.height) / scale;
  }
  return px == wanted;
}

void UiEditor::host_resized(PhysicalSize px, bool window_resized) {
  const bool answer = in_request_ || Clock::now() < answers_until_;
  if (in_request_) answered_ = true;
  host_size_ = px;
  // Told again the size the window has (often after a show, or the answer that grants our own
  // request): nothing changes, and nothing is stored.
  if (!window_resized && px == size()) return;
  const auto [logical, scale] = fill(px);
  window_->set_size(logical, scale);
  if (answer) {
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked_at_).count();
    log_event(LogLevel::Debug, "editor: the host answers with " + size_text(px) + ", " + std::to_string(after) +
                                   " ms after the request");
    return;
  }
  // The user's size: the next zoom change and the next opening start from it.
  const float zoomed = zoom_ * static_cast<float>(host_scale_);
  state_->width = static_cast<float>(px.width) / zoomed;
  state_->height = static_cast<float>(px.height) / zoomed;
  log_event(LogLevel::Debug, "editor: the user's size " + size_text(px));
}

bool UiEditor::open(unsigned long parent, EditorHost& host) {
  if (window_) return false;
  zoom_ = opening_zoom();
  state_->scale = zoom_;
  host_ = &host;
  context_ = std::make_shared<Context>(*this, state_);
  const PhysicalSize px = wanted_size(zoom_);
  const auto [logical, scale] = fill(px);
  WindowOptions options;
  options.size = logical;
  options.scale = zoom_;
  std::unique_ptr<ui::RuntimeBase> runtime = factory_(context_, options);
  std::string error;
  window_ = ui::X11Window::open(parent, logical, scale, std::move(runtime), &error);
  if (!window_) {
    log_event(LogLevel::Error, "editor: the window could not open: " + error);
    context_->detach();
    context_.reset();
    host_ = nullptr;
    return false;
  }
  window_->set_refresh_flag(refresh_);
  window_->on_outside_resize([this](int w, int h) {
    host_resized({static_cast<uint32_t>(std::max(w, 1)), static_cast<uint32_t>(std::max(h, 1))}, true);
  });
  host_size_ = px;
  resize_pending_ = false;
  answers_until_ = {};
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
  // The size is stored as the host resizes the window (host_resized), where the user's resizes
  // are told from the host's answers; what is left to copy is the zoom.
  if (!window_) return;
  state_->scale = zoom_;
}

void UiEditor::set_zoom(float z) {
  if (!window_) return;
  zoom_ = z;
  state_->scale = z;
  // The stored size at the new zoom. Asked for while the application handles its message, the
  // window takes it once that is done.
  const PhysicalSize px = wanted_size(z);
  const auto [logical, scale] = fill(px);
  window_->set_size(logical, scale);
  resize_pending_ = true;
  if (!busy_) flush_resize_request();
}

void UiEditor::flush_resize_request() {
  if (!resize_pending_ || !window_ || host_ == nullptr) return;
  resize_pending_ = false;
  const PhysicalSize asked = size();
  const PhysicalSize before = host_size_;
  log_event(LogLevel::Debug, "editor: asking the host for " + size_text(asked));
  asked_at_ = Clock::now();
  answers_until_ = asked_at_ + kAnswerTime;
  in_request_ = true;
  answered_ = false;
  const bool accepted = host_->request_resize(asked);
  in_request_ = false;
  if (!window_ || answered_) return;  // closed meanwhile, or laid out in the host's answer
  if (accepted) {
    host_size_ = asked;
    return;
  }
  // Refused: the host's area keeps its size, and the new zoom fills it.
  log_event(LogLevel::Debug, "editor: the host refuses " + size_text(asked) + " and keeps " + size_text(before));
  if (before == asked) return;
  const auto [logical, scale] = fill(before);
  window_->set_size(logical, scale);
}

}  // namespace host
