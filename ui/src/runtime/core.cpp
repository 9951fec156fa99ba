/*
 * Keeps a persistent tree of widget state in step with widget objects that are described anew, and
 * supplies small shared runtime pieces: click counting, a replaceable clock, default styles and
 * font settings. State survives as long as the widget at the same position keeps the same tag, and
 * a changed tag rebuilds that branch from scratch. The clock source is held per thread, while the
 * font settings go into one shared font system.
 */
#include <cstdio>
#include <cstdlib>

#include "ui/application.hpp"
#include "ui/click.hpp"
#include "ui/clock.hpp"
#include "ui/widget.hpp"
#include "ui/widgets.hpp"

namespace ui {

// Does not return: abort ends the process without unwinding, so no destructors run after the
// message.
void state_type_mismatch() {
  std::fputs("ui: a widget received the state of another widget type\n", stderr);
  std::abort();
}

// Builds a whole subtree in one call, because the default WidgetCore::children calls back into
// this function for each child.
Tree Tree::of(const WidgetCore& widget) {
  Tree t;
  t.tag = widget.tag();
  t.state = widget.state();
  t.children = widget.children();
  return t;
}

// An equal tag means the stored state fits this widget, so the widget itself reconciles it.
// Otherwise the node is replaced, which drops its state and that of all its descendants.
void Tree::diff(const WidgetCore& widget) {
  if (tag == widget.tag())
    widget.diff(*this);
  else
    *this = Tree::of(widget);
}

// Pairs children by position, not identity. With stored children A, B, C and new widgets A, C, the
// third node is dropped and C is diffed against B's node, so it takes over B's state if their tags
// match.
void Tree::diff_children(const std::vector<const WidgetCore*>& widgets) {
  // Trimming comes first so that widgets[i] stays in range in the next loop.
  if (children.size() > widgets.size()) children.resize(widgets.size());
  for (size_t i = 0; i < children.size(); ++i) children[i].diff(*widgets[i]);
  for (size_t i = children.size(); i < widgets.size(); ++i) children.push_back(Tree::of(*widgets[i]));
}

std::vector<Tree> WidgetCore::children() const {
  std::vector<Tree> out;
  for (auto* w : child_widgets()) out.push_back(Tree::of(*w));
  return out;
}

// Stops at the shortest of the three lists, so a tree or layout with fewer children than the
// widget is not read past its end. The cast is needed because child_widgets hands out const
// pointers while operate is non-const.
void WidgetCore::operate(Tree& tree, Layout layout, Operation& op) {
  auto kids = child_widgets();
  for (size_t i = 0; i < kids.size() && i < tree.children.size() && i < layout.child_count(); ++i)
    const_cast<WidgetCore*>(kids[i])->operate(tree.children[i], layout.child(i), op);
}

MouseInteraction WidgetCore::mouse_interaction(const Tree&, Layout, Cursor, const Rect&) const {
  return MouseInteraction::Inherit;
}

// --- Click counting ------------------------------------------------------------------------------

Click::Click(Point position, MouseButton button, Instant time, const std::optional<Click>& previous)
    : kind_(Kind::Single), position_(position), button_(button), time_(time) {
  // The comparison is with the immediately preceding click only, so a run can drift further than
  // kMaxDistance from where it began. A time earlier than the previous one starts a new single
  // click.
  if (previous && previous->button_ == button && time >= previous->time_ &&
      time - previous->time_ <= kMaxInterval && position.distance(previous->position_) < kMaxDistance) {
    switch (previous->kind_) {
      case Kind::Single: kind_ = Kind::Double; break;
      case Kind::Double: kind_ = Kind::Triple; break;
      // A fourth quick click counts as Double and a fifth as Triple, so long runs alternate
      // between the two and never fall back to Single.
      case Kind::Triple: kind_ = Kind::Double; break;
    }
  }
}

// --- Clock ----------------------------------------------------------------------------------------

namespace {
// A plain pointer: a thread_local with a destructor, once touched, keeps the library that holds it
// loaded until the thread ends, so a host could no longer unload the plug-in after its editor ran.
thread_local std::function<Instant()>* tl_clock_source = nullptr;
}
// The source belongs to the calling thread, so replacing it leaves the time seen by other threads
// alone.
Instant clock::now() { return tl_clock_source ? (*tl_clock_source)() : std::chrono::steady_clock::now(); }
// Hands back the replaced source so the caller can reinstall it later. An empty result means the
// steady clock was in use, and passing an empty function returns to it.
std::function<Instant()> clock::set_source(std::function<Instant()> source) {
  std::function<Instant()> previous;
  // Moved out before the delete below, which would otherwise destroy the function being returned.
  if (tl_clock_source != nullptr) previous = std::move(*tl_clock_source);
  delete tl_clock_source;
  tl_clock_source = source ? new std::function<Instant()>(std::move(source)) : nullptr;
  return previous;
}

// --- Default styles -------------------------------------------------------------------------------

ButtonStyle default_button_style(ButtonStatus status) {
  ButtonStyle s;
  s.border.radius = Radius(2);
  s.text_color = Color::kWhite;
  switch (status) {
    case ButtonStatus::Active: s.background = Color::rgb8(94, 124, 226); break;
    case ButtonStatus::Hovered: s.background = Color::rgb8(115, 143, 235); break;
    case ButtonStatus::Pressed: s.background = Color::rgb8(75, 104, 205); break;
    // Same blue as Active at half opacity, with the text faded to match.
    case ButtonStatus::Disabled:
      s.background = Color::rgb8(94, 124, 226, 0.5f);
      s.text_color = Color{1, 1, 1, 0.5f};
      break;
  }
  return s;
}

PickListStyle default_pick_list_style(PickListStatus status) {
  PickListStyle s;
  if (status != PickListStatus::Active) s.border.color = Color::rgb8(94, 124, 226);
  return s;
}

MenuStyle default_menu_style() { return MenuStyle{}; }

TextInputStyle default_text_input_style(TextInputStatus status) {
  TextInputStyle s;
  switch (status) {
    case TextInputStatus::Hovered: s.border.color = Color::rgb8(60, 60, 60); break;
    case TextInputStatus::Focused:
    // Focus outranks hover: a focused field keeps the blue border whether or not the pointer is
    // over it.
    case TextInputStatus::FocusedHovered: s.border.color = Color::rgb8(94, 124, 226); break;
    case TextInputStatus::Disabled: s.background = Color::rgb8(235, 235, 235); break;
    case TextInputStatus::Active: break;
  }
  return s;
}

// --- Settings -------------------------------------------------------------------------------------

void apply_settings(const Settings& settings) {
  auto& fs = FontSystem::instance();
  // Fonts are loaded before the default is chosen, so the default can refer to one supplied in the
  // same settings.
  for (auto& blob : settings.fonts) fs.load(blob);
  fs.set_default_font(settings.default_font);
  fs.set_default_size(settings.default_text_size);
}

}  // namespace ui
