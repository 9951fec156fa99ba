#pragma once
// The envelope editor: one envelope (attack, decay, sustain, release) drawn as a filled shape in a
// display well, with three handles to drag: attack (sideways), decay/sustain (sideways for the
// decay, up and down for the sustain) and release (sideways). A double click or a Ctrl-press on a
// handle resets its parameters. It never writes a parameter: it publishes ParamMessages.
//
//   col.push(ostrel::AdsrEditor(params.env1).height(ui::Length::fixed(44)).colour(ACCENT)
//                .end_when_gone(sink));
//
// Geometry: the shape lies 12 px in from every side. Attack, decay and release each take up to
// 0.26 of the inner width at their full value, the sustain plateau always 0.22, so the shape at
// full values spans the inner width exactly. Dragging a handle by 0.26 of the inner width moves a
// time through its whole range; by the inner height, the sustain.
//
// Handles coinciding on one point (attack 0, decay 0, sustain 1) are reached in turn: a press on
// the point takes the nearest one, unless that one was the last released and the next nearest is
// (almost) as near, which it then takes instead.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "dravik/src/params/env.hpp"
#include "dravik/src/params/param_change.hpp"
#include "host/param.hpp"
#include "ostrel/src/gestures.hpp"
#include "ostrel/src/palette.hpp"
#include "ui/click.hpp"
#include "ui/widget.hpp"

namespace ostrel {

// Handle indices; kAdsrNone for none.
inline constexpr uint8_t kAdsrAttack = 0, kAdsrDecaySustain = 1, kAdsrRelease = 2, kAdsrNone = 255;
// A handle is within reach up to 11 px (squared distance 121).
inline constexpr float kAdsrHitRadiusSquared = 121.0f;

// Where the envelope lies: 12 px in from every side of the bounds, never negative.
struct AdsrArea {
  float left = 0, top = 0, width = 0, height = 0;
  float bottom() const { return top + height; }
};
AdsrArea adsr_area(const ui::Rect& bounds);

// The five points of the shape for normalised values (each clamped to 0..1): start, attack peak,
// end of the decay at the sustain level, end of the sustain plateau, end of the release.
std::array<ui::Point, 5> adsr_points(const AdsrArea& area, float attack, float decay, float sustain, float release);
// The handles' points, in handle order: the attack peak, the end of the decay, the end of the release.
std::array<ui::Point, 3> adsr_handle_points(const std::array<ui::Point, 5>& shape);

// The handle a press at p takes (kAdsrNone when none is within reach or p is absent): the nearest,
// ties to the lower index; but when that is `last_released` and the handle at the second-smallest
// distance is less than 4 squared pixels farther, that one.
uint8_t adsr_handle_at(std::optional<ui::Point> p, std::span<const ui::Point, 3> handles, uint8_t last_released);

// Kept by the toolkit while the editor stays at the same place in the view.
struct AdsrEditorState {
  AdsrEditorState() = default;
  AdsrEditorState(const AdsrEditorState&) = delete;
  AdsrEditorState& operator=(const AdsrEditorState&) = delete;
  // Gone during a drag: the Ends go to `end_when_gone`, since nothing can be published then.
  ~AdsrEditorState();

  std::optional<ui::Click> last_click;
  ui::Point press{};
  std::array<float, 4> start{};  // unmodulated normalised values at the press
  ui::Modifiers modifiers;
  uint8_t dragged = kAdsrNone;
  uint8_t last_released = kAdsrNone;
  uint8_t hovered = kAdsrNone;
  // The parameters of the open drag, taken at the press, so that it ends where it began.
  std::array<host::FloatParam*, 4> params{};
  GoneSink end_when_gone;
};

class AdsrEditor final : public ui::Widget<dravik::ParamMessage> {
 public:
  explicit AdsrEditor(dravik::EnvParams& env);

  AdsrEditor&& width(ui::Length w) { width_ = w; return std::move(*this); }
  AdsrEditor&& height(ui::Length h) { height_ = h; return std::move(*this); }
  // The line, the area (at alpha 0.12) and the handles.
  AdsrEditor&& colour(ui::Color c) { colour_ = c; return std::move(*this); }
  // Receives the Ends of a drag open when the editor goes away.
  AdsrEditor&& end_when_gone(GoneSink sink) { end_when_gone_ = std::move(sink); return std::move(*this); }

  // The shape of the parameters' current values (host modulation included) in the bounds.
  std::array<ui::Point, 5> shape(const ui::Rect& bounds) const;
  // The handle under p for this state.
  uint8_t handle_at(std::optional<ui::Point> p, const ui::Rect& bounds, const AdsrEditorState& st) const;
  // End for each parameter of handle h, in order: attack; decay then sustain; release.
  static void end_gestures(const AdsrEditorState& st, uint8_t h, ParamMessages& out);

  ui::Lengths size() const override { return {width_, height_}; }
  ui::LayoutNode layout(ui::Tree& tree, const ui::Limits& limits) override;
  void draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle& style, ui::Layout layout,
            ui::Cursor cursor, const ui::Rect& viewport) const override;
  ui::Tag tag() const override { return ui::Tag::of<AdsrEditorState>(); }
  std::unique_ptr<ui::StateBase> state() const override { return ui::make_state<AdsrEditorState>(); }
  void on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                ui::Shell<dravik::ParamMessage>& shell, const ui::Rect& viewport) override;
  ui::MouseInteraction mouse_interaction(const ui::Tree& tree, ui::Layout layout, ui::Cursor cursor,
                                         const ui::Rect& viewport) const override;

 private:
  void on_press(AdsrEditorState& st, const ui::Rect& bounds, ui::Point p, ui::ShellBase& shell,
                ParamMessages& out) const;
  void on_drag(AdsrEditorState& st, const ui::Rect& bounds, ui::Point p, ParamMessages& out) const;
  void on_release(AdsrEditorState& st, ui::ShellBase& shell, ParamMessages& out) const;

  std::array<host::FloatParam*, 4> params_;  // attack, decay, sustain, release
  ui::Length width_ = ui::Length::fill();
  ui::Length height_ = ui::Length::fixed(44);
  ui::Color colour_ = ACCENT;
  GoneSink end_when_gone_;
};

}  // namespace ostrel
