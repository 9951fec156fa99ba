// ui headers first: Xlib defines macros (None, Bool, ...) that would clash with names after it.
#include "shell/keys.hpp"
#include "ui/window.hpp"

namespace {
constexpr ui::MouseInteraction kNoInteraction = ui::MouseInteraction::Inherit;
constexpr ui::NamedKey kNoNamedKey = ui::NamedKey::Unnamed;
}  // namespace

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xcursor/Xcursor.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <cmath>
#include <map>
#include <set>


namespace ui {

namespace {

// Xlib's error handler is process-wide; it is replaced only around the calls whose failure we
// expect (an unusable parent id) and restored at once.
bool g_x_error = false;
int record_x_error(Display*, XErrorEvent*) {
  g_x_error = true;
  return 0;
}

Modifiers modifiers_from_state(unsigned state) {
  return {(state & ShiftMask) != 0, (state & ControlMask) != 0, (state & Mod1Mask) != 0, (state & Mod4Mask) != 0};
}

NamedKey named_from_keysym(KeySym s) {
  switch (s) {
    case XK_Return: case XK_KP_Enter: return NamedKey::Enter;
    case XK_Escape: return NamedKey::Escape;
    case XK_Tab: case XK_ISO_Left_Tab: return NamedKey::Tab;
    case XK_BackSpace: return NamedKey::Backspace;
    case XK_Delete: case XK_KP_Delete: return NamedKey::Delete;
    case XK_Up: case XK_KP_Up: return NamedKey::ArrowUp;
    case XK_Down: case XK_KP_Down: return NamedKey::ArrowDown;
    case XK_Left: case XK_KP_Left: return NamedKey::ArrowLeft;
    case XK_Right: case XK_KP_Right: return NamedKey::ArrowRight;
    case XK_Home: case XK_KP_Home: return NamedKey::Home;
    case XK_End: case XK_KP_End: return NamedKey::End;
    case XK_Page_Up: return NamedKey::PageUp;
    case XK_Page_Down: return NamedKey::PageDown;
    case XK_space: return NamedKey::Space;
    case XK_Shift_L: case XK_Shift_R: return NamedKey::Shift;
    case XK_Control_L: case XK_Control_R: return NamedKey::Control;
    case XK_Alt_L: case XK_Alt_R: return NamedKey::Alt;
    case XK_Super_L: case XK_Super_R: return NamedKey::Super;
    case XK_Insert: return NamedKey::Insert;
    default: break;
  }
  if (s >= XK_F1 && s <= XK_F12) return static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (s - XK_F1));
  return kNoNamedKey;
}

std::string utf8_of(uint32_t cp) {
  std::string out;
  if (cp < 0x80) out.push_back(static_cast<char>(cp));
  else if (cp < 0x800) { out.push_back(static_cast<char>(0xC0 | (cp >> 6))); out.push_back(static_cast<char>(0x80 | (cp & 0x3F))); }
  else { out.push_back(static_cast<char>(0xE0 | (cp >> 12))); out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F))); out.push_back(static_cast<char>(0x80 | (cp & 0x3F))); }
  return out;
}

// Latin-1 keysyms map to their code points; Unicode keysyms carry them directly.
std::string text_of_keysym(KeySym s) {
  if (s >= 0x20 && s <= 0x7E) return std::string(1, static_cast<char>(s));
  if (s >= 0xA0 && s <= 0xFF) return utf8_of(static_cast<uint32_t>(s));
  if ((s & 0xFF000000) == 0x01000000) return utf8_of(static_cast<uint32_t>(s & 0x00FFFFFF));
  return {};
}

}  // namespace

struct X11Window::Impl final : PointerBackend {
  Display* dpy = nullptr;
  Window win = 0;
  Window root = 0;
  Visual* visual = nullptr;
  cairo_surface_t* target = nullptr;  // the window
  cairo_surface_t* back = nullptr;    // drawn into, then presented
  int width = 0, height = 0;           // pixels
  bool exposed = false;
  bool hidden = false;
  bool focused = false;
  bool asked_focus = false;
  bool gone = false;  // destroyed from outside (with the host's window): no more requests to it
  ::Cursor blank = 0;
  std::map<MouseInteraction, ::Cursor> cursors;
  MouseInteraction current = kNoInteraction;
  bool cursor_hidden_applied = false;
  std::set<unsigned> keys_down;

  std::optional<ScreenPoint> position() override {
    Window r = 0, c = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(dpy, root, &r, &c, &rx, &ry, &wx, &wy, &mask)) return std::nullopt;
    return ScreenPoint{rx, ry};
  }
  void warp(ScreenPoint p) override {
    XWarpPointer(dpy, None, root, 0, 0, 0, 0, p.x, p.y);
    XFlush(dpy);
  }
  void set_hidden(bool h) override { hidden = h; }

  ::Cursor cursor_for(MouseInteraction m) {
    if (m == MouseInteraction::Hidden) return blank;
    auto it = cursors.find(m);
    if (it != cursors.end()) return it->second;
    const char* name = "default";
    unsigned shape = XC_left_ptr;
    switch (m) {
      case MouseInteraction::Pointer: name = "pointer"; shape = XC_hand2; break;
      case MouseInteraction::Grab: name = "grab"; shape = XC_hand1; break;
      case MouseInteraction::Grabbing: name = "grabbing"; shape = XC_fleur; break;
      case MouseInteraction::Crosshair: name = "crosshair"; shape = XC_crosshair; break;
      case MouseInteraction::ResizingHorizontally: name = "ew-resize"; shape = XC_sb_h_double_arrow; break;
      case MouseInteraction::ResizingVertically: name = "ns-resize"; shape = XC_sb_v_double_arrow; break;
      case MouseInteraction::Text: name = "text"; shape = XC_xterm; break;
      default: break;
    }
    ::Cursor c = XcursorLibraryLoadCursor(dpy, name);
    if (!c) c = XCreateFontCursor(dpy, shape);
    cursors[m] = c;
    return c;
  }

  ~Impl() override {
    if (back) cairo_surface_destroy(back);
    if (target) cairo_surface_destroy(target);
    if (dpy) {
      for (auto& [k, c] : cursors) XFreeCursor(dpy, c);
      if (blank) XFreeCursor(dpy, blank);
      if (win && !gone) {
        // The host may have destroyed its window (and so ours) without our having seen it yet.
        g_x_error = false;
        auto old = XSetErrorHandler(record_x_error);
        XDestroyWindow(dpy, win);
        XSync(dpy, False);
        XSetErrorHandler(old);
      }
      XCloseDisplay(dpy);
    }
  }
};

std::unique_ptr<X11Window> X11Window::open(unsigned long parent, Size logical, float scale,
                                           std::unique_ptr<RuntimeBase> runtime, std::string* error,
                                           const char* display_name) {
  auto fail = [&](const char* why) -> std::unique_ptr<X11Window> {
    if (error) *error = why;
    return nullptr;
  };
  if (!runtime) return fail("no program to show");
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  std::unique_ptr<X11Window> w(new X11Window());
  w->impl_ = std::make_unique<Impl>();
  Impl& im = *w->impl_;
  im.dpy = XOpenDisplay(display_name);
  if (!im.dpy) return fail("cannot open the X display");

  XWindowAttributes pa{};
  g_x_error = false;
  auto old = XSetErrorHandler(record_x_error);
  int ok = XGetWindowAttributes(im.dpy, parent, &pa);
  XSync(im.dpy, False);
  XSetErrorHandler(old);
  if (!ok || g_x_error) return fail("the parent window does not exist");

  im.root = pa.root;
  im.visual = pa.visual;
  im.width = std::max(1, static_cast<int>(std::lround(logical.width * scale)));
  im.height = std::max(1, static_cast<int>(std::lround(logical.height * scale)));
  XSetWindowAttributes a{};
  a.event_mask = ExposureMask | PointerMotionMask | ButtonPressMask | ButtonReleaseMask | EnterWindowMask |
                 LeaveWindowMask | KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask;
  a.background_pixel = 0;
  a.colormap = pa.colormap;
  im.win = XCreateWindow(im.dpy, parent, 0, 0, static_cast<unsigned>(im.width), static_cast<unsigned>(im.height), 0,
                         pa.depth, InputOutput, pa.visual, CWEventMask | CWBackPixel | CWColormap, &a);
  if (!im.win) return fail("cannot create the window");
  // XEmbed: protocol version 0, mapped.
  Atom xembed = XInternAtom(im.dpy, "_XEMBED_INFO", False);
  long info[2] = {0, 1};
  XChangeProperty(im.dpy, im.win, xembed, xembed, 32, PropModeReplace, reinterpret_cast<unsigned char*>(info), 2);
  Bool supported = False;
  XkbSetDetectableAutoRepeat(im.dpy, True, &supported);
  // An invisible cursor for hidden pointers.
  char zero = 0;
  Pixmap pm = XCreateBitmapFromData(im.dpy, im.win, &zero, 1, 1);
  XColor black{};
  im.blank = XCreatePixmapCursor(im.dpy, pm, pm, &black, &black, 0, 0);
  XFreePixmap(im.dpy, pm);
  XMapWindow(im.dpy, im.win);
  im.target = cairo_xlib_surface_create(im.dpy, im.win, im.visual, im.width, im.height);
  XFlush(im.dpy);

  w->parent_ = parent;
  w->scale_ = scale;
  w->runtime_ = std::move(runtime);
  {
    ScopedPointerBackend pb(&im);
    w->runtime_->resize(logical);
  }
  return w;
}

X11Window::~X11Window() {
  if (impl_) {
    ScopedPointerBackend pb(impl_.get());
    runtime_.reset();  // state destructors may still show the pointer on this window
  }
  runtime_.reset();
  impl_.reset();
}

unsigned long X11Window::window_id() const { return impl_->win; }
int X11Window::fd() const { return ConnectionNumber(impl_->dpy); }
Size X11Window::pixel_size() const { return {static_cast<float>(impl_->width), static_cast<float>(impl_->height)}; }

int X11Window::pump() {
  ScopedPointerBackend pb(impl_.get());
  int n = 0;
  while (XPending(impl_->dpy) > 0) {
    XEvent ev;
    XNextEvent(impl_->dpy, &ev);
    busy_ = true;
    handle_xevent(&ev);
    busy_ = false;
    apply_pending_size();
    ++n;
  }
  return n;
}

void X11Window::apply_pending_size() {
  if (!pending_size_) return;
  auto [logical, scale] = *pending_size_;
  pending_size_.reset();
  set_size(logical, scale);
}

void X11Window::handle_xevent(void* p) {
  XEvent& ev = *static_cast<XEvent*>(p);
  Impl& im = *impl_;
  RuntimeBase& rt = *runtime_;
  auto logical = [&](int x, int y) { return Point{static_cast<float>(x) / scale_, static_cast<float>(y) / scale_}; };
  auto mods = [&](unsigned state) {
    if (auto m = modifiers_.update(modifiers_from_state(state))) rt.handle(*m);
  };
  switch (ev.type) {
    case Expose:
      if (ev.xexpose.count == 0) im.exposed = true;
      break;
    case DestroyNotify:
      // The host destroyed its window, and ours with it, before closing us.
      if (ev.xdestroywindow.window == im.win) im.gone = true;
      break;
    case ConfigureNotify: {
      int w = ev.xconfigure.width, h = ev.xconfigure.height;
      if (w != im.width || h != im.height) {
        // Resized from outside (the host): keep the scale, change the logical size.
        im.width = w;
        im.height = h;
        cairo_xlib_surface_set_size(im.target, w, h);
        rt.resize({static_cast<float>(w) / scale_, static_cast<float>(h) / scale_});
        im.exposed = true;
      }
      break;
    }
    case MotionNotify:
      mods(ev.xmotion.state);
      rt.handle(mouse::CursorMoved{logical(ev.xmotion.x, ev.xmotion.y)});
      break;
    case EnterNotify:
      mods(ev.xcrossing.state);
      rt.handle(mouse::CursorEntered{});
      rt.handle(mouse::CursorMoved{logical(ev.xcrossing.x, ev.xcrossing.y)});
      break;
    case LeaveNotify:
      if (ev.xcrossing.mode == NotifyNormal) rt.handle(mouse::CursorLeft{});
      break;
    case ButtonPress:
    case ButtonRelease: {
      bool down = ev.type == ButtonPress;
      mods(ev.xbutton.state);
      rt.handle(mouse::CursorMoved{logical(ev.xbutton.x, ev.xbutton.y)});
      unsigned b = ev.xbutton.button;
      if (b >= 4 && b <= 7) {
        if (down) {
          ScrollDelta d{ScrollDelta::Unit::Lines, b == 6 ? -1.0f : b == 7 ? 1.0f : 0.0f,
                        b == 4 ? 1.0f : b == 5 ? -1.0f : 0.0f};
          rt.handle(mouse::WheelScrolled{d});
        }
        break;
      }
      MouseButton mb = b == 1 ? MouseButton::Left : b == 2 ? MouseButton::Middle : b == 3 ? MouseButton::Right
                     : b == 8 ? MouseButton::Back : b == 9 ? MouseButton::Forward : MouseButton::Other;
      if (down) rt.handle(mouse::ButtonPressed{mb});
      else rt.handle(mouse::ButtonReleased{mb});
      break;
    }
    case KeyPress:
    case KeyRelease: {
      XKeyEvent& ke = ev.xkey;
      mods(ke.state);
      char buf[32] = {};
      KeySym sym = 0;
      int len = XLookupString(&ke, buf, sizeof buf - 1, &sym, nullptr);
      KeySym base = XLookupKeysym(&ke, 0);
      Key key;
      key.named = named_from_keysym(sym);
      if (key.named == kNoNamedKey) key.character = text_of_keysym(base);
      ui::KeyCode code = ke.keycode >= 8 ? key_code_from_evdev(ke.keycode - 8) : ui::KeyCode::Unidentified;
      // The modifiers after this key, since the state field holds those before it.
      Modifiers m = modifiers_from_state(ke.state);
      bool down = ev.type == KeyPress;
      if (key.named == NamedKey::Shift) m.shift = down;
      if (key.named == NamedKey::Control) m.ctrl = down;
      if (key.named == NamedKey::Alt) m.alt = down;
      if (key.named == NamedKey::Super) m.logo = down;
      if (auto me = modifiers_.update(m)) rt.handle(*me);
      if (down) {
        keyboard::KeyPressed kp;
        kp.key = key;
        kp.code = code;
        kp.modifiers = m;
        kp.repeat = !im.keys_down.insert(ke.keycode).second;
        std::string t = text_of_keysym(sym);
        if (t.empty() && len > 0 && static_cast<unsigned char>(buf[0]) >= 0x20 && buf[0] != 0x7F) t.assign(buf, static_cast<size_t>(len));
        if (!m.ctrl) kp.text = t;
        rt.handle(kp);
      } else {
        im.keys_down.erase(ke.keycode);
        rt.handle(keyboard::KeyReleased{key, code, m});
      }
      break;
    }
    case FocusIn:
      im.focused = true;
      rt.handle(window::Focused{});
      break;
    case FocusOut:
      im.focused = false;
      im.asked_focus = false;
      im.keys_down.clear();
      rt.handle(window::Unfocused{});
      break;
    default: break;
  }
}

void X11Window::apply_cursor() {
  Impl& im = *impl_;
  MouseInteraction m = im.hidden ? MouseInteraction::Hidden : runtime_->mouse_interaction();
  if (m == im.current) return;
  im.current = m;
  XDefineCursor(im.dpy, im.win, im.cursor_for(m));
}

void X11Window::tick() {
  pump();
  ScopedPointerBackend pb(impl_.get());
  bool refresh = refresh_ && refresh_->exchange(false);
  busy_ = true;
  runtime_->tick(refresh);
  busy_ = false;
  apply_pending_size();
  Impl& im = *impl_;
  if (im.gone) return;
  // A focused text input needs key events, which an embedded window gets only with the focus.
  // Asking fails while the host keeps its window unmapped; Xlib's default handler would end
  // the process, so that error is caught here.
  if (runtime_->wants_keyboard()) {
    if (!im.focused && !im.asked_focus) {
      g_x_error = false;
      auto old = XSetErrorHandler(record_x_error);
      XSetInputFocus(im.dpy, im.win, RevertToParent, CurrentTime);
      XSync(im.dpy, False);
      XSetErrorHandler(old);
      im.asked_focus = true;
    }
  } else {
    im.asked_focus = false;
  }
  apply_cursor();
  if (runtime_->needs_redraw() || im.exposed) present();
  XFlush(im.dpy);
}

void X11Window::present() {
  Impl& im = *impl_;
  if (!im.back || cairo_image_surface_get_width(im.back) != im.width || cairo_image_surface_get_height(im.back) != im.height) {
    if (im.back) cairo_surface_destroy(im.back);
    im.back = cairo_image_surface_create(CAIRO_FORMAT_RGB24, im.width, im.height);
  }
  cairo_t* cr = cairo_create(im.back);
  {
    Renderer r(cr, scale_);
    runtime_->draw(r);
  }
  cairo_destroy(cr);
  cairo_surface_flush(im.back);
  cairo_t* wc = cairo_create(im.target);
  cairo_set_source_surface(wc, im.back, 0, 0);
  cairo_set_operator(wc, CAIRO_OPERATOR_SOURCE);
  cairo_paint(wc);
  cairo_destroy(wc);
  cairo_surface_flush(im.target);
  im.exposed = false;
  ++presents_;
}

void X11Window::set_visible(bool visible) {
  Impl& im = *impl_;
  if (im.gone) return;
  if (visible) XMapWindow(im.dpy, im.win);
  else XUnmapWindow(im.dpy, im.win);
  XFlush(im.dpy);
}

void X11Window::set_size(Size logical, float scale) {
  if (!(scale > 0) || !std::isfinite(scale)) scale = scale_;
  if (!(logical.width > 0) || !(logical.height > 0) || !std::isfinite(logical.width) || !std::isfinite(logical.height))
    return;
  if (busy_) {
    pending_size_ = {logical, scale};
    return;
  }
  Impl& im = *impl_;
  scale_ = scale;
  if (im.gone) {
    runtime_->resize(logical);
    return;
  }
  im.width = std::max(1, static_cast<int>(std::lround(logical.width * scale)));
  im.height = std::max(1, static_cast<int>(std::lround(logical.height * scale)));
  XResizeWindow(im.dpy, im.win, static_cast<unsigned>(im.width), static_cast<unsigned>(im.height));
  cairo_xlib_surface_set_size(im.target, im.width, im.height);
  ScopedPointerBackend pb(&im);
  runtime_->resize(logical);
  im.exposed = true;
  XFlush(im.dpy);
}

}  // namespace ui
