// The application model: a program is a type with
//     using Message = ...;
//     Task<Message> update(Message);            (or void update(Message))
//     Element<Message> view(Size available);    (logical pixels)
//     Subscription<Message> subscription();     (optional)
//     bool keyboard_wanted() const;             (optional: the program takes every key while true,
//                                                as while a text input has the focus)
// built fresh for every window (boot = its constructor). Runtime<App> holds one program and its
// widget tree: it routes events (overlays first), runs update one message at a time, rebuilds the
// view and diffs the tree, runs tasks, and draws. A window shell (window.hpp) drives it.
#pragma once
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ui/clock.hpp"
#include "ui/fonts.hpp"
#include "ui/widgets.hpp"

namespace ui {

struct Settings {
  std::vector<FontBlob> fonts;  // registered in this order
  Font default_font;            // family "" means the first registered face's family
  float default_text_size = 16;
  bool antialiasing = true;
  Color background = Color::kWhite;
  Color text_color = Color::kBlack;
};
// Registers the settings' fonts (and the fallback face) and makes their defaults current.
void apply_settings(const Settings& settings);

template <class M>
class Task {
 public:
  struct Focus { std::string id; };
  using Action = std::variant<M, Focus>;

  static Task none() { return {}; }
  // Nothing to do, and the update changed nothing the view shows: no rebuild for it (the view
  // is still rebuilt when another message of the same event or frame asks for it).
  static Task view_unchanged() {
    Task t;
    t.view_unchanged_ = true;
    return t;
  }
  static Task done(M m) { Task t; t.actions_.push_back(std::move(m)); return t; }
  static Task focus(std::string id) { Task t; t.actions_.push_back(Focus{std::move(id)}); return t; }
  static Task batch(std::vector<Task> tasks) {
    Task t;
    t.view_unchanged_ = !tasks.empty();
    for (auto& x : tasks) {
      for (auto& a : x.actions_) t.actions_.push_back(std::move(a));
      t.view_unchanged_ = t.view_unchanged_ && x.view_unchanged_;
    }
    return t;
  }
  template <class F>
  auto map(F f) && {
    using N = std::decay_t<std::invoke_result_t<F, M>>;
    Task<N> out;
    for (auto& a : actions_) {
      if (auto* m = std::get_if<M>(&a)) out.push(f(std::move(*m)));
      else out.push(std::get<Focus>(a).id, true);
    }
    if (view_unchanged_) out.mark_view_unchanged();
    return out;
  }
  std::vector<Action>& actions() { return actions_; }
  bool empty() const { return actions_.empty(); }
  void push(M m) { actions_.push_back(std::move(m)); }
  void push(std::string focus_id, bool) { actions_.push_back(Focus{std::move(focus_id)}); }
  bool leaves_view_unchanged() const { return view_unchanged_; }
  void mark_view_unchanged() { view_unchanged_ = true; }

 private:
  std::vector<Action> actions_;
  bool view_unchanged_ = false;
};
// The task that focuses the text input with the given widget id.
template <class M>
Task<M> focus(std::string id) { return Task<M>::focus(std::move(id)); }

template <class M>
class Subscription {
 public:
  using Filter = std::function<std::optional<M>(const Event&, EventStatus)>;
  struct Recipe {
    enum class Kind : uint8_t { Events, Refresh, Resized, Frame, Redraw } kind;
    Filter filter;
    std::function<std::optional<M>()> on_refresh;
    std::function<M(Size)> on_resize;
    std::function<std::optional<M>(bool)> on_frame;
    std::function<bool(bool)> redraw_when;
    Duration min_interval{};  // Redraw: the pace, see redraw_when
  };
  static Subscription none() { return {}; }
  // Every window, keyboard and pointer event, with whether a widget captured it.
  static Subscription events_with(Filter f) {
    Subscription s;
    s.recipes.push_back({Recipe::Kind::Events, std::move(f), {}, {}, {}, {}, {}});
    return s;
  }
  // Once per frame tick that found the window's refresh flag set; a function that returns nothing
  // sends nothing then (and nothing is rebuilt or drawn for that tick).
  static Subscription on_refresh(std::function<std::optional<M>()> f) {
    Subscription s;
    s.recipes.push_back({Recipe::Kind::Refresh, {}, std::move(f), {}, {}, {}, {}});
    return s;
  }
  // Once per frame tick, told whether the tick found the refresh flag set: for what is due at a
  // time rather than on the engine's signal. A function that returns nothing sends nothing.
  static Subscription on_frame(std::function<std::optional<M>(bool refresh)> f) {
    Subscription s;
    s.recipes.push_back({Recipe::Kind::Frame, {}, {}, {}, std::move(f), {}, {}});
    return s;
  }
  // Once per frame tick, told whether the tick found the refresh flag set: true draws the frame
  // again from the view as it is, without a message or a new view, for widgets that draw with
  // the time (an animation whose data did not change). With a `min_interval`, not asked (and
  // nothing drawn for it) at a tick that comes sooner after the last frame drawn, for whatever
  // reason, than the tick nearest to that interval would: the ticks' own spacing decides, so for
  // 45 ms a host's timer of 15 ms draws every third tick, one of 20 ms every second, one of 33 ms
  // every tick. It sets the pace of an animation and delays no other frame.
  static Subscription redraw_when(std::function<bool(bool refresh)> f, Duration min_interval = {}) {
    Subscription s;
    s.recipes.push_back({Recipe::Kind::Redraw, {}, {}, {}, {}, std::move(f), min_interval});
    return s;
  }
  // Once per resize of the window, with the new logical size.
  static Subscription on_resize(std::function<M(Size)> f) {
    Subscription s;
    s.recipes.push_back({Recipe::Kind::Resized, {}, {}, std::move(f), {}, {}, {}});
    return s;
  }
  static Subscription batch(std::vector<Subscription> subs) {
    Subscription s;
    for (auto& x : subs)
      for (auto& r : x.recipes) s.recipes.push_back(std::move(r));
    return s;
  }
  template <class F>
  auto map(F f) && {
    using N = std::decay_t<std::invoke_result_t<F, M>>;
    auto shared = std::make_shared<F>(std::move(f));
    Subscription<N> out;
    for (auto& r : recipes) {
      typename Subscription<N>::Recipe n{static_cast<typename Subscription<N>::Recipe::Kind>(r.kind), {}, {}, {}, {}, {},
                                         r.min_interval};
      if (r.filter)
        n.filter = [g = std::move(r.filter), shared](const Event& e, EventStatus s) -> std::optional<N> {
          auto m = g(e, s);
          if (!m) return std::nullopt;
          return (*shared)(std::move(*m));
        };
      if (r.on_refresh)
        n.on_refresh = [g = std::move(r.on_refresh), shared]() -> std::optional<N> {
          auto m = g();
          if (!m) return std::nullopt;
          return (*shared)(std::move(*m));
        };
      if (r.on_resize) n.on_resize = [g = std::move(r.on_resize), shared](Size sz) { return (*shared)(g(sz)); };
      if (r.on_frame)
        n.on_frame = [g = std::move(r.on_frame), shared](bool refresh) -> std::optional<N> {
          auto m = g(refresh);
          if (!m) return std::nullopt;
          return (*shared)(std::move(*m));
        };
      n.redraw_when = std::move(r.redraw_when);
      out.recipes.push_back(std::move(n));
    }
    return out;
  }
  std::vector<Recipe> recipes;
};

// What a window shell drives; one per window.
class RuntimeBase {
 public:
  virtual ~RuntimeBase() = default;
  virtual void resize(Size logical) = 0;
  virtual Size logical_size() const = 0;
  // Handles one input event; true when the program used it: a widget captured it or it gave a
  // message. What the program does with a pointer motion is shown at the next frame: the view is
  // rebuilt once for a run of motions, just before whatever looks at it next (any other event,
  // the frame tick, drawing, a query). Every other event meets a view that is up to date, so a
  // press and its release read at once each see the view as it stands then.
  virtual bool handle(const Event& event) = 0;
  // A frame tick: emits the refresh signal when refresh is set, the frame signal always, marks
  // the frame for drawing when a redraw recipe asks, and brings the view up to date.
  virtual void tick(bool refresh) = 0;
  // Whether the next frame must be drawn: a widget asked for it, the view or layout changed (or
  // is still to be rebuilt after pointer motion), or a redraw recipe asked for the same view again.
  virtual bool needs_redraw() const = 0;
  // Whether the next frame is the same view drawn again at a later time: a redraw recipe asked for
  // it and nothing else changed since the last draw. Only what widgets draw with the time (inside
  // the areas they name with Renderer::moves_within) can look other than in the last frame.
  virtual bool same_view_again() const = 0;
  // Draws the whole frame, every pixel (the background first), within the renderer's clip.
  virtual void draw(Renderer& renderer) = 0;
  virtual MouseInteraction mouse_interaction() = 0;
  // A text input has the focus, or the program asks for the keys itself.
  virtual bool wants_keyboard() = 0;
  virtual const Settings& settings() const = 0;
  // How many times the view was built, for tests and diagnostics.
  virtual uint64_t view_count() const = 0;
  // The laid-out rectangles (logical window coordinates) of the elements named `name` with
  // test_id, in tree order; empty when none is in the view.
  virtual std::vector<Rect> all_bounds_of(const std::string& name) = 0;
  std::optional<Rect> bounds_of(const std::string& name) {
    auto all = all_bounds_of(name);
    if (all.empty()) return std::nullopt;
    return all.front();
  }
  // Every text element of the laid-out view with its rectangle, in tree order.
  virtual std::vector<ShownText> shown_texts() = 0;
  // Every label that a widget of the laid-out view draws itself, with its ink, in tree order.
  virtual std::vector<DrawnLabel> drawn_labels() = 0;
};

// Tracks the modifiers seen in pointer events: an embedded window rarely has keyboard focus, so
// pointer events are often the only source of Shift and Ctrl.
class ModifierTracker {
 public:
  // The event to deliver before the next one when the modifiers changed.
  std::optional<Event> update(Modifiers m) {
    if (m == current_) return std::nullopt;
    current_ = m;
    return keyboard::ModifiersChanged{m};
  }
  Modifiers current() const { return current_; }

 private:
  Modifiers current_;
};

namespace detail {
template <class A, class = void>
struct HasSubscription : std::false_type {};
template <class A>
struct HasSubscription<A, std::void_t<decltype(std::declval<A&>().subscription())>> : std::true_type {};
template <class A, class = void>
struct HasKeyboardWish : std::false_type {};
template <class A>
struct HasKeyboardWish<A, std::void_t<decltype(std::declval<const A&>().keyboard_wanted())>> : std::true_type {};
}  // namespace detail

template <class App>
class Runtime final : public RuntimeBase {
 public:
  using M = typename App::Message;

  template <class... Args>
  Runtime(Settings settings, Size logical, Args&&... args)
      : settings_(std::move(settings)), size_(logical) {
    apply_settings(settings_);
    app_.emplace(std::forward<Args>(args)...);
    rebuild();
  }
  ~Runtime() override {
    // States' destructors (which may show a hidden pointer) run before the program goes.
    tree_ = Tree{};
    root_ = Element<M>{};
  }

  App& app() { return *app_; }
  void resize(Size logical) override {
    if (logical == size_) return;
    size_ = logical;
    handle(window::Resized{logical});
  }
  Size logical_size() const override { return size_; }
  uint64_t view_count() const override { return views_; }
  const Settings& settings() const override { return settings_; }
  bool needs_redraw() const override { return redraw_ || stale_ || again_; }
  bool same_view_again() const override { return again_ && !redraw_ && !stale_; }

  bool handle(const Event& event) override {
    const auto* moved = event_as<mouse::CursorMoved>(event);
    if (moved) cursor_ = Cursor::available(moved->position);
    if (event_as<mouse::CursorLeft>(event)) cursor_ = Cursor::unavailable();
    // The view depends on the available size: a resize rebuilds it.
    if (auto* r = event_as<window::Resized>(event)) {
      size_ = r->size;
      rebuild();
    } else if (!moved) {
      bring_view_up_to_date();
    }
    const bool focus_in = event_as<window::Focused>(event) != nullptr;
    if (focus_in || event_as<window::Unfocused>(event)) {
      if (focus_in != keyboard_focus_) redraw_ = true;  // a focused input looks it only with the keys
      keyboard_focus_ = focus_in;
    }
    if (event_as<mouse::ButtonPressed>(event) && cursor_.position()) {
      UnfocusOutside op(*cursor_.position());
      root_->operate(tree_, Layout(layout_), op);
      if (op.changed()) redraw_ = true;
    }
    std::vector<M> messages;
    Shell<M> shell(messages);
    shell.set_keyboard_focus(keyboard_focus_);
    Rect viewport({0, 0}, size_);
    Cursor base_cursor = cursor_;
    auto overlay = root_->overlay(tree_, Layout(layout_));
    if (overlay) {
      LayoutNode on = overlay->layout(size_);
      Layout ol(on);
      if (cursor_.position() && overlay->is_over(ol, *cursor_.position())) base_cursor = Cursor::unavailable();
      overlay->on_event(event, ol, cursor_, shell);
    }
    if (!shell.is_event_captured() || reaches_every_widget(event))
      root_->on_event(tree_, event, Layout(layout_), base_cursor, shell, viewport);
    overlay.reset();
    EventStatus status = shell.is_event_captured() ? EventStatus::Captured : EventStatus::Ignored;
    for (auto& r : subscription_.recipes) {
      if (r.kind == Subscription<M>::Recipe::Kind::Events && r.filter) {
        if (auto m = r.filter(event, status)) messages.push_back(std::move(*m));
      } else if (r.kind == Subscription<M>::Recipe::Kind::Resized && r.on_resize && event_as<window::Resized>(event)) {
        messages.push_back(r.on_resize(size_));
      }
    }
    if (shell.layout_invalidated()) relayout();
    // Only what a widget asked for, a new layout or a new view (after messages) is drawn again:
    // input that changes nothing draws nothing.
    if (shell.redraw_requested()) redraw_ = true;
    const bool used = status == EventStatus::Captured || !messages.empty();
    process(std::move(messages), moved != nullptr);
    return used;
  }

  void tick(bool refresh) override {
    const Instant now = clock::now();
    const Duration spacing = ticked_at_ ? now - *ticked_at_ : Duration{};
    ticked_at_ = now;
    // The tick nearest to the interval after the last frame: half a tick's spacing early counts.
    const auto paced = [&](Duration interval) {
      return !drawn_at_ || now - *drawn_at_ + std::clamp(spacing, Duration{}, interval) / 2 >= interval;
    };
    std::vector<M> messages;
    for (auto& r : subscription_.recipes) {
      if (r.kind == Subscription<M>::Recipe::Kind::Refresh && refresh && r.on_refresh) {
        if (auto m = r.on_refresh()) messages.push_back(std::move(*m));
      } else if (r.kind == Subscription<M>::Recipe::Kind::Frame && r.on_frame) {
        if (auto m = r.on_frame(refresh)) messages.push_back(std::move(*m));
      } else if (r.kind == Subscription<M>::Recipe::Kind::Redraw && r.redraw_when &&
                 paced(r.min_interval) && r.redraw_when(refresh)) {
        again_ = true;
      }
    }
    process(std::move(messages), false);
    bring_view_up_to_date();
  }

  void draw(Renderer& renderer) override {
    bring_view_up_to_date();
    Rect viewport({0, 0}, size_);
    DrawStyle style{settings_.text_color, keyboard_focus_};
    renderer.set_antialiasing(settings_.antialiasing);
    renderer.fill_background(viewport, settings_.background);
    auto overlay = root_->overlay(tree_, Layout(layout_));
    Cursor base_cursor = cursor_;
    std::optional<LayoutNode> on;
    if (overlay) {
      on = overlay->layout(size_);
      if (cursor_.position() && overlay->is_over(Layout(*on), *cursor_.position())) base_cursor = Cursor::unavailable();
    }
    root_->draw(tree_, renderer, style, Layout(layout_), base_cursor, viewport);
    if (overlay) overlay->draw(renderer, style, Layout(*on), cursor_);
    redraw_ = false;
    again_ = false;
    drawn_at_ = clock::now();
  }

  MouseInteraction mouse_interaction() override {
    bring_view_up_to_date();
    Rect viewport({0, 0}, size_);
    auto overlay = root_->overlay(tree_, Layout(layout_));
    Cursor base_cursor = cursor_;
    if (overlay) {
      LayoutNode on = overlay->layout(size_);
      if (cursor_.position() && overlay->is_over(Layout(on), *cursor_.position())) {
        auto m = overlay->mouse_interaction(Layout(on), cursor_);
        return m;
      }
    }
    return root_->mouse_interaction(tree_, Layout(layout_), base_cursor, viewport);
  }

  std::vector<Rect> all_bounds_of(const std::string& name) override {
    bring_view_up_to_date();
    NamedBounds op(name);
    root_->operate(tree_, Layout(layout_), op);
    return op.found();
  }
  std::vector<ShownText> shown_texts() override {
    bring_view_up_to_date();
    ShownTexts op;
    root_->operate(tree_, Layout(layout_), op);
    return op.found();
  }
  std::vector<DrawnLabel> drawn_labels() override {
    bring_view_up_to_date();
    DrawnLabels op;
    root_->operate(tree_, Layout(layout_), op);
    return op.found();
  }

  bool wants_keyboard() override {
    if constexpr (detail::HasKeyboardWish<App>::value)
      if (app_->keyboard_wanted()) return true;
    bring_view_up_to_date();
    FocusQuery q;
    root_->operate(tree_, Layout(layout_), q);
    return q.any();
  }

 private:
  // Runs update for each message in order. The view is rebuilt after them, or, when `later`
  // (messages of a pointer motion), only marked as behind the program's state; not at all when
  // every update said it changed nothing shown.
  void process(std::vector<M> messages, bool later) {
    if (messages.empty()) return;
    std::vector<std::string> focus_ids;
    bool shown = false;  // some update changed what the view shows
    for (size_t i = 0; i < messages.size(); ++i) {  // tasks may append messages
      if constexpr (std::is_void_v<decltype(app_->update(std::move(messages[i])))>) {
        app_->update(std::move(messages[i]));
        shown = true;
      } else {
        auto task = app_->update(std::move(messages[i]));
        shown = shown || !task.leaves_view_unchanged();
        for (auto& a : task.actions()) {
          if (auto* m = std::get_if<M>(&a)) messages.push_back(std::move(*m));
          else focus_ids.push_back(std::get<typename Task<M>::Focus>(a).id);
        }
      }
    }
    if ((later || !shown) && focus_ids.empty()) {
      stale_ = stale_ || shown;
      // Filters follow the program's state at once: the next event may depend on them.
      if constexpr (detail::HasSubscription<App>::value) subscription_ = app_->subscription();
      return;
    }
    rebuild();
    // Focus after the rebuild, so an input that appears with this update can take it.
    for (auto& id : focus_ids) {
      FocusOperation op(id);
      root_->operate(tree_, Layout(layout_), op);
    }
  }
  void bring_view_up_to_date() {
    if (stale_) rebuild();
  }
  void rebuild() {
    stale_ = false;
    Element<M> next = app_->view(size_);
    ++views_;
    if (!root_) tree_ = Tree::of(next.widget());
    else tree_.diff(next.widget());
    root_ = std::move(next);
    if constexpr (detail::HasSubscription<App>::value) subscription_ = app_->subscription();
    relayout();
  }
  void relayout() {
    layout_ = root_->layout(tree_, Limits({0, 0}, size_));
    redraw_ = true;
  }

  Settings settings_;
  Size size_;
  std::optional<App> app_;
  // Whether the window holds the keyboard focus, as its last Focused or Unfocused event told; a
  // window that never tells (offscreen) has it.
  bool keyboard_focus_ = true;
  Element<M> root_;
  Tree tree_;
  LayoutNode layout_;
  Subscription<M> subscription_;
  Cursor cursor_;
  bool redraw_ = true;  // something other than the time changed what the frame shows
  bool stale_ = false;  // updates ran since the view was built
  bool again_ = false;  // a redraw recipe asked for the same view drawn again
  std::optional<Instant> drawn_at_;  // when the last frame was drawn
  std::optional<Instant> ticked_at_;  // when the last frame tick came
  uint64_t views_ = 0;
};

}  // namespace ui
