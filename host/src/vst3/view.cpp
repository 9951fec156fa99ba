/*
 * Connects a host's VST3 view calls to the shared Editor, and passes the editor's resize requests
 * back to the host's frame. attached() opens the window and hooks a timer and a file descriptor
 * into a run loop; those two handlers then drive the editor until detach() undoes both. The
 * destructor, removed() and plugin_gone() all end in detach(), which can be repeated. A null
 * editor_ marks a view whose plug-in has gone: the calls that need the editor then answer
 * kResultFalse or do nothing. The handlers forward their reference counts to the view, so a
 * registered handler can keep it alive.
 */
#include "vst3/view.hpp"

#include <cstdint>
#include <cstring>

#include "host/logger.hpp"
#include "vst3/plugin.hpp"

namespace host::vst3 {

namespace {

bool is_x11(FIDString type) { return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0; }

// T decides which base pointer lands in obj, so callers cast to the requested interface first. The
// reference added here belongs to whoever asked.
template <class T>
TResult hand_out(T* self, void** obj) {
  self->addRef();
  *obj = self;
  return kResultOk;
}

}  // namespace

// The reference taken on the owner lasts until the destructor, even past plugin_gone(), so owner_
// stays usable. The fallback loop gets no reference here; attached() adds one if it uses it.
Vst3View::Vst3View(Vst3Plugin& owner, std::shared_ptr<Editor> editor, GuiContext& gui, IRunLoop* fallback_loop)
    : owner_(&owner), editor_(std::move(editor)), gui_(&gui), fallback_loop_(fallback_loop) {
  owner_->addRef();
  // A new view starts without the content scale of an earlier one.
  editor_->set_host_scale(1.0);
}

Vst3View::~Vst3View() {
  // Covers a view dropped without removed(). After an earlier detach() loop_ is null, so nothing
  // is unregistered twice.
  detach();
  if (owner_ != nullptr) {
    // Must come before release(), which may give up the last reference to the owner.
    owner_->view_released(this);
    owner_->release();
  }
}

void Vst3View::plugin_gone() {
  // The run loop's handlers may hold the last references to a view the host has let go of:
  // unregistering them must not delete the view while it is still being detached.
  addRef();
  detach();
  // From here on the view is inert, and attached() can no longer open a window.
  editor_.reset();
  fallback_loop_ = nullptr;
  // May delete the view, so no member may be touched after it.
  release();
}

TResult Vst3View::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (iid == nullptr) return kInvalidArgument;
  // Both interface bases lead to FUnknown; always going through IPlugView gives the same pointer
  // for each FUnknown query, which callers may compare for identity.
  if (kFUnknownIid.matches(iid) || kIPlugViewIid.matches(iid)) return hand_out(static_cast<IPlugView*>(this), obj);
  if (kIPlugViewContentScaleSupportIid.matches(iid)) {
    return hand_out(static_cast<IPlugViewContentScaleSupport*>(this), obj);
  }
  return kNoInterface;
}

// Relaxed is enough: whoever adds a reference already holds one, so the count cannot reach zero
// meanwhile.
uint32_t Vst3View::addRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

uint32_t Vst3View::release() {
  // Acquire-release makes the work done under other references visible before the delete. The
  // count is kept in a local because refs_ is gone once the view is deleted.
  const uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

TResult Vst3View::Timer::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (kFUnknownIid.matches(iid) || kITimerHandlerIid.matches(iid)) return hand_out(this, obj);
  return kNoInterface;
}

// The owner's timer work runs before the editor's tick. After plugin_gone() a late call does
// nothing.
void Vst3View::Timer::onTimer() {
  if (!view_.editor_) return;
  view_.owner_->on_view_timer();
  view_.editor_->tick();
}

TResult Vst3View::FdHandler::queryInterface(const char* iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (kFUnknownIid.matches(iid) || kIEventHandlerIid.matches(iid)) return hand_out(this, obj);
  return kNoInterface;
}

// The descriptor is compared with the editor's current one, so a call for another descriptor is
// ignored.
void Vst3View::FdHandler::onFDIsSet(FileDescriptor fd) {
  if (view_.editor_ && fd == view_.editor_->fd()) view_.editor_->on_fd();
}

TResult Vst3View::isPlatformTypeSupported(FIDString type) {
  return editor_ && is_x11(type) ? kResultTrue : kResultFalse;
}

// Opens the window first and looks for a run loop second, so a refused window leaves nothing
// registered. A second call while the editor is open is refused.
TResult Vst3View::attached(void* parent, FIDString type) {
  if (!editor_ || parent == nullptr || !is_x11(type)) return kResultFalse;
  if (editor_->is_open()) return kResultFalse;
  // The parent pointer carries an X11 window id as its value; it is never dereferenced.
  if (!editor_->open(static_cast<unsigned long>(reinterpret_cast<uintptr_t>(parent)), *this)) return kResultFalse;

  // The frame offers the run loop on Linux; some hosts give it only with the host context.
  void* obj = nullptr;
  if (frame_ != nullptr && frame_->queryInterface(kIRunLoopIid.bytes, &obj) == kResultOk && obj != nullptr) {
    loop_ = static_cast<IRunLoop*>(obj);
  } else if (fallback_loop_ != nullptr) {
    // queryInterface already hands over a counted reference, so the fallback takes one too and
    // detach() can release either in the same way.
    fallback_loop_->addRef();
    loop_ = fallback_loop_;
  }
  if (loop_ == nullptr) {
    log_event(LogLevel::Warn, "VST3: the host offers no run loop; the editor will not update");
    return kResultOk;
  }
  // Each flag records whether its registration succeeded, so detach() undoes just those. With a
  // negative descriptor only the timer is registered.
  timer_registered_ = loop_->registerTimer(&timer_, Editor::kTickMs) == kResultOk;
  const int fd = editor_->fd();
  fd_registered_ = fd >= 0 && loop_->registerEventHandler(&fd_handler_, fd) == kResultOk;
  return kResultOk;
}

TResult Vst3View::removed() {
  detach();
  return kResultOk;
}

// loop_ is cleared before the host is called, so a nested detach() finds no loop to unregister
// from. The handlers go first and the window closes last, so the loop no longer has them
// registered when the editor shuts down.
void Vst3View::detach() {
  if (loop_ != nullptr) {
    IRunLoop* loop = loop_;
    loop_ = nullptr;
    if (timer_registered_) loop->unregisterTimer(&timer_);
    if (fd_registered_) loop->unregisterEventHandler(&fd_handler_);
    timer_registered_ = false;
    fd_registered_ = false;
    loop->release();
  }
  if (editor_) editor_->close();
}

// The window takes its pointer input from X directly.
TResult Vst3View::onWheel(float) { return kResultFalse; }

// Keys typed while the host's window has the keyboard focus come as these calls in some hosts;
// the editor answers true only for keys it used, so the host's own shortcuts keep the others.
TResult Vst3View::onKeyDown(char16_t key, int16_t key_code, int16_t modifiers) {
  return editor_ && editor_->key(host_key_of(key, key_code, modifiers), true) ? kResultTrue : kResultFalse;
}
TResult Vst3View::onKeyUp(char16_t key, int16_t key_code, int16_t modifiers) {
  return editor_ && editor_->key(host_key_of(key, key_code, modifiers), false) ? kResultTrue : kResultFalse;
}

TResult Vst3View::getSize(ViewRect* size) {
  if (size == nullptr) return kInvalidArgument;
  if (!editor_) return kResultFalse;
  const PhysicalSize s = editor_->size();
  *size = {0, 0, static_cast<int32_t>(s.width), static_cast<int32_t>(s.height)};
  return kResultOk;
}

TResult Vst3View::onSize(ViewRect* new_size) {
  if (new_size == nullptr) return kInvalidArgument;
  if (!editor_) return kResultFalse;
  const int32_t w = new_size->right - new_size->left;
  const int32_t h = new_size->bottom - new_size->top;
  // Only the extent counts: left 10 and right 410 give width 400. A negative extent becomes 0,
  // since a plain cast to unsigned would turn it into a huge size.
  editor_->set_size({w > 0 ? static_cast<uint32_t>(w) : 0u, h > 0 ? static_cast<uint32_t>(h) : 0u});
  return kResultOk;
}

TResult Vst3View::onFocus(TBool) { return kResultOk; }

TResult Vst3View::setFrame(IPlugFrame* frame) {
  // attached() asks the frame for a run loop just once, so a frame set later serves resize
  // requests only.
  frame_ = frame;
  return kResultOk;
}

TResult Vst3View::canResize() { return kResultTrue; }

TResult Vst3View::checkSizeConstraint(ViewRect* rect) {
  if (rect == nullptr) return kInvalidArgument;
  if (!editor_) return kResultFalse;
  const int32_t w = rect->right - rect->left;
  const int32_t h = rect->bottom - rect->top;
  const PhysicalSize s =
      editor_->adjust_size({w > 0 ? static_cast<uint32_t>(w) : 0u, h > 0 ? static_cast<uint32_t>(h) : 0u});
  // The top left corner stays and the other two edges move: left 10 with an adjusted width of 400
  // gives right 410.
  rect->right = rect->left + static_cast<int32_t>(s.width);
  rect->bottom = rect->top + static_cast<int32_t>(s.height);
  return kResultTrue;
}

TResult Vst3View::setContentScaleFactor(float factor) {
  // Written as a negation so that NaN is refused along with zero and negative factors.
  if (!editor_ || !(factor > 0.0f)) return kResultFalse;
  editor_->set_host_scale(factor);
  return kResultOk;
}

bool Vst3View::request_resize(PhysicalSize size) {
  if (frame_ == nullptr) return false;
  ViewRect r{0, 0, static_cast<int32_t>(size.width), static_cast<int32_t>(size.height)};
  return frame_->resizeView(this, &r) == kResultOk;
}

// The virtual code is tried first; the character is used only when the code names no key in the
// switch. A named key therefore leaves the character at its default.
HostKey host_key_of(char16_t key, int16_t key_code, int16_t modifiers) {
  using N = HostKey::Named;
  HostKey k;
  switch (key_code) {
    case kKeyBack: k.named = N::Backspace; break;
    case kKeyTab: k.named = N::Tab; break;
    case kKeyReturn:
    case kKeyEnter: k.named = N::Enter; break;
    case kKeyEscape: k.named = N::Escape; break;
    case kKeySpace: k.named = N::Space; break;
    case kKeyEnd: k.named = N::End; break;
    case kKeyHome: k.named = N::Home; break;
    case kKeyLeft: k.named = N::ArrowLeft; break;
    case kKeyUp: k.named = N::ArrowUp; break;
    case kKeyRight: k.named = N::ArrowRight; break;
    case kKeyDown: k.named = N::ArrowDown; break;
    case kKeyPageUp: k.named = N::PageUp; break;
    case kKeyPageDown: k.named = N::PageDown; break;
    case kKeyInsert: k.named = N::Insert; break;
    case kKeyDelete: k.named = N::Delete; break;
    case kKeyShift: k.named = N::Shift; break;
    case kKeyControl: k.named = N::Control; break;
    case kKeyAlt: k.named = N::Alt; break;
    default: break;
  }
  // Without a virtual code the key is the character it types (a space given only as ' ' is
  // still Space); a lone UTF-16 surrogate is no character.
  if (k.named == N::None && key == u' ') k.named = N::Space;
  if (k.named == N::None && (key < 0xD800 || key > 0xDFFF)) k.character = key;
  k.shift = (modifiers & kShiftKey) != 0;
  k.alt = (modifiers & kAlternateKey) != 0;
  k.ctrl = (modifiers & kCommandKey) != 0;  // the format's "command" is Ctrl off the Mac
  k.logo = (modifiers & kControlKey) != 0;
  return k;
}

}  // namespace host::vst3
