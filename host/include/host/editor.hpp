#pragma once
// The editor object and what the format wrappers and the editor application see of each other.
//
//   EditorWindowState .. logical size, scale factor and open flag; shared by the host layer and
//                        the editor, outlives every window
//   EditorHost ......... what an open window may ask of the wrapper that embeds it (gestures,
//                        a new size after a zoom change)
//   Editor ............. the editor object the plug-in hands over once per instance; the CLAP gui
//                        extension and the VST3 view open, size, tick and close it
//   EditorContext ...... the application's handle on its window: plug-in interface, gestures,
//                        StoreWindowState, SetZoom
//
// create_editor<App> (host/editor_glue.hpp) builds the Editor for an application of the GUI
// toolkit. Everything here runs on the host's main thread.

#include <cstdint>
#include <memory>

#include "host/gui_context.hpp"

namespace host {

// Sizes are logical pixels; the window's pixels are round(logical × scale × host scale). The
// plug-in sets its editor's size (the host layer knows none); afterwards the size is the one the
// user left, which a zoom change multiplies (a size a host imposes for a while does not count).
struct EditorWindowState {
  float width = 0.0f;
  float height = 0.0f;
  float scale = 1.0f;  // the editor's zoom
  bool open = false;
};

struct PhysicalSize {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

// A key the host hands over through the plug-in interface (VST3 onKeyDown and onKeyUp) instead of
// through the window: a named key, or the character it types.
struct HostKey {
  enum class Named : uint8_t {
    None, Enter, Escape, Tab, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
    ArrowUp, ArrowDown, ArrowLeft, ArrowRight, Space, Shift, Control, Alt,
  };
  Named named = Named::None;
  char32_t character = 0;  // with named None; 0 when the host gave neither
  bool shift = false, ctrl = false, alt = false, logo = false;
  friend bool operator==(const HostKey&, const HostKey&) = default;
};

// The sizes an editor's window can take, chosen by the application.
//   layout ..... the logical size its layout needs; a window smaller than that at the current zoom
//                shows the layout scaled down to fit instead of squeezing it
//   min_zoom ... the smallest zoom it offers: the smallest window is the layout at this zoom
//                (times the host's scale)
//   max_window . the largest window in pixels, whatever the scales: frames cost memory and time
//                in proportion to the pixels
struct EditorSizing {
  float layout_width = 1.0f;
  float layout_height = 1.0f;
  float min_zoom = 1.0f;
  PhysicalSize max_window{4096, 4096};
};

class EditorHost {
 public:
  virtual ~EditorHost() = default;
  virtual GuiContext& gui_context() = 0;
  // Asks the host for a new pixel size after a zoom change; false when the host refuses it. The
  // host may answer with a resize of its own (Editor::set_size) during the call or soon after.
  virtual bool request_resize(PhysicalSize size) = 0;
};

class Editor {
 public:
  static constexpr uint32_t kTickMs = 15;
  // For this long after the window asks the host for a size, the host's resizes are its answer:
  // hosts answer during the request or soon after, from their own event loop.
  static constexpr uint32_t kAnswerMs = 1000;

  virtual ~Editor() = default;

  virtual EditorWindowState& window_state() = 0;

  // The scale the host applies on top of the zoom (CLAP set_scale, VST3 content scale). A new
  // value resizes an open window.
  virtual void set_host_scale(double scale) = 0;
  virtual double host_scale() const = 0;

  // The window's pixel size, or the size it will open with.
  virtual PhysicalSize size() const = 0;
  // The nearest size the editor accepts: each side within the range of its EditorSizing.
  virtual PhysicalSize adjust_size(PhysicalSize wanted) const = 0;
  // The host resizes the window (to the nearest size it accepts; false when that differs): the
  // zoom stays, the layout fills the new size. A resize that answers a request of the window's own
  // is used as it is; any other is the user's, and the next opening and zoom change start from it.
  virtual bool set_size(PhysicalSize size) = 0;

  // Opens the window as a child of the host's X11 window. False when the display or the parent
  // cannot be used (logged) or a window is already open.
  virtual bool open(unsigned long parent, EditorHost& host) = 0;
  virtual void close() = 0;
  virtual bool is_open() const = 0;
  virtual unsigned long window_id() const = 0;  // 0 while closed
  virtual void set_visible(bool visible) = 0;

  // The X connection of the open window (-1 while closed); the host calls on_fd when it is
  // readable and tick about every kTickMs.
  virtual int fd() const = 0;
  virtual void on_fd() = 0;
  virtual void tick() = 0;

  // A key pressed (down) or released in the host's window. True when the open editor used it;
  // the host keeps every other key (a release answers as its press did).
  virtual bool key(const HostKey& key, bool down) = 0;
};

// Valid for the life of one window; calls after the window closed do nothing.
class EditorContext {
 public:
  virtual ~EditorContext() = default;
  virtual PluginApi plugin_api() const = 0;
  virtual GuiContext& gui() = 0;
  virtual const EditorWindowState& window_state() const = 0;
  // The window's current scale factor (zoom).
  virtual float scale() const = 0;
  // Copies the window's current logical size and scale into the window state.
  virtual void store_window_state() = 0;
  // The window takes z as its scale factor and resizes; z must be above 0.
  virtual void set_zoom(float z) = 0;
};

}  // namespace host
