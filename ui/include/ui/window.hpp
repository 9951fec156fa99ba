// Presentations of a runtime: an X11 child window inside a host's window, and an offscreen
// surface for tests (events injected by code, clock injectable, output written as PNG).
#pragma once
#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/application.hpp"
#include "ui/clipboard.hpp"
#include "ui/pointer.hpp"

union _XEvent;  // Xlib's event, kept out of this header

namespace ui {

class OffscreenWindow {
 public:
  // The window's logical size and device scale; device pixels = round(logical × scale).
  OffscreenWindow(std::unique_ptr<RuntimeBase> runtime, Size logical, float scale);
  ~OffscreenWindow();

  RuntimeBase& runtime() { return *runtime_; }
  // The laid-out rectangle of the (first) element named with test_id, in logical pixels.
  std::optional<Rect> bounds_of(const std::string& name) { return runtime_->bounds_of(name); }
  void inject(const Event& event);
  // Pointer helpers: move, then press/release the left button (with modifiers taken as a pointer
  // event's state would give them).
  void move_to(Point p, Modifiers mods = {});
  void click(Point p, Modifiers mods = {});
  void press(MouseButton b = MouseButton::Left, Modifiers mods = {});
  void release(MouseButton b = MouseButton::Left, Modifiers mods = {});
  void type_text(const std::string& text);
  // The injected clock: starts at a fixed instant and only moves when told. It is the thread's
  // clock while the window lives (the one before it comes back when the window goes).
  Instant now() const { return now_; }
  void advance(Duration d);
  // Runs frame ticks of 15 ms until d has passed.
  void run_for(Duration d);
  void set_refresh(bool pending) { refresh_ = pending; }
  void tick();
  void resize(Size logical, float scale);
  float scale() const { return scale_; }
  Size logical_size() const { return runtime_->logical_size(); }

  // Draws the current view into the surface.
  void render();
  // Draws only what changed since the last call, as the X11 window does (the whole surface the
  // first time, or after render() or a new size); returns the device boxes it drew.
  std::vector<DeviceBox> render_damaged();
  bool write_png(const std::string& path);
  int pixel_width() const;
  int pixel_height() const;
  // Premultiplied ARGB32 of the last render, row-major.
  uint32_t pixel(int x, int y) const;
  cairo_surface_t* surface() const { return surface_; }
  PointerRecorder& pointer() { return pointer_; }
  MemoryClipboard& clipboard() { return clipboard_; }

 private:
  void ensure_surface();
  std::unique_ptr<RuntimeBase> runtime_;
  float scale_;
  cairo_surface_t* surface_ = nullptr;
  DamageTracker damage_;
  Instant now_;
  std::function<Instant()> previous_clock_;
  bool refresh_ = false;
  ModifierTracker modifiers_;
  PointerRecorder pointer_;
  MemoryClipboard clipboard_;
};

// A child window of a host's X11 window. Main thread only. The host creates it with the parent
// window id, pumps its events from a timer or when fd() is readable, ticks it about every 15 ms,
// resizes it (logical size × scale) and destroys it.
class X11Window {
 public:
  static constexpr int kTickMs = 15;

  // Opens a private X connection (nullptr: $DISPLAY) and the child window. Returns nullptr with
  // a reason in *error when the display or the parent cannot be used.
  static std::unique_ptr<X11Window> open(unsigned long parent, Size logical, float scale,
                                         std::unique_ptr<RuntimeBase> runtime,
                                         std::string* error = nullptr,
                                         const char* display_name = nullptr);
  ~X11Window();
  X11Window(const X11Window&) = delete;
  X11Window& operator=(const X11Window&) = delete;

  unsigned long window_id() const;
  unsigned long parent_id() const;
  int fd() const;
  // Handles the pending X events in order, for about 4 ms at most (at least one event); returns
  // how many were read. Pointer motion waits: a run of it is handled as its latest position, at
  // the next frame tick or just before the next other event (press, release, key, wheel), which
  // keeps its place and its own position. Events still queued when the time is up wait for the
  // next pump or frame tick: Xlib has read them already, so they do not make fd() readable.
  int pump();
  // One frame: pump, handle the waiting motion, emit the refresh signal when the flag was set
  // (it is swapped to false), run the program, present when something changed.
  void tick();
  // New logical size and device scale: the window's pixel size follows. Called from inside the
  // program (an update choosing a zoom), it takes effect once the current event or frame is done.
  void set_size(Size logical, float scale);
  // Maps or unmaps the window (a host's show and hide). Hiding ends what the pointer was doing.
  void set_visible(bool visible);
  Size logical_size() const { return runtime_->logical_size(); }
  float scale() const { return scale_; }
  Size pixel_size() const;
  // The pixels of the screen the window is on (0 × 0 once the window is gone).
  Size screen_size() const;
  // The pixels of a display's default screen (nullptr: $DISPLAY); none when it cannot be opened.
  static std::optional<Size> default_screen_size(const char* display_name = nullptr);
  // Called when something else (the host) resizes the window, with its new pixel size, in place
  // of keeping the scale and letting the logical size follow: the handler calls set_size.
  void on_outside_resize(std::function<void(int width, int height)> handler) { outside_resize_ = std::move(handler); }
  // The flag set from elsewhere (possibly another thread) when the view must be rebuilt.
  void set_refresh_flag(std::shared_ptr<std::atomic<bool>> flag) { refresh_ = std::move(flag); }
  RuntimeBase& runtime() { return *runtime_; }
  // Frames drawn (the view had changed) and frames that put pixels on the screen (something
  // looked different, or the server asked for exposed parts again).
  uint64_t draw_count() const { return draws_; }
  uint64_t present_count() const { return presents_; }
  // The device-pixel rectangles the last present put on the screen.
  const std::vector<Rect>& last_damage() const { return damage_; }
  // Whether frames reach the server through shared memory (XShm, on a local server).
  bool uses_shared_memory() const;
  // Whether the window holds the X keyboard focus that it took for a text input or menu, or for
  // the program while it asks for the keys.
  bool holds_keyboard_focus() const;
  // A key event the host hands over through the plug-in interface instead of the window. True
  // when the program used it; the host keeps the others.
  bool host_key(const Event& event);

 private:
  struct Impl;
  X11Window() = default;
  // One handler per family of X events.
  void on_structure(const _XEvent& ev);  // exposure, size, destruction
  void on_pointer(const _XEvent& ev);    // motion, crossing, buttons and wheel
  void on_key(const _XEvent& ev);
  void on_focus(const _XEvent& ev);
  void on_selection(const _XEvent& ev);  // another client asks for our clipboard, or takes it
  // A press whose release will not reach us (the window was hidden or destroyed, or the server
  // dropped the grab the press began) ends as a release away from every widget: a gesture
  // begun with the pointer always ends.
  void end_pointer_gestures();
  void lost_grab();
  // While a button is down, each frame: is the window still shown, and the button still down on
  // the server?
  void check_pointer_buttons();
  // A key the program did not use goes on to where unused keys go now; returns that window.
  unsigned long pass_key_to_host(const _XEvent& ev);
  void send_key(const _XEvent& ev, unsigned long to);
  void handle_xevent(const _XEvent& ev);
  void deliver_waiting_motion();
  // Takes the X keyboard focus when the program wants keys, gives it back when it no longer does.
  void sync_keyboard_focus(bool after_press);
  void take_keyboard_focus();
  // The keys held when keys started reaching the window belong to where their presses went.
  void note_keys_held(const _XEvent& ev);
  // Tells the program whether typed keys reach the window, when that changes.
  void note_keyboard_focus(bool has);
  void forget_released_keys();
  // The focus taken goes back to the window that had it (else the parent) while it is still ours:
  // on our window, or where the server put it when ours died or stopped being viewable.
  void give_keyboard_focus_back();
  // The window is no longer shown (the host hid or unmapped it): the focus it took goes back.
  void stop_showing();
  // The same when an ancestor is unmapped: taken again once viewable.
  void stopped_being_viewable();
  void present();
  void apply_cursor();
  void apply_pending_size();
  std::unique_ptr<Impl> impl_;
  std::unique_ptr<RuntimeBase> runtime_;
  float scale_ = 1;
  std::shared_ptr<std::atomic<bool>> refresh_;
  ModifierTracker modifiers_;
  uint64_t draws_ = 0, presents_ = 0;
  std::vector<Rect> damage_;
  bool busy_ = false;  // the program is running: a resize waits
  std::optional<std::pair<Size, float>> pending_size_;
  std::function<void(int, int)> outside_resize_;
};

}  // namespace ui
