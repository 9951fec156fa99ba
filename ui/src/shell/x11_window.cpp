// ui headers first: Xlib defines macros (None, Bool, ...) that would clash with names after it.
#include "shell/keys.hpp"
#include "ui/clipboard.hpp"
#include "ui/window.hpp"

#include "ui/damage.hpp"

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
#include <X11/extensions/XShm.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace ui {

namespace {

// Xlib's error handler is process-wide; it is replaced only around the calls whose failure we
// expect (an unusable parent id, a window that went away) and restored at once.
bool g_x_error = false;
int record_x_error(Display*, XErrorEvent*) {
  g_x_error = true;
  return 0;
}
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* dpy) : dpy_(dpy) {
    g_x_error = false;
    old_ = XSetErrorHandler(record_x_error);
  }
  ~ErrorTrap() {
    XSync(dpy_, False);
    XSetErrorHandler(old_);
  }
  bool failed() {
    XSync(dpy_, False);
    return g_x_error;
  }

 private:
  Display* dpy_;
  int (*old_)(Display*, XErrorEvent*);
};

// The owner of the clipboard has this long to answer before a paste gives up.
constexpr auto kClipboardTimeout = std::chrono::milliseconds(500);
// Clipboard texts beyond this are cut (at a character boundary).
constexpr long kMaxClipboardBytes = 1 << 20;
// Changed rows closer than this are presented as one rectangle.
constexpr int kDamageRowGap = 8;
// How long one pump may handle input before it gives the host's loop its thread back.
constexpr auto kPumpTimeLimit = std::chrono::milliseconds(4);

Modifiers modifiers_from_state(unsigned state) {
  return {(state & ShiftMask) != 0, (state & ControlMask) != 0, (state & Mod1Mask) != 0, (state & Mod4Mask) != 0};
}

MouseButton mouse_button(unsigned b) {
  return b == 1 ? MouseButton::Left : b == 2 ? MouseButton::Middle : b == 3 ? MouseButton::Right
       : b == 8 ? MouseButton::Back : b == 9 ? MouseButton::Forward : MouseButton::Other;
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

// The STRING target is Latin-1.
std::string latin1_to_utf8(std::string_view in) {
  std::string out;
  for (unsigned char c : in) out += utf8_of(c);
  return out;
}
std::string utf8_to_latin1(std::string_view in) {
  std::string out;
  size_t i = 0;
  while (i < in.size()) {
    char32_t cp = next_codepoint(in, i);
    out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
  }
  return out;
}
// Drops a character cut in two at the end.
void trim_partial_utf8(std::string& s) {
  size_t i = s.size();
  size_t back = 0;
  while (i > 0 && back < 4 && (static_cast<unsigned char>(s[i - 1]) & 0xC0) == 0x80) --i, ++back;
  if (i == 0) return;
  unsigned char lead = static_cast<unsigned char>(s[i - 1]);
  size_t need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  if (need != back) s.resize(need > back ? i - 1 : s.size());
}

struct PixelRect {
  int x, y, w, h;
};

// Where two 32-bit images of the same size differ: bands of changed rows, each as wide as its
// changes reach.
std::vector<PixelRect> changed_rects(const unsigned char* a, int stride_a, const unsigned char* b, int stride_b, int w,
                                     int h) {
  std::vector<PixelRect> out;
  int top = -1, last = -1, left = w, right = -1;
  auto flush = [&] {
    if (top >= 0) out.push_back({left, top, right - left + 1, last - top + 1});
    top = -1;
    left = w;
    right = -1;
  };
  const size_t row_bytes = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y) {
    auto* ra = reinterpret_cast<const uint32_t*>(a + static_cast<ptrdiff_t>(y) * stride_a);
    auto* rb = reinterpret_cast<const uint32_t*>(b + static_cast<ptrdiff_t>(y) * stride_b);
    if (std::memcmp(ra, rb, row_bytes) == 0) continue;
    int l = 0, r = w - 1;
    while (ra[l] == rb[l]) ++l;
    while (ra[r] == rb[r]) --r;
    if (top >= 0 && y - last > kDamageRowGap) flush();
    if (top < 0) top = y;
    last = y;
    left = std::min(left, l);
    right = std::max(right, r);
  }
  flush();
  return out;
}

}  // namespace

struct X11Window::Impl final : PointerBackend, ClipboardBackend {
  Display* dpy = nullptr;
  Window win = 0;
  Window root = 0;
  Visual* visual = nullptr;
  int depth = 0;
  int width = 0, height = 0;  // pixels
  std::vector<std::pair<int, int>> requested_sizes;  // resizes of ours not yet confirmed by the server
  bool hidden = false;  // the pointer, while a widget hides it
  bool mapped = true;   // neither hidden by the host nor unmapped
  // Whether the server may show it: mapped with every ancestor. False from when it is seen not to
  // be (hidden, a focus it had moved away by the server, a focus refused) to its next
  // VisibilityNotify, which the server sends when it becomes viewable.
  bool viewable = true;
  bool focused = false;  // holds the keyboard focus
  bool gone = false;  // destroyed from outside (with the host's window): no more requests to it
  Time last_time = CurrentTime;  // of the last input event, for the selection's ownership

  // Presenting. The frame is drawn into `back`; `front` holds what the screen shows. Only rows
  // that differ go to the server: from `front` through XShm or XPutImage when the visual takes
  // our pixels as they are, else through cairo's Xlib surface.
  cairo_surface_t* back = nullptr;
  unsigned char* front = nullptr;
  int front_stride = 0;
  std::vector<unsigned char> front_memory;  // when not shared with the server
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  bool use_shm = false;
  bool shm_available = false;
  bool direct = false;  // the visual is 24-bit TrueColor with our channel order
  cairo_surface_t* target = nullptr;  // the window, for visuals that are not direct
  GC gc = nullptr;
  bool front_valid = false;
  DamageTracker damage;  // what the next frame changes, found before drawing it
  std::vector<PixelRect> exposed;

  Window parent = 0;  // the host's window we live in

  // Keyboard focus taken for a text input or menu, and what had it before: where the keys the
  // program does not use go while we hold it, and where the focus goes back.
  bool wanted_keys = false;
  bool took_focus = false;
  Window previous_focus = 0;  // 0: the parent; PointerRoot as it was
  // Our ancestors up to the root: where the server puts the focus when our window dies or stops
  // being viewable while it has it. An unmap of one hides us as much as an unmap of ours, and a
  // reparent changes the line.
  std::vector<Window> ancestors;
  bool is_ancestor(Window w) const { return std::find(ancestors.begin(), ancestors.end(), w) != ancestors.end(); }

  // Where the press of a key still down went: to the program (its release is the program's too),
  // or on to a window, which gets the release as well, wherever the focus went since.
  struct Press {
    Window to = 0;      // 0: the program used it
    bool lost = false;  // `to` was destroyed since: the release goes nowhere
  };
  // Keys sent by other clients are left out. A release of a key missing here (pressed while the
  // pointer was elsewhere, or before the focus came) goes where unused keys go now.
  std::map<unsigned, Press> presses;
  std::set<unsigned> keys_down;  // seen pressed or known held: their next presses are repeats
  // Set by an EnterNotify or FocusIn after which keys reach us: the KeymapNotify the server sends
  // right after it tells which keys were down then. Their presses went to this window.
  Window keys_held_went_to = 0;

  // Windows watched (StructureNotify on our connection): our ancestors below the root, the window
  // that had the focus, and every window a press still down went to. Watched for their unmap and
  // reparent (ancestors) and their destruction: a destroyed window's id may go to a new window of
  // another client, which must never get our keys or the focus. Only these are trusted with keys.
  std::set<Window> watched;
  bool watch(Window w) {
    if (w <= PointerRoot || w == root || watched.contains(w)) return true;
    ErrorTrap trap(dpy);
    XSelectInput(dpy, w, StructureNotifyMask);
    if (trap.failed()) return false;  // gone already
    watched.insert(w);
    return true;
  }
  // Stops watching the windows that no longer have a reason to be.
  void unwatch_unused() {
    std::vector<Window> unused;
    for (Window w : watched) {
      bool used = w == previous_focus || is_ancestor(w);
      for (const auto& [code, p] : presses) used = used || (p.to == w && !p.lost);
      if (!used) unused.push_back(w);
    }
    if (unused.empty()) return;
    ErrorTrap trap(dpy);  // any of them may be gone
    for (Window w : unused) {
      XSelectInput(dpy, w, NoEventMask);
      watched.erase(w);
    }
  }
  // A watched window was destroyed: no key and no focus go to its id any more.
  void forget_destroyed(Window w) {
    watched.erase(w);
    for (auto& [code, p] : presses)
      if (p.to == w) p.lost = true;
    if (previous_focus != w) return;
    previous_focus = 0;
    publish_keys_go_to();
  }
  // Whether the server has sent the destruction notice of `w` (which we watch) and it is still
  // unread: a host too busy to let us read the queue leaves it there.
  bool destruction_unread(Window w) {
    XSync(dpy, False);
    XEvent ev;
    return XCheckTypedWindowEvent(dpy, w, DestroyNotify, &ev);
  }
  // Whether keys may go to `w`: the parent, or a window we watch that is not known destroyed.
  // Its id may already name a stranger's new window when the notice is still unread.
  bool trusted(Window w) {
    if (w == parent) return true;
    if (w <= PointerRoot || !watched.contains(w)) return false;
    if (!destruction_unread(w)) return true;
    forget_destroyed(w);
    return false;
  }

  // Another window of ours (this toolkit's, in this process or another) drops keys other clients
  // send it: each tells, in this property, the window its unused keys go to. A window that takes
  // the focus from one of them sends its own there, and gives the focus back there.
  Atom keys_go_to_atom = 0;
  Window published_keys_go_to = 0;
  Window unused_keys_go_to() const { return took_focus && previous_focus != 0 ? previous_focus : parent; }
  // Where they go now: there while ours holds the focus, else (the pointer over us, the focus on
  // an ancestor) to the parent; to the parent too when that window is not to be trusted.
  Window unused_keys_window() {
    const Window to = focused ? unused_keys_go_to() : parent;
    return trusted(to) ? to : parent;
  }
  void publish_keys_go_to() {
    const Window to = unused_keys_go_to();
    if (to == published_keys_go_to) return;
    published_keys_go_to = to;
    long value = static_cast<long>(to);
    ErrorTrap trap(dpy);  // our window may have died unseen
    XChangeProperty(dpy, win, keys_go_to_atom, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
  }
  // The window that keys given to `focus` end on: `focus` itself, or where a window of ours that
  // had it sends them (followed a few steps). 0 for none (the root, or a window gone).
  Window keys_end_on(Window focus) {
    for (int step = 0; step < 4; ++step) {
      if (focus == None || focus == root || focus == win) return 0;
      if (focus == PointerRoot) return focus;
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      ErrorTrap trap(dpy);
      const int rc = XGetWindowProperty(dpy, focus, keys_go_to_atom, 0, 1, False, XA_WINDOW, &type, &format, &count,
                                        &after, &data);
      const bool gone = trap.failed();
      Window next = 0;
      const bool ours = rc == Success && !gone && data != nullptr && type == XA_WINDOW && format == 32 && count == 1;
      if (ours) next = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
      if (data) XFree(data);
      if (gone || rc != Success) return 0;
      if (!ours) return focus;
      focus = next;
    }
    return 0;
  }

  bool window_viewable() {
    ErrorTrap trap(dpy);  // the host may have destroyed our window unseen
    XWindowAttributes a{};
    return XGetWindowAttributes(dpy, win, &a) != 0 && !trap.failed() && a.map_state == IsViewable;
  }
  void note_ancestors() {
    ancestors.clear();
    {
      ErrorTrap trap(dpy);  // the host may destroy any of them meanwhile
      for (Window w = win; w != 0 && ancestors.size() < 64;) {
        Window r = 0, up = 0, *kids = nullptr;
        unsigned n = 0;
        if (w == root || XQueryTree(dpy, w, &r, &up, &kids, &n) == 0) break;
        if (kids) XFree(kids);
        if (up != 0) ancestors.push_back(up);
        w = up;
      }
    }
    {
      ErrorTrap trap(dpy);  // as above
      for (Window w : ancestors)
        if (w != root && watched.insert(w).second) XSelectInput(dpy, w, StructureNotifyMask);
    }
    unwatch_unused();
  }
  // The keys the server holds down (bit k of byte k / 8), as XQueryKeymap and KeymapNotify give them.
  static bool down_in(const char* map, unsigned code) { return code < 256 && (map[code / 8] & (1 << (code % 8))) != 0; }

  // Clipboard: the text we own as the CLIPBOARD selection.
  Atom clipboard_atom = 0, utf8_atom = 0, targets_atom = 0, text_atom = 0, incr_atom = 0, property_atom = 0;
  std::optional<std::string> owned;

  ::Cursor blank = 0;
  std::map<MouseInteraction, ::Cursor> cursors;
  MouseInteraction current = kNoInteraction;
  // Pointer buttons pressed in our window and not released yet (bit n: button n), and those of
  // them pressed on the server's pointer (not sent by a client), whose state the server can tell.
  unsigned buttons_down = 0;
  unsigned buttons_on_server = 0;

  // The latest pointer motion, read but not handled yet.
  XEvent waiting_motion{};
  bool motion_waiting = false;

  // --- Pointer services ---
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

  // --- Clipboard ---
  void write(std::string text) override {
    if (gone) return;
    owned = std::move(text);
    ErrorTrap trap(dpy);  // our window may have died unseen
    XSetSelectionOwner(dpy, clipboard_atom, win, last_time);
    if (XGetSelectionOwner(dpy, clipboard_atom) != win) owned.reset();
  }
  std::optional<std::string> read() override {
    if (gone) return std::nullopt;
    ErrorTrap trap(dpy);  // our window may have died unseen
    Window owner = XGetSelectionOwner(dpy, clipboard_atom);
    if (owner == None) return std::nullopt;
    if (owner == win) return owned;
    for (Atom target : {utf8_atom, static_cast<Atom>(XA_STRING)}) {
      XDeleteProperty(dpy, win, property_atom);
      XConvertSelection(dpy, clipboard_atom, target, property_atom, win, last_time);
      XEvent ev;
      if (!wait_for_selection(ev)) return std::nullopt;  // the owner did not answer
      if (ev.xselection.property == None) continue;      // it refused this target
      return take_property(target == XA_STRING);
    }
    return std::nullopt;
  }
  // Waits for the answer to a conversion; other events stay queued for the pump.
  bool wait_for_selection(XEvent& ev) {
    const auto deadline = std::chrono::steady_clock::now() + kClipboardTimeout;
    for (;;) {
      if (XCheckTypedWindowEvent(dpy, win, SelectionNotify, &ev)) return true;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{ConnectionNumber(dpy), POLLIN, 0};
      poll(&p, 1, static_cast<int>(left.count()));
    }
  }
  std::optional<std::string> take_property(bool latin1) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int rc = XGetWindowProperty(dpy, win, property_atom, 0, kMaxClipboardBytes / 4, True, AnyPropertyType, &type,
                                &format, &count, &after, &data);
    if (rc != Success) return std::nullopt;
    std::optional<std::string> out;
    // A text sent in pieces (INCR) is not read; texts that large do not belong in a field.
    if (data && type != incr_atom && format == 8) {
      std::string text(reinterpret_cast<const char*>(data), count);
      if (latin1) text = latin1_to_utf8(text);
      else if (after > 0) trim_partial_utf8(text);
      out = std::move(text);
    }
    if (data) XFree(data);
    return out;
  }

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

  // --- Frame buffers ---
  void free_buffers() {
    if (image) {
      if (use_shm) {
        XShmDetach(dpy, &shm);
        XSync(dpy, False);
        shmdt(shm.shmaddr);
      }
      image->data = nullptr;  // the pixels are not Xlib's to free
      XDestroyImage(image);
      image = nullptr;
    }
    use_shm = false;
    front = nullptr;
    front_memory.clear();
    if (back) cairo_surface_destroy(back);
    back = nullptr;
    front_valid = false;
  }
  bool attach_shared_image() {
    image = XShmCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &shm,
                            static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image) return false;
    if (image->bits_per_pixel != 32) {
      XDestroyImage(image);
      image = nullptr;
      return false;
    }
    shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * static_cast<size_t>(height),
                       IPC_CREAT | 0600);
    if (shm.shmid < 0) {
      XDestroyImage(image);
      image = nullptr;
      return false;
    }
    shm.shmaddr = static_cast<char*>(shmat(shm.shmid, nullptr, 0));
    shmctl(shm.shmid, IPC_RMID, nullptr);  // freed once both sides detach
    if (shm.shmaddr == reinterpret_cast<char*>(-1)) {
      XDestroyImage(image);
      image = nullptr;
      return false;
    }
    shm.readOnly = False;
    image->data = shm.shmaddr;
    bool ok = false;
    {
      ErrorTrap trap(dpy);  // a server that is not on this machine refuses the segment
      XShmAttach(dpy, &shm);
      ok = !trap.failed();
    }
    if (!ok) {
      shmdt(shm.shmaddr);
      image->data = nullptr;
      XDestroyImage(image);
      image = nullptr;
      return false;
    }
    return true;
  }
  void ensure_buffers() {
    if (back && cairo_image_surface_get_width(back) == width && cairo_image_surface_get_height(back) == height) return;
    free_buffers();
    back = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (direct && shm_available && attach_shared_image()) {
      use_shm = true;
      front = reinterpret_cast<unsigned char*>(image->data);
      front_stride = image->bytes_per_line;
    } else {
      front_stride = width * 4;
      front_memory.assign(static_cast<size_t>(front_stride) * static_cast<size_t>(height), 0);
      front = front_memory.data();
      if (direct) {
        image = XCreateImage(dpy, visual, static_cast<unsigned>(depth), ZPixmap, 0, reinterpret_cast<char*>(front),
                             static_cast<unsigned>(width), static_cast<unsigned>(height), 32, front_stride);
        if (image) image->byte_order = LSBFirst;  // our pixels as they lie in memory
        else direct = false;
      }
    }
  }
  void put(const PixelRect& r) {
    if (r.w <= 0 || r.h <= 0) return;
    if (direct && image) {
      if (use_shm) XShmPutImage(dpy, win, gc, image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h), False);
      else XPutImage(dpy, win, gc, image, r.x, r.y, r.x, r.y, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
      return;
    }
    cairo_t* wc = cairo_create(target);
    cairo_rectangle(wc, r.x, r.y, r.w, r.h);
    cairo_clip(wc);
    cairo_set_source_surface(wc, back, 0, 0);
    cairo_set_operator(wc, CAIRO_OPERATOR_SOURCE);
    cairo_paint(wc);
    cairo_destroy(wc);
    cairo_surface_flush(target);
  }

  ~Impl() override {
    if (dpy) {
      free_buffers();
      if (target) cairo_surface_destroy(target);
      if (gc) XFreeGC(dpy, gc);
      for (auto& [k, c] : cursors) XFreeCursor(dpy, c);
      if (blank) XFreeCursor(dpy, blank);
      if (win && !gone) {
        // The host may have destroyed its window (and so ours) without our having seen it yet.
        ErrorTrap trap(dpy);
        XDestroyWindow(dpy, win);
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
  int ok = 0;
  {
    ErrorTrap trap(im.dpy);
    ok = XGetWindowAttributes(im.dpy, parent, &pa);
    if (trap.failed()) ok = 0;
  }
  if (!ok) return fail("the parent window does not exist");

  im.root = pa.root;
  im.visual = pa.visual;
  im.depth = pa.depth;
  im.width = std::max(1, static_cast<int>(std::lround(logical.width * scale)));
  im.height = std::max(1, static_cast<int>(std::lround(logical.height * scale)));
  XSetWindowAttributes a{};
  a.event_mask = ExposureMask | PointerMotionMask | ButtonPressMask | ButtonReleaseMask | EnterWindowMask |
                 LeaveWindowMask | KeyPressMask | KeyReleaseMask | FocusChangeMask | StructureNotifyMask |
                 VisibilityChangeMask | KeymapStateMask;
  a.background_pixel = 0;
  a.colormap = pa.colormap;
  // The host's window may go between the look above and what follows.
  std::optional<ErrorTrap> trap(std::in_place, im.dpy);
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
  im.clipboard_atom = XInternAtom(im.dpy, "CLIPBOARD", False);
  im.utf8_atom = XInternAtom(im.dpy, "UTF8_STRING", False);
  im.targets_atom = XInternAtom(im.dpy, "TARGETS", False);
  im.text_atom = XInternAtom(im.dpy, "TEXT", False);
  im.incr_atom = XInternAtom(im.dpy, "INCR", False);
  im.property_atom = XInternAtom(im.dpy, "UI_CLIPBOARD_TRANSFER", False);
  im.keys_go_to_atom = XInternAtom(im.dpy, "UI_UNUSED_KEYS_GO_TO", False);
  im.direct = im.visual->c_class == TrueColor && (im.depth == 24 || im.depth == 32) && im.visual->red_mask == 0xFF0000 &&
              im.visual->green_mask == 0xFF00 && im.visual->blue_mask == 0xFF;
  int major = 0, minor = 0;
  Bool pixmaps = False;
  im.shm_available = XShmQueryVersion(im.dpy, &major, &minor, &pixmaps);
  im.gc = XCreateGC(im.dpy, im.win, 0, nullptr);
  XMapWindow(im.dpy, im.win);
  im.target = cairo_xlib_surface_create(im.dpy, im.win, im.visual, im.width, im.height);
  const bool parent_went = trap->failed();
  trap.reset();
  if (parent_went) return fail("the parent window went away");
  im.parent = parent;
  im.note_ancestors();
  im.publish_keys_go_to();

  w->scale_ = scale;
  w->runtime_ = std::move(runtime);
  {
    ScopedPointerBackend pb(&im);
    ScopedClipboardBackend cb(&im);
    w->runtime_->resize(logical);
    // A new window has not the keyboard focus: a focused input does not look it until it does.
    w->runtime_->handle(window::Unfocused{});
  }
  return w;
}

X11Window::~X11Window() {
  if (impl_) {
    // Closed with the keyboard focus: it goes back first. A host that destroyed its window just
    // before closing us has left the notice unread.
    Impl& im = *impl_;
    if (!im.gone && im.took_focus && im.destruction_unread(im.win)) im.gone = true;
    give_keyboard_focus_back();
    ScopedPointerBackend pb(impl_.get());
    ScopedClipboardBackend cb(impl_.get());
    runtime_.reset();  // state destructors may still show the pointer on this window
  }
  runtime_.reset();
  impl_.reset();
}

unsigned long X11Window::window_id() const { return impl_->win; }
unsigned long X11Window::parent_id() const { return impl_->parent; }
int X11Window::fd() const { return ConnectionNumber(impl_->dpy); }
Size X11Window::pixel_size() const { return {static_cast<float>(impl_->width), static_cast<float>(impl_->height)}; }

Size X11Window::screen_size() const {
  Impl& im = *impl_;
  XWindowAttributes a{};
  if (im.gone || XGetWindowAttributes(im.dpy, im.root, &a) == 0) return {};
  return {static_cast<float>(a.width), static_cast<float>(a.height)};
}

std::optional<Size> X11Window::default_screen_size(const char* display_name) {
  const char* env = std::getenv("DISPLAY");
  if (display_name == nullptr && (env == nullptr || *env == '\0')) return std::nullopt;
  Display* dpy = XOpenDisplay(display_name);
  if (dpy == nullptr) return std::nullopt;
  const int screen = DefaultScreen(dpy);
  const Size s{static_cast<float>(DisplayWidth(dpy, screen)), static_cast<float>(DisplayHeight(dpy, screen))};
  XCloseDisplay(dpy);
  return s;
}

bool X11Window::uses_shared_memory() const { return impl_->use_shm; }

bool X11Window::holds_keyboard_focus() const {
  Impl& im = *impl_;
  if (im.gone || !im.took_focus) return false;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(im.dpy, &focus, &revert);
  return focus == im.win;
}

int X11Window::pump() {
  ScopedPointerBackend pb(impl_.get());
  ScopedClipboardBackend cb(impl_.get());
  Display* dpy = impl_->dpy;
  const auto start = std::chrono::steady_clock::now();
  int n = 0;
  while (XPending(dpy) > 0) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    ++n;
    Impl& im = *impl_;
    if (ev.type == MotionNotify) {
      // Of a run of motion only the latest position counts, and it is handled at the next frame
      // (what it changes is drawn then) or before the next other event, whichever comes first.
      // A motion with other buttons or modifiers held starts a new run.
      if (im.motion_waiting && (im.waiting_motion.xmotion.window != ev.xmotion.window ||
                                im.waiting_motion.xmotion.state != ev.xmotion.state))
        deliver_waiting_motion();
      im.waiting_motion = ev;
      im.motion_waiting = true;
    } else {
      // A press, a release, a key, the wheel: after the motion before it, at its own position.
      deliver_waiting_motion();
      busy_ = true;
      handle_xevent(ev);
      busy_ = false;
      apply_pending_size();
      // A click or a key may have focused or released a text input.
      if (ev.type == ButtonPress || ev.type == KeyPress) sync_keyboard_focus(ev.type == ButtonPress);
    }
    // Input may come faster than it is handled: the host's loop gets its thread back in time.
    // What is left in Xlib's queue does not make the connection readable; the next frame tick
    // pumps it.
    if (std::chrono::steady_clock::now() - start >= kPumpTimeLimit) break;
  }
  return n;
}

void X11Window::deliver_waiting_motion() {
  Impl& im = *impl_;
  if (!im.motion_waiting) return;
  im.motion_waiting = false;
  const bool was_busy = std::exchange(busy_, true);
  handle_xevent(im.waiting_motion);
  busy_ = was_busy;
  if (!busy_) apply_pending_size();
}

void X11Window::apply_pending_size() {
  if (!pending_size_) return;
  auto [logical, scale] = *pending_size_;
  pending_size_.reset();
  set_size(logical, scale);
}

void X11Window::handle_xevent(const XEvent& ev) {
  switch (ev.type) {
    case Expose:
    case VisibilityNotify:
    case ConfigureNotify:
    case UnmapNotify:
    case MapNotify:
    case ReparentNotify:
    case DestroyNotify: on_structure(ev); break;
    case MotionNotify:
    case EnterNotify:
    case LeaveNotify:
    case ButtonPress:
    case ButtonRelease: on_pointer(ev); break;
    case KeyPress:
    case KeyRelease: on_key(ev); break;
    case FocusIn:
    case FocusOut:
    case KeymapNotify: on_focus(ev); break;
    case SelectionRequest:
    case SelectionClear: on_selection(ev); break;
    default: break;
  }
}

void X11Window::on_structure(const XEvent& ev) {
  Impl& im = *impl_;
  if (ev.type == Expose) {
    const XExposeEvent& e = ev.xexpose;
    im.exposed.push_back({e.x, e.y, e.width, e.height});
  } else if (ev.type == DestroyNotify) {
    if (ev.xdestroywindow.window == im.win) {
      // The host destroyed its window, and ours with it, before closing us.
      im.gone = true;
      end_pointer_gestures();
      give_keyboard_focus_back();
    } else if (im.watched.contains(ev.xdestroywindow.window)) {
      im.forget_destroyed(ev.xdestroywindow.window);  // its id may come back on another client's window
    }
  } else if (ev.type == UnmapNotify) {
    // Hidden, or an ancestor hidden (Ardour hides its plug-in window when closed): no release
    // reaches a window that is not shown.
    if (ev.xunmap.window == im.win) {
      end_pointer_gestures();
      stop_showing();
    } else if (im.is_ancestor(ev.xunmap.window)) {
      end_pointer_gestures();
      stopped_being_viewable();
    }
  } else if (ev.type == ReparentNotify) {
    // We or an ancestor moved to another window, which may not be shown.
    if (ev.xreparent.window == im.win || im.is_ancestor(ev.xreparent.window)) {
      im.note_ancestors();
      if (!im.window_viewable()) {
        end_pointer_gestures();
        stopped_being_viewable();
      }
    }
  } else if (ev.type == MapNotify) {
    if (ev.xmap.window == im.win) im.mapped = true;
  } else if (ev.type == VisibilityNotify) {
    // Viewable again (shown, or an ancestor mapped, late or not): the next frame takes the keys
    // if the program asks for them.
    if (ev.xvisibility.window == im.win) im.viewable = true;
  } else if (ev.type == ConfigureNotify) {
    if (ev.xconfigure.window != im.win) return;  // an ancestor, or the window that had the focus
    int w = ev.xconfigure.width, h = ev.xconfigure.height;
    // Notices of our own earlier resizes arrive late: one for a size we asked for before the
    // latest is stale, not a resize from outside.
    auto ours = std::find(im.requested_sizes.begin(), im.requested_sizes.end(), std::pair{w, h});
    if (ours != im.requested_sizes.end()) {
      im.requested_sizes.erase(im.requested_sizes.begin(), ours + 1);
      if (!im.requested_sizes.empty()) return;
    }
    if (w != im.width || h != im.height) {
      // Resized from outside (the host): the handler chooses the logical size and scale, or the
      // scale stays and the logical size follows.
      im.width = w;
      im.height = h;
      cairo_xlib_surface_set_size(im.target, w, h);
      if (outside_resize_) {
        outside_resize_(w, h);
      } else {
        runtime_->resize({static_cast<float>(w) / scale_, static_cast<float>(h) / scale_});
      }
    }
  }
}

void X11Window::on_pointer(const XEvent& ev) {
  Impl& im = *impl_;
  RuntimeBase& rt = *runtime_;
  auto logical = [&](int x, int y) { return Point{static_cast<float>(x) / scale_, static_cast<float>(y) / scale_}; };
  // The X state of pointer events is often the only source of Shift and Ctrl: an embedded window
  // rarely has the keyboard focus.
  auto mods = [&](unsigned state) {
    if (auto m = modifiers_.update(modifiers_from_state(state))) rt.handle(*m);
  };
  switch (ev.type) {
    case MotionNotify:
      im.last_time = ev.xmotion.time;
      mods(ev.xmotion.state);
      rt.handle(mouse::CursorMoved{logical(ev.xmotion.x, ev.xmotion.y)});
      break;
    case EnterNotify:
      // With the focus on an ancestor, keys reach us from now on: the keys held then are told next.
      im.keys_held_went_to = !im.focused && ev.xcrossing.focus ? im.parent : 0;
      if (ev.xcrossing.mode != NotifyNormal) lost_grab();
      im.last_time = ev.xcrossing.time;
      mods(ev.xcrossing.state);
      rt.handle(mouse::CursorEntered{});
      rt.handle(mouse::CursorMoved{logical(ev.xcrossing.x, ev.xcrossing.y)});
      break;
    case LeaveNotify:
      if (ev.xcrossing.mode == NotifyNormal) rt.handle(mouse::CursorLeft{});
      else lost_grab();
      break;
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& be = ev.xbutton;
      bool down = ev.type == ButtonPress;
      im.last_time = be.time;
      mods(be.state);
      rt.handle(mouse::CursorMoved{logical(be.x, be.y)});
      unsigned b = be.button;
      if (b >= 4 && b <= 7) {
        if (down) {
          ScrollDelta d{ScrollDelta::Unit::Lines, b == 6 ? -1.0f : b == 7 ? 1.0f : 0.0f,
                        b == 4 ? 1.0f : b == 5 ? -1.0f : 0.0f};
          rt.handle(mouse::WheelScrolled{d});
        }
        break;
      }
      if (b < 32) {
        const unsigned bit = 1u << b;
        if (down) {
          im.buttons_down |= bit;
          if (!be.send_event) im.buttons_on_server |= bit;
        } else {
          im.buttons_down &= ~bit;
          im.buttons_on_server &= ~bit;
        }
      }
      if (down) rt.handle(mouse::ButtonPressed{mouse_button(b)});
      else rt.handle(mouse::ButtonReleased{mouse_button(b)});
      break;
    }
    default: break;
  }
}

void X11Window::lost_grab() {
  // The grab a press began ends only with the release, or when the server drops it: our window
  // stopped being viewable (a host hid an ancestor of ours). The release will not come.
  if (impl_->buttons_on_server != 0) end_pointer_gestures();
}

void X11Window::check_pointer_buttons() {
  Impl& im = *impl_;
  if (im.buttons_down == 0 || im.gone) return;
  bool lost = false;
  {
    ErrorTrap trap(im.dpy);  // the host may have destroyed our window unseen
    XWindowAttributes a{};
    lost = XGetWindowAttributes(im.dpy, im.win, &a) == 0 || a.map_state != IsViewable;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!lost && im.buttons_on_server != 0 && XQueryPointer(im.dpy, im.win, &root, &child, &rx, &ry, &wx, &wy, &mask)) {
      for (unsigned b = 1; b <= 5; ++b)
        if ((im.buttons_on_server & (1u << b)) != 0 && (mask & (Button1Mask << (b - 1))) == 0) lost = true;
    }
    lost = lost || trap.failed();
  }
  if (!lost) return;
  // A release that came before the server's answers is queued by now, and ends the press as usual.
  pump();
  end_pointer_gestures();
}

void X11Window::end_pointer_gestures() {
  Impl& im = *impl_;
  const unsigned lost = std::exchange(im.buttons_down, 0u);
  im.buttons_on_server = 0;
  if (lost == 0) return;
  // As if the pointer had left and the buttons come up away from every widget: drags end, notes
  // played with the pointer stop, and nothing counts as a click.
  ScopedPointerBackend pb(&im);
  ScopedClipboardBackend cb(&im);
  deliver_waiting_motion();  // it came before the loss
  const bool was_busy = std::exchange(busy_, true);
  runtime_->handle(mouse::CursorLeft{});
  for (unsigned b = 1; b < 32; ++b)
    if ((lost & (1u << b)) != 0) runtime_->handle(mouse::ButtonReleased{mouse_button(b)});
  busy_ = was_busy;
  if (!busy_) apply_pending_size();
}

void X11Window::on_key(const XEvent& ev) {
  Impl& im = *impl_;
  RuntimeBase& rt = *runtime_;
  XKeyEvent ke = ev.xkey;  // XLookupString takes a non-const event
  im.last_time = ke.time;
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
  // A key sent by another client (a host handing back what it did not use) is never sent back,
  // or it would travel to and fro for ever, and changes nothing of which releases go on.
  const bool real = !ke.send_event;
  if (down) {
    keyboard::KeyPressed kp;
    kp.key = key;
    kp.code = code;
    kp.modifiers = m;
    kp.repeat = !im.keys_down.insert(ke.keycode).second;
    std::string t = text_of_keysym(sym);
    if (t.empty() && len > 0 && static_cast<unsigned char>(buf[0]) >= 0x20 && buf[0] != 0x7F) t.assign(buf, static_cast<size_t>(len));
    if (!m.ctrl) kp.text = t;
    const bool used = rt.handle(kp);
    if (!real) return;
    const auto it = im.presses.find(ke.keycode);
    if (kp.repeat && it != im.presses.end() && it->second.to != 0) {
      // The press went on (or came before keys reached us): so do the repeats the program leaves.
      const Impl::Press p = it->second;
      if (!used && !p.lost && im.trusted(p.to)) send_key(ev, p.to);
      return;
    }
    // A repeat the program used leaves the record as it was.
    if (!used) im.presses[ke.keycode] = {pass_key_to_host(ev)};
    else if (!kp.repeat) im.presses[ke.keycode] = {};
  } else {
    im.keys_down.erase(ke.keycode);
    rt.handle(keyboard::KeyReleased{key, code, m});
    if (!real) return;
    const auto it = im.presses.find(ke.keycode);
    if (it == im.presses.end()) {
      pass_key_to_host(ev);
      return;
    }
    const Impl::Press p = it->second;
    im.presses.erase(it);
    if (p.to != 0 && !p.lost && im.trusted(p.to)) send_key(ev, p.to);
    im.unwatch_unused();
  }
}

// A key typed into our window that the program did not use goes on to the window that had the
// keyboard focus before ours took it, so the host's own keys (a DAW's transport on Space) still
// work while the editor holds the focus. Without the focus, a key reaches our window only while
// the pointer is over it and the focus is on an ancestor: it goes on to the parent, and up from
// there as the server would have sent it. Returns the window it went to.
unsigned long X11Window::pass_key_to_host(const XEvent& ev) {
  const Window to = impl_->unused_keys_window();
  send_key(ev, to);
  return to;
}

void X11Window::send_key(const XEvent& ev, unsigned long to) {
  Impl& im = *impl_;
  if (im.gone) return;
  XEvent copy = ev;
  copy.xkey.window = to;
  copy.xkey.subwindow = None;
  ErrorTrap trap(im.dpy);  // the host's window may be gone
  XSendEvent(im.dpy, to, True, ev.type == KeyPress ? KeyPressMask : KeyReleaseMask, &copy);
}

bool X11Window::host_key(const Event& event) {
  Impl& im = *impl_;
  if (im.gone) return false;
  ScopedPointerBackend pb(impl_.get());
  ScopedClipboardBackend cb(impl_.get());
  const Modifiers* m = nullptr;
  if (const auto* p = event_as<keyboard::KeyPressed>(event)) m = &p->modifiers;
  if (const auto* r = event_as<keyboard::KeyReleased>(event)) m = &r->modifiers;
  busy_ = true;
  if (m != nullptr)
    if (auto me = modifiers_.update(*m)) runtime_->handle(*me);
  const bool used = runtime_->handle(event);
  busy_ = false;
  apply_pending_size();
  // The key may have closed what wanted the keyboard.
  sync_keyboard_focus(false);
  return used;
}

void X11Window::on_focus(const XEvent& ev) {
  Impl& im = *impl_;
  if (ev.type == KeymapNotify) {
    note_keys_held(ev);
    return;
  }
  if (ev.type == FocusIn) im.keys_held_went_to = 0;
  // Focus moving between our window and windows inside it is no change for the program. The
  // focus set on an ancestor with the pointer over us: keys reach us from now on.
  if (ev.xfocus.detail == NotifyInferior) return;
  if (ev.xfocus.detail == NotifyPointer) {
    if (ev.type == FocusIn && !im.focused) im.keys_held_went_to = im.parent;
    return;
  }
  // A notice may be older than a focus set since: what counts is where the focus is now.
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(im.dpy, &focus, &revert);
  note_keyboard_focus(focus == im.win);
  if (ev.type == FocusIn && im.focused) im.keys_held_went_to = im.unused_keys_window();
}

// The keys down when keys started reaching us (told right after the EnterNotify or FocusIn):
// their presses went elsewhere, and so do their releases, whatever the program does with their
// repeats (which reach it as repeats).
void X11Window::note_keys_held(const XEvent& ev) {
  Impl& im = *impl_;
  const XKeymapEvent& keymap = ev.xkeymap;
  const Window to = std::exchange(im.keys_held_went_to, 0);
  if (to == 0) return;
  for (unsigned code = 8; code < 256; ++code) {
    if (!Impl::down_in(keymap.key_vector, code)) continue;
    im.keys_down.insert(code);
    im.presses.try_emplace(code, Impl::Press{to});
  }
}

void X11Window::note_keyboard_focus(bool has) {
  Impl& im = *impl_;
  if (has == im.focused) return;
  im.focused = has;
  if (!has) {
    // Keys still held stay known: a press of one that reaches us later is a repeat.
    char down[32] = {};
    XQueryKeymap(im.dpy, down);
    std::erase_if(im.keys_down, [&](unsigned code) { return !Impl::down_in(down, code); });
  }
  if (has) runtime_->handle(window::Focused{});
  else runtime_->handle(window::Unfocused{});
}

// Keys whose release went elsewhere, the focus having moved: forgotten once the server tells
// they are up, so that the release of a later press we do not see goes where keys go then.
void X11Window::forget_released_keys() {
  Impl& im = *impl_;
  if (im.focused || im.presses.empty() || im.gone) return;
  char down[32] = {};
  XQueryKeymap(im.dpy, down);
  const size_t before = im.presses.size();
  std::erase_if(im.presses, [&](const auto& p) {
    if (Impl::down_in(down, p.first)) return false;
    im.keys_down.erase(p.first);
    return true;
  });
  if (im.presses.size() != before) im.unwatch_unused();
}

void X11Window::on_selection(const XEvent& ev) {
  Impl& im = *impl_;
  if (ev.type == SelectionClear) {
    if (ev.xselectionclear.selection == im.clipboard_atom) im.owned.reset();
    return;
  }
  const XSelectionRequestEvent& req = ev.xselectionrequest;
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.display = im.dpy;
  reply.requestor = req.requestor;
  reply.selection = req.selection;
  reply.target = req.target;
  reply.time = req.time;
  reply.property = None;  // refused unless answered below
  // Old clients name no property: the target's name serves.
  Atom property = req.property != None ? req.property : req.target;
  ErrorTrap trap(im.dpy);  // the requestor may be gone already
  if (req.selection == im.clipboard_atom && req.owner == im.win && im.owned) {
    // Texts too large for one request would need the piecewise protocol (INCR): refused.
    const size_t max_bytes = static_cast<size_t>(XMaxRequestSize(im.dpy)) * 4 - 256;
    if (req.target == im.targets_atom) {
      Atom targets[] = {im.targets_atom, im.utf8_atom, im.text_atom, XA_STRING};
      XChangeProperty(im.dpy, req.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(targets), 4);
      reply.property = property;
    } else if ((req.target == im.utf8_atom || req.target == im.text_atom) && im.owned->size() <= max_bytes) {
      XChangeProperty(im.dpy, req.requestor, property, im.utf8_atom, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(im.owned->data()), static_cast<int>(im.owned->size()));
      reply.property = property;
    } else if (req.target == XA_STRING && im.owned->size() <= max_bytes) {
      std::string latin1 = utf8_to_latin1(*im.owned);
      XChangeProperty(im.dpy, req.requestor, property, XA_STRING, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(latin1.data()), static_cast<int>(latin1.size()));
      reply.property = property;
    }
  }
  XSendEvent(im.dpy, req.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
}

void X11Window::sync_keyboard_focus(bool after_press) {
  Impl& im = *impl_;
  if (im.gone || !im.mapped || !im.viewable) return;
  bool wants = runtime_->wants_keyboard();
  bool rising = wants && !im.wanted_keys;
  im.wanted_keys = wants;
  if (wants && (rising || after_press)) {
    take_keyboard_focus();
  } else if (!wants && im.took_focus) {
    // Escape, Enter or a click elsewhere.
    give_keyboard_focus_back();
  }
}

// A text input was clicked or focused by the program, or the program asks for the keys: keys
// reach an embedded window only while it holds the focus, so it takes it and remembers who had
// it, at every take: the host may have taken it since the last.
void X11Window::take_keyboard_focus() {
  Impl& im = *impl_;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(im.dpy, &focus, &revert);
  if (focus == im.win) {
    note_keyboard_focus(true);
    return;
  }
  // The window that had it, or, when it was another window of ours, the one that window sends
  // its keys to; never the root. Published before the focus moves: a window of ours that sees the
  // focus on ours reads it next.
  const Window had = im.keys_end_on(focus);
  const Window was = std::exchange(im.previous_focus, im.watch(had) ? had : 0);
  const bool took = std::exchange(im.took_focus, true);
  im.publish_keys_go_to();
  bool refused = false;
  {
    ErrorTrap trap(im.dpy);
    XSetInputFocus(im.dpy, im.win, RevertToParent, CurrentTime);
    refused = trap.failed();
  }
  if (refused) {
    // Not viewable: an ancestor is unmapped (a window manager that maps the host's window late).
    // Taken when the server says it is viewable.
    im.previous_focus = was;
    im.took_focus = took;
    im.unwatch_unused();
    im.publish_keys_go_to();
    im.viewable = false;
    im.wanted_keys = false;
    return;
  }
  im.note_ancestors();  // and the window that had it before is no longer watched, unless a key needs it
  note_keyboard_focus(true);
}

void X11Window::give_keyboard_focus_back() {
  Impl& im = *impl_;
  if (!im.took_focus) return;
  im.took_focus = false;
  if (im.previous_focus > PointerRoot && !im.trusted(im.previous_focus)) im.previous_focus = 0;
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(im.dpy, &focus, &revert);
  // Still ours: on our window, or where the server put it when our window died or stopped being
  // viewable: the nearest viewable ancestor, with nothing left to revert to (or none). Elsewhere,
  // or on an ancestor the host focused itself since, someone else has set it, and it stays there.
  bool ours = focus == im.win;
  if (!ours && (im.gone || !im.mapped || !im.viewable)) {
    ours = focus == None || focus == PointerRoot ||
           (revert == RevertToNone && im.is_ancestor(focus));
  }
  const Window back = im.previous_focus ? im.previous_focus : im.parent;
  // Watched still while a key whose press went there is down: its release goes there too.
  im.previous_focus = 0;
  im.unwatch_unused();
  im.publish_keys_go_to();
  if (!ours) return;
  ErrorTrap trap(im.dpy);  // the window, or the parent, may be gone
  XSetInputFocus(im.dpy, back, RevertToParent, CurrentTime);
  if (trap.failed() && back != im.parent) XSetInputFocus(im.dpy, im.parent, RevertToParent, CurrentTime);
}

void X11Window::apply_cursor() {
  Impl& im = *impl_;
  MouseInteraction m = im.hidden ? MouseInteraction::Hidden : runtime_->mouse_interaction();
  if (m == im.current) return;
  im.current = m;
  const ::Cursor c = im.cursor_for(m);
  // Another client may have destroyed the host's window, and ours with it, since the pump read
  // the queue: a request on it must meet a trap, not Xlib's default handler, which ends the host.
  ErrorTrap trap(im.dpy);
  XDefineCursor(im.dpy, im.win, c);
}

void X11Window::tick() {
  pump();
  check_pointer_buttons();
  forget_released_keys();
  ScopedPointerBackend pb(impl_.get());
  ScopedClipboardBackend cb(impl_.get());
  deliver_waiting_motion();
  bool refresh = refresh_ && refresh_->exchange(false);
  busy_ = true;
  runtime_->tick(refresh);
  busy_ = false;
  apply_pending_size();
  Impl& im = *impl_;
  if (im.gone) return;
  sync_keyboard_focus(false);
  apply_cursor();
  present();
  XFlush(im.dpy);
}

void X11Window::present() {
  Impl& im = *impl_;
  std::vector<PixelRect> rects;
  im.ensure_buffers();
  if (runtime_->needs_redraw() || !im.front_valid) {
    // Only what the frame changes is drawn, and only there are pixels compared and sent; a frame
    // that looks like the last one draws nothing.
    if (!im.front_valid) im.damage.reset();
    const std::vector<DeviceBox> damage = im.damage.next(*runtime_, im.width, im.height, scale_);
    if (!damage.empty()) {
      cairo_t* cr = cairo_create(im.back);
      draw_damaged(cr, *runtime_, scale_, damage);
      cairo_destroy(cr);
      cairo_surface_flush(im.back);
      ++draws_;
    }
    const unsigned char* pixels = cairo_image_surface_get_data(im.back);
    const int stride = cairo_image_surface_get_stride(im.back);
    if (!im.front_valid) {
      rects.push_back({0, 0, im.width, im.height});
    } else {
      for (const DeviceBox& b : damage) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(b.y0) * stride + b.x0 * 4;
        const ptrdiff_t front_at = static_cast<ptrdiff_t>(b.y0) * im.front_stride + b.x0 * 4;
        for (PixelRect r : changed_rects(pixels + at, stride, im.front + front_at, im.front_stride, b.x1 - b.x0,
                                         b.y1 - b.y0)) {
          r.x += b.x0;
          r.y += b.y0;
          rects.push_back(r);
        }
      }
    }
    for (const PixelRect& r : rects)
      for (int y = r.y; y < r.y + r.h; ++y)
        std::memcpy(im.front + static_cast<ptrdiff_t>(y) * im.front_stride + r.x * 4,
                    pixels + static_cast<ptrdiff_t>(y) * stride + r.x * 4, static_cast<size_t>(r.w) * 4);
    im.front_valid = true;
  }
  // Exposed parts come again from what the screen showed, without drawing.
  for (PixelRect e : im.exposed) {
    int x1 = std::min(e.x + e.w, im.width), y1 = std::min(e.y + e.h, im.height);
    e.x = std::max(0, e.x);
    e.y = std::max(0, e.y);
    e.w = x1 - e.x;
    e.h = y1 - e.y;
    if (e.w > 0 && e.h > 0) rects.push_back(e);
  }
  im.exposed.clear();
  if (rects.empty()) return;
  damage_.clear();
  {
    // Trapped as the cursor is: the window may have died since the pump. The trap's sync also
    // waits for the server to read shared pixels before the next frame writes them.
    ErrorTrap trap(im.dpy);
    for (const PixelRect& r : rects) {
      im.put(r);
      damage_.push_back(Rect(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w), static_cast<float>(r.h)));
    }
  }
  ++presents_;
}

void X11Window::set_visible(bool visible) {
  Impl& im = *impl_;
  if (im.gone) return;
  if (!visible) {
    end_pointer_gestures();
    stop_showing();
  } else {
    im.mapped = true;  // once viewable, a frame takes the keyboard again if the program still asks
  }
  ErrorTrap trap(im.dpy);  // the host's window may be gone
  if (visible) XMapWindow(im.dpy, im.win);
  else XUnmapWindow(im.dpy, im.win);
}

void X11Window::stop_showing() {
  impl_->mapped = false;
  stopped_being_viewable();
}

void X11Window::stopped_being_viewable() {
  Impl& im = *impl_;
  im.viewable = false;
  // The keyboard goes back as when the program stops asking for it, if it was still ours (a host
  // may focus its own window before hiding it), and is taken again when the window is viewable
  // again with the program still asking, whoever had the focus meanwhile.
  im.wanted_keys = false;
  if (im.focused) give_keyboard_focus_back();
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
  const std::pair<int, int> before{im.width, im.height};
  im.width = std::max(1, static_cast<int>(std::lround(logical.width * scale)));
  im.height = std::max(1, static_cast<int>(std::lround(logical.height * scale)));
  {
    ErrorTrap trap(im.dpy);  // the host's window may be gone
    XResizeWindow(im.dpy, im.win, static_cast<unsigned>(im.width), static_cast<unsigned>(im.height));
  }
  // The server confirms a change of size; a list kept short forgets notices that never came.
  if (std::pair{im.width, im.height} != before) im.requested_sizes.emplace_back(im.width, im.height);
  if (im.requested_sizes.size() > 8) im.requested_sizes.erase(im.requested_sizes.begin());
  cairo_xlib_surface_set_size(im.target, im.width, im.height);
  ScopedPointerBackend pb(&im);
  ScopedClipboardBackend cb(&im);
  runtime_->resize(logical);
  im.front_valid = false;  // a new scale redraws everything, even at the same size
  XFlush(im.dpy);
}

}  // namespace ui
