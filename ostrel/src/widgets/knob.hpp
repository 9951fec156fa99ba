#pragma once
// The rotary knob: one parameter (float, integer or tempo-sync division), dragged vertically,
// reset by a double click or a Ctrl-press, moved by the wheel; it also carries the modulation
// interface: a ring showing where modulation takes the value (a press on it drags a route's
// amount) and an arm mode in which a click or a drag creates, removes or adjusts a route through
// change lists the view prepared. It never writes a parameter: it publishes ParamMessages.
//
// Building one (the parameter set outlives every view):
//   row.push(ostrel::Knob(params.cutoff).diameter(36).label("Cutoff"));
// Views whose messages are not ParamMessage map it:
//   ui::Element<dravik::ParamMessage>(ostrel::Knob(fx.mix).diameter(24)).map(wrap)
//
// The face (track, value arc, cap, pointer) is rasterised into a per-knob cache and redrawn only
// when what it shows changes (FaceKey); the ring, dots, circles and texts are drawn every frame.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "dravik/src/params/param_change.hpp"
#include "host/param.hpp"
#include "ostrel/src/gestures.hpp"
#include "ostrel/src/palette.hpp"
#include "ostrel/src/pointer_lock.hpp"
#include "ui/click.hpp"
#include "ui/widget.hpp"

namespace ostrel {

// The modulation ring: the colours of the sources routed to the control (one entry: the ring takes
// it; otherwise grey) and the normalised ends of the range modulation reaches, in either order.
struct ModRing {
  std::vector<ui::Color> colours;
  float span_lo = 0.0f;
  float span_hi = 0.0f;
};

// What a click or a drag does while a modulation source is armed for the control: each list is
// published entry by entry as SetOnce; a drag then moves `amount` (the route's amount).
struct ArmAction {
  std::vector<dravik::ParamChange> on_drag;
  std::vector<dravik::ParamChange> on_click;
  host::FloatParam* amount = nullptr;  // never null in a knob that is built
};

// What the cached face was drawn for.
struct FaceKey {
  ui::Color accent;
  float value = 0.0f;  // with host modulation, clamped to 0..1
  bool lit = false;
  bool dragging = false;
  bool disabled = false;
  bool bipolar = false;
  friend bool operator==(const FaceKey&, const FaceKey&) = default;
};

// A route-amount drag through the ring or out of an arm press. The target is kept here, so the
// release ends the gesture on the parameter it began on whatever the view rebuilt meanwhile.
struct RingDrag {
  DragLock lock;
  float value = 0.0f;
  host::ParamHandle target;
};

// The knob's interaction state, kept by the toolkit while the knob stays at the same place.
// Destroying it shows the pointer once for every lock still hiding it (DragLock's destructor) and
// sends the End of an open value or ring drag to `end_when_gone`, since nothing can be published
// then.
struct KnobState {
  KnobState() = default;
  KnobState(const KnobState&) = delete;
  KnobState& operator=(const KnobState&) = delete;
  ~KnobState();

  std::optional<ui::Click> last_click;
  DragLock drag;             // the value drag; not idle = open
  host::ParamHandle drag_param;  // the parameter of the open value drag
  float drag_value = 0.0f;   // unsnapped normalised value of the value drag
  DragLock arm_press;        // an arm-mode press that has not become a drag yet
  float arm_travel = 0.0f;   // its pointer travel, pixels
  // Drawing refreshes the cache through a const tree.
  mutable ui::Cache face_cache;
  mutable std::optional<FaceKey> face_key;  // none until the first draw
  std::optional<RingDrag> ring_drag;
  ui::Modifiers modifiers;   // as last reported to the knob; Shift and Ctrl are read only here
  float wheel_acc = 0.0f;    // wheel movement not yet turned into a change
  bool ring_hovered = false;
  bool hovered = false;
  GoneSink end_when_gone;    // taken from the knob at each press
};

class Knob final : public ui::Widget<dravik::ParamMessage> {
 public:
  enum class Kind : uint8_t { Float, Integer, Sync };

  explicit Knob(host::FloatParam& param);
  // An enumerated parameter reached as IntParam is a sync knob, as through the EnumParam form.
  explicit Knob(host::IntParam& param);
  // The tempo-sync division (0 "Hz", 1..12 the divisions).
  explicit Knob(host::EnumParam& param);

  // Options; each returns the knob as an rvalue, so they chain on a temporary.
  Knob&& label_font(ui::Font f) { label_font_ = std::move(f); return std::move(*this); }
  Knob&& ring(std::optional<ModRing> r) { ring_ = std::move(r); return std::move(*this); }
  // Present: arm mode (a modulation source is armed for this control).
  Knob&& arm(std::optional<ArmAction> a) { arm_ = std::move(a); return std::move(*this); }
  // The live modulated value, a dot on the ring.
  Knob&& live_value(std::optional<float> v) { live_value_ = v; return std::move(*this); }
  Knob&& accent(ui::Color c) { accent_ = c; return std::move(*this); }
  // Static text under the value.
  Knob&& label(std::optional<std::string_view> text) { label_ = text; return std::move(*this); }
  // The route amount a press on the ring drags (null: the ring cannot be pressed).
  Knob&& ring_param(host::FloatParam* p) { ring_param_ = p; return std::move(*this); }
  // The dashed circle in the colour of the source in hand.
  Knob&& arm_colour(std::optional<ui::Color> c) { arm_colour_ = c; return std::move(*this); }
  Knob&& diameter(float d) { diameter_ = d; return std::move(*this); }
  Knob&& text_size(float s) { text_size_ = s; return std::move(*this); }
  // Without a label: reserve the value row and draw the value.
  Knob&& show_value(bool on) { show_value_ = on; return std::move(*this); }
  // The value arc grows from the middle of the range.
  Knob&& bipolar(bool on) { bipolar_ = on; return std::move(*this); }
  // Ignores input, ends open drags, draws dimmed.
  Knob&& disabled(bool on) { disabled_ = on; return std::move(*this); }
  // The routing interface lights this control: solid accent circle.
  Knob&& highlighted(bool on) { highlighted_ = on; return std::move(*this); }
  // Receives the End of an open value or ring drag when the knob goes away during it.
  Knob&& end_when_gone(GoneSink sink) { end_when_gone_ = std::move(sink); return std::move(*this); }

  Kind kind() const { return kind_; }
  host::ParamHandle param() const { return param_; }

  // d + 12 wide; d + 33 high with a label, d + 18 with only the value row, else d.
  ui::Size measured_size() const;
  // The face centre for bounds whose top-left corner is given.
  ui::Point face_centre(const ui::Rect& bounds) const;
  // Whether a press at the pointer would land on the ring.
  bool ring_hit(const ui::Rect& bounds, ui::Cursor pointer) const;

  // Widget operations.
  ui::Lengths size() const override;
  ui::LayoutNode layout(ui::Tree& tree, const ui::Limits& limits) override;
  void draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle& style, ui::Layout layout,
            ui::Cursor cursor, const ui::Rect& viewport) const override;
  ui::Tag tag() const override { return ui::Tag::of<KnobState>(); }
  std::unique_ptr<ui::StateBase> state() const override { return ui::make_state<KnobState>(); }
  void on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                ui::Shell<dravik::ParamMessage>& shell, const ui::Rect& viewport) override;
  ui::MouseInteraction mouse_interaction(const ui::Tree& tree, ui::Layout layout, ui::Cursor cursor,
                                         const ui::Rect& viewport) const override;
  // Reports the label (drawn_label), where draw puts it.
  void operate(ui::Tree& tree, ui::Layout layout, ui::Operation& op) override;

  // Draws the face into a frame of the toolkit, centred on (cx, cy), with track radius r and cap
  // radius c.
  static void draw_face(ui::Frame& frame, const FaceKey& key, float cx, float cy, float r, float c);

 private:
  Knob(host::ParamHandle param, Kind kind);

  bool on_ring(const ui::Rect& bounds, std::optional<ui::Point> p) const;
  float unmodulated_normalized() const;
  // The normalised wheel step of one line.
  float line_step() const;
  // Whether the normalised target changes the parameter's (snapped) unmodulated plain value.
  bool changes_value(float target) const;
  void publish_set(std::vector<dravik::ParamMessage>& out, float normalized) const;
  void publish_reset(std::vector<dravik::ParamMessage>& out) const;

  // Ends every open interaction with End where a gesture is open; captures nothing.
  void end_all(KnobState& st, std::vector<dravik::ParamMessage>& out) const;
  void on_press(KnobState& st, const ui::Rect& b, ui::Point p, bool mouse, ui::ShellBase& shell,
                std::vector<dravik::ParamMessage>& out) const;
  void body_press(KnobState& st, const ui::Rect& b, ui::Point p, bool mouse, ui::ShellBase& shell,
                  std::vector<dravik::ParamMessage>& out) const;
  // pointer: where hover is judged (none when unavailable); at: where the event happened.
  void on_move(KnobState& st, const ui::Rect& b, std::optional<ui::Point> pointer, ui::Point at,
               ui::ShellBase& shell, std::vector<dravik::ParamMessage>& out) const;
  void on_left_release(KnobState& st, const ui::Rect& b, ui::Cursor pointer, ui::ShellBase& shell,
                       std::vector<dravik::ParamMessage>& out) const;
  bool end_value_drag(KnobState& st, const ui::Rect& b, ui::Cursor pointer, ui::ShellBase& shell,
                      std::vector<dravik::ParamMessage>& out) const;
  void on_wheel(KnobState& st, const ui::Rect& b, ui::Cursor pointer, const ui::ScrollDelta& delta,
                ui::ShellBase& shell, std::vector<dravik::ParamMessage>& out) const;

  FaceKey face_key(const KnobState& st) const;
  // The run of the value and label rows (content left empty), centred on the face's axis.
  ui::TextRun row_run() const;
  // Where the value row's and the label row's texts are anchored.
  ui::Point value_anchor(const ui::Rect& bounds) const;
  ui::Point label_anchor(const ui::Rect& bounds) const;

  host::ParamHandle param_;
  Kind kind_;
  ui::Font label_font_ = ui::Font::with_family("Geist");
  std::optional<ModRing> ring_;
  std::optional<ArmAction> arm_;
  std::optional<float> live_value_;
  ui::Color accent_ = ACCENT;
  std::optional<std::string_view> label_;
  host::FloatParam* ring_param_ = nullptr;
  std::optional<ui::Color> arm_colour_;
  float diameter_ = 44.0f;
  float text_size_ = 11.0f;
  bool show_value_ = false;
  bool bipolar_ = false;
  bool disabled_ = false;
  bool highlighted_ = false;
  GoneSink end_when_gone_;
};

// A float knob's normalised value as the plain value it sets: unnormalised, then snapped to the
// step size when the parameter has one.
float float_param_plain_snapped(const host::FloatParam& param, float normalized);

}  // namespace ostrel
