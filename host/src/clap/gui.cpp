// clap.gui for an embedded X11 window, and the host services that keep it running: a timer for
// the frame ticks (clap.timer-support) and the X connection's file descriptor for its events
// (clap.posix-fd-support). All of it runs on the host's main thread.

#include <cmath>
#include <cstring>

#include "clap/plugin.hpp"
#include "host/logger.hpp"

namespace host::clap {

// The entries are matched by position, so they must follow the member order of PluginGui. Some
// neighbours share a signature, such as gui_show and gui_hide, and the compiler accepts those even
// when swapped.
const PluginGui ClapPlugin::kGui = {
    &ClapPlugin::gui_is_api_supported, &ClapPlugin::gui_get_preferred_api, &ClapPlugin::gui_create,
    &ClapPlugin::gui_destroy,          &ClapPlugin::gui_set_scale,         &ClapPlugin::gui_get_size,
    &ClapPlugin::gui_can_resize,       &ClapPlugin::gui_get_resize_hints,  &ClapPlugin::gui_adjust_size,
    &ClapPlugin::gui_set_size,         &ClapPlugin::gui_set_parent,        &ClapPlugin::gui_set_transient,
    &ClapPlugin::gui_suggest_title,    &ClapPlugin::gui_show,              &ClapPlugin::gui_hide,
};
const PluginTimerSupport ClapPlugin::kTimerSupport = {&ClapPlugin::timer_on_timer};
const PluginPosixFdSupport ClapPlugin::kPosixFdSupport = {&ClapPlugin::fd_on_fd};

namespace {

bool is_x11(const char* api) { return api != nullptr && std::strcmp(api, kWindowApiX11) == 0; }

}  // namespace

// Accepts an embedded X11 window alone: a null or different api, a floating request or a plug-in
// without an editor gives false. gui_create runs the same test, so a host that never asked is held
// to it too.
bool ClapPlugin::gui_is_api_supported(const Plugin* plugin, const char* api, bool is_floating) {
  const ClapPlugin* self = from(plugin);
  return self != nullptr && self->editor() != nullptr && is_x11(api) && !is_floating;
}

bool ClapPlugin::gui_get_preferred_api(const Plugin* plugin, const char** api, bool* is_floating) {
  const ClapPlugin* self = from(plugin);
  if (self == nullptr || self->editor() == nullptr) return false;
  // Either out-pointer may be null; the other is still filled in and the result stays true.
  if (api != nullptr) *api = kWindowApiX11;
  if (is_floating != nullptr) *is_floating = false;
  return true;
}

// Marks the gui as created but opens no window; that happens in gui_set_parent, once the host has
// a window to embed it in.
bool ClapPlugin::gui_create(const Plugin* plugin, const char* api, bool is_floating) {
  ClapPlugin* self = from(plugin);
  // The support test comes first because it also rejects a null self and a missing editor, and the
  // short circuit keeps gui_created_ from being read before that. A second create without a
  // destroy in between returns false and leaves the first gui as it was.
  if (!gui_is_api_supported(plugin, api, is_floating) || self->gui_created_) return false;
  self->gui_created_ = true;
  // While this is set, clap_process answers continue even when the instance sleeps, so the host
  // goes on calling it and the editor's edits get out. Relaxed order is enough, as no other data
  // is handed over through the flag.
  self->keep_awake_.store(true, std::memory_order_relaxed);
  // A sleeping plug-in is woken: the editor reaches it only through process.
  if (self->instance().asleep() && self->host_->request_process != nullptr) self->host_->request_process(self->host_);
  // A new gui starts without the host's scale of an earlier one.
  self->editor()->set_host_scale(1.0);
  return true;
}

void ClapPlugin::gui_destroy(const Plugin* plugin) {
  if (ClapPlugin* self = from(plugin)) {
    const LogRoute route = self->log_route();
    self->close_gui();
  }
}

// Shared by gui_destroy and the destructor; the flag makes a second call do nothing. The host
// services stop before the editor closes, so that no timer or descriptor registration outlives the
// window it serves.
void ClapPlugin::close_gui() {
  if (!gui_created_) return;
  stop_host_services();
  if (Editor* e = editor()) e->close();
  gui_created_ = false;
  keep_awake_.store(false, std::memory_order_relaxed);
}

bool ClapPlugin::gui_set_scale(const Plugin* plugin, double scale) {
  ClapPlugin* self = from(plugin);
  // Written as a negated comparison so that NaN fails as well: 1.5 passes, while 0, -1, NaN and
  // infinity are refused.
  if (self == nullptr || !self->gui_created_ || !(scale > 0.0) || !std::isfinite(scale)) return false;
  self->editor()->set_host_scale(scale);
  return true;
}

bool ClapPlugin::gui_get_size(const Plugin* plugin, uint32_t* width, uint32_t* height) {
  const ClapPlugin* self = from(plugin);
  if (self == nullptr || !self->gui_created_ || width == nullptr || height == nullptr) return false;
  const PhysicalSize s = self->editor()->size();
  *width = s.width;
  *height = s.height;
  return true;
}

bool ClapPlugin::gui_can_resize(const Plugin* plugin) {
  const ClapPlugin* self = from(plugin);
  return self != nullptr && self->gui_created_;
}

bool ClapPlugin::gui_get_resize_hints(const Plugin* plugin, GuiResizeHints* hints) {
  const ClapPlugin* self = from(plugin);
  if (self == nullptr || !self->gui_created_ || hints == nullptr) return false;
  hints->can_resize_horizontally = true;
  hints->can_resize_vertically = true;
  hints->preserve_aspect_ratio = false;
  hints->aspect_ratio_width = 0;
  hints->aspect_ratio_height = 0;
  return true;
}

bool ClapPlugin::gui_adjust_size(const Plugin* plugin, uint32_t* width, uint32_t* height) {
  const ClapPlugin* self = from(plugin);
  if (self == nullptr || !self->gui_created_ || width == nullptr || height == nullptr) return false;
  // The pointers work both ways: they bring in the size the host would like and take back the size
  // the editor settles on.
  const PhysicalSize s = self->editor()->adjust_size({*width, *height});
  *width = s.width;
  *height = s.height;
  return true;
}

bool ClapPlugin::gui_set_size(const Plugin* plugin, uint32_t width, uint32_t height) {
  ClapPlugin* self = from(plugin);
  if (self == nullptr || !self->gui_created_) return false;
  return self->editor()->set_size({width, height});
}

// Can be called again with another parent. If opening fails, the earlier window and its services
// are already gone, but the gui still counts as created, so the host may try once more or destroy
// it.
bool ClapPlugin::gui_set_parent(const Plugin* plugin, const Window* window) {
  ClapPlugin* self = from(plugin);
  if (self == nullptr || !self->gui_created_ || window == nullptr || !is_x11(window->api)) return false;
  const LogRoute route = self->log_route();
  Editor& e = *self->editor();
  // A new parent: the window moves by opening again inside it.
  if (e.is_open()) {
    // start_host_services skips whatever is still registered, so without this stop the host would
    // go on watching the descriptor of the closed window.
    self->stop_host_services();
    e.close();
  }
  if (!e.open(window->x11, *self)) return false;
  // Only after a successful open, because the descriptor to register is asked from the opened
  // editor.
  self->start_host_services();
  return true;
}

bool ClapPlugin::gui_set_transient(const Plugin*, const Window*) { return false; }

void ClapPlugin::gui_suggest_title(const Plugin*, const char*) {}

bool ClapPlugin::gui_show(const Plugin* plugin) {
  ClapPlugin* self = from(plugin);
  if (self == nullptr || !self->gui_created_) return false;
  self->editor()->set_visible(true);
  return true;
}

bool ClapPlugin::gui_hide(const Plugin* plugin) {
  ClapPlugin* self = from(plugin);
  if (self == nullptr || !self->gui_created_) return false;
  self->editor()->set_visible(false);
  return true;
}

bool ClapPlugin::request_resize(PhysicalSize size) {
  // A host without the gui extension's request cannot be asked: its area keeps its size.
  if (host_gui_ == nullptr || host_gui_->request_resize == nullptr) return false;
  return host_gui_->request_resize(host_, size.width, size.height);
}

// The two services are independent and each is registered only if it is not yet. A missing timer
// is logged but does not fail the open; a missing descriptor service passes silently.
void ClapPlugin::start_host_services() {
  if (timer_id_ == kInvalidId) {
    // Starts out invalid, so a host that reports success without writing an id is treated like one
    // that refused.
    ClapId id = kInvalidId;
    if (host_timer_ != nullptr && host_timer_->register_timer != nullptr &&
        host_timer_->register_timer(host_, Editor::kTickMs, &id) && id != kInvalidId) {
      timer_id_ = id;
    } else {
      log_event(LogLevel::Warn, "CLAP: the host offers no timer; the editor will not update");
    }
  }
  const int fd = editor()->fd();
  if (registered_fd_ < 0 && fd >= 0 && host_fd_ != nullptr && host_fd_->register_fd != nullptr &&
      host_fd_->register_fd(host_, fd, kPosixFdRead)) {
    registered_fd_ = fd;
  }
}

// The stored ids are cleared even if the host has no unregister function. A second stop then finds
// nothing to do, and a late callback no longer matches in timer_on_timer or fd_on_fd.
void ClapPlugin::stop_host_services() {
  if (timer_id_ != kInvalidId) {
    if (host_timer_ != nullptr && host_timer_->unregister_timer != nullptr) {
      host_timer_->unregister_timer(host_, timer_id_);
    }
    timer_id_ = kInvalidId;
  }
  if (registered_fd_ >= 0) {
    if (host_fd_ != nullptr && host_fd_->unregister_fd != nullptr) host_fd_->unregister_fd(host_, registered_fd_);
    registered_fd_ = -1;
  }
}

void ClapPlugin::timer_on_timer(const Plugin* plugin, ClapId timer_id) {
  ClapPlugin* self = from(plugin);
  // The kInvalidId test is needed after a stop: timer_id_ then holds that very value, and a call
  // carrying it would pass the comparison.
  if (self == nullptr || timer_id != self->timer_id_ || timer_id == kInvalidId) return;
  const LogRoute route = self->log_route();
  self->editor()->tick();
}

void ClapPlugin::fd_on_fd(const Plugin* plugin, int fd, uint32_t) {
  ClapPlugin* self = from(plugin);
  // A negative fd is refused first, since registered_fd_ is -1 while nothing is registered and
  // would match it.
  if (self == nullptr || fd < 0 || fd != self->registered_fd_) return;
  const LogRoute route = self->log_route();
  self->editor()->on_fd();
}

}  // namespace host::clap
