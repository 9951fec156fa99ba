#pragma once
// Vst3View: the editor as an IPlugView in an X11 window the host embeds ("X11EmbedWindowID"),
// with the content scale of IPlugViewContentScaleSupport. While attached it ticks from a timer of
// the host's run loop (asked of the frame, else of the host context) and reads the window's X
// events when the run loop reports the connection readable. Main thread only.
#include <atomic>
#include <memory>

#include "host/editor.hpp"
#include "vst3/abi.hpp"

namespace host::vst3 {

class Vst3Plugin;

// The key of an onKeyDown or onKeyUp call: its virtual key code, else its character, with its
// modifiers.
HostKey host_key_of(char16_t key, int16_t key_code, int16_t modifiers);

class Vst3View final : public IPlugView, public IPlugViewContentScaleSupport, private EditorHost {
 public:
  // Starts with one reference, owned by the caller; holds one on the plug-in object.
  Vst3View(Vst3Plugin& owner, std::shared_ptr<Editor> editor, GuiContext& gui, IRunLoop* fallback_loop);
  Vst3View(const Vst3View&) = delete;
  Vst3View& operator=(const Vst3View&) = delete;

  // The plug-in is terminating: the window closes and the view stays inert until released.
  void plugin_gone();

  // FUnknown
  TResult queryInterface(const char* iid, void** obj) override;
  uint32_t addRef() override;
  uint32_t release() override;

  // IPlugView
  TResult isPlatformTypeSupported(FIDString type) override;
  TResult attached(void* parent, FIDString type) override;
  TResult removed() override;
  TResult onWheel(float distance) override;
  TResult onKeyDown(char16_t key, int16_t key_code, int16_t modifiers) override;
  TResult onKeyUp(char16_t key, int16_t key_code, int16_t modifiers) override;
  TResult getSize(ViewRect* size) override;
  TResult onSize(ViewRect* new_size) override;
  TResult onFocus(TBool state) override;
  TResult setFrame(IPlugFrame* frame) override;
  TResult canResize() override;
  TResult checkSizeConstraint(ViewRect* rect) override;

  // IPlugViewContentScaleSupport
  TResult setContentScaleFactor(float factor) override;

 private:
  // The run loop's handlers share the view's reference count.
  class Timer final : public ITimerHandler {
   public:
    explicit Timer(Vst3View& view) : view_(view) {}
    TResult queryInterface(const char* iid, void** obj) override;
    uint32_t addRef() override { return view_.addRef(); }
    uint32_t release() override { return view_.release(); }
    void onTimer() override;

   private:
    Vst3View& view_;
  };
  class FdHandler final : public IEventHandler {
   public:
    explicit FdHandler(Vst3View& view) : view_(view) {}
    TResult queryInterface(const char* iid, void** obj) override;
    uint32_t addRef() override { return view_.addRef(); }
    uint32_t release() override { return view_.release(); }
    void onFDIsSet(FileDescriptor fd) override;

   private:
    Vst3View& view_;
  };

  ~Vst3View();

  // EditorHost
  GuiContext& gui_context() override { return *gui_; }
  bool request_resize(PhysicalSize size) override;

  void detach();

  std::atomic<uint32_t> refs_{1};
  Vst3Plugin* owner_;
  std::shared_ptr<Editor> editor_;
  GuiContext* gui_;
  IRunLoop* fallback_loop_;  // the host context's, owned by the plug-in
  IPlugFrame* frame_ = nullptr;  // not counted: the host keeps it alive while it is set
  IRunLoop* loop_ = nullptr;     // counted while attached
  bool timer_registered_ = false;
  bool fd_registered_ = false;
  Timer timer_{*this};
  FdHandler fd_handler_{*this};
};

}  // namespace host::vst3
