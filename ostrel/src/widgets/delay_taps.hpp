#pragma once
// The Delay effect's display. The upper area draws the echo train the delay time and feedback
// make, on a time axis (the dry tap at 0 s in grey, each echo a bar and a dot whose height is its
// level on a 48 dB scale, tinted towards blue the narrower the loop band is); the strip below
// ("Feedback loop filter") draws the loop filter's response after one and after three passes on
// the logarithmic 20 Hz..20 kHz axis.
//
// Handles, in this order: the echo point (x = time, y = feedback), only while the delay runs on
// free time, then the low-cut and high-cut points, each on the one-pass curve at its frequency.
// Dragging the echo point sets time and feedback, a loop point its frequency; a double click
// resets the handle's parameters.
//
// The handle taken at a press is remembered by what it is, with the parameters it moves. When
// the delay is synced or freed while a drag is open, the echo point comes or goes and the loop
// points change their numbers: the drag then ends at once with End for the parameters it began,
// so no gesture stays open and none goes to another parameter. A display that leaves the view
// during a drag sends its Ends to `end_when_gone`.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "dravik/src/params/param_change.hpp"
#include "host/param.hpp"
#include "ostrel/src/gestures.hpp"
#include "ostrel/src/widgets/display_common.hpp"
#include "ostrel/src/widgets/point_handles.hpp"
#include "ui/geometry.hpp"
#include "ui/layout.hpp"
#include "ui/widget.hpp"

namespace ostrel {

enum class DelayHandle : uint8_t { Echo, LowCut, HighCut };

// What the display draws, in plain values.
struct DelayTapsValues {
  std::optional<float> time_max;  // the time parameter's largest value; none while synced
  std::optional<std::pair<float, float>> cuts;  // low cut and high cut, Hz; none without the loop strip
  float time = 0.5f;      // s: the free time, or the synced one while synced
  float feedback = 0.0f;  // linear gain
};

// The areas of the display: the echo area above, the loop strip below.
struct DelayTapsLayout {
  ui::Rect inner;        // the well less 8 px on each side
  float echo_height = 0.0f;
  float echo_bottom = 0.0f;
  std::optional<ui::Rect> strip;  // with the loop handles
  float span = 0.0f;     // seconds across the inner width
  float time = 0.001f;   // the drawn time, at least 1 ms
};

DelayTapsLayout delay_taps_layout(const DelayTapsValues& values, const ui::Rect& bounds);

// The handle at index i: the echo point comes first while there is one.
DelayHandle delay_handle_at(size_t i, bool has_echo, bool has_loop);

// The handles' kinds and centres, in handle order.
std::vector<DelayHandle> delay_handles(const DelayTapsValues& values);
std::vector<ui::Point> delay_handle_points(const DelayTapsLayout& layout, const DelayTapsValues& values);

// What a drag of the echo point to p sets, before the parameters' ranges limit it: the time in
// seconds from p's x and the feedback gain from its y (0 dB at the top of the echo height, −48 dB
// at the baseline). A loop point: the frequency in Hz from p's x.
float delay_drag_time(const DelayTapsLayout& layout, float time_max, ui::Point p);
float delay_drag_feedback(const DelayTapsLayout& layout, ui::Point p);
float delay_drag_frequency(const DelayTapsLayout& layout, ui::Point p);

struct DelayTap {
  float x = 0.0f;
  float top = 0.0f;     // the bar's top and the dot's centre
  float height = 0.0f;  // the bar's height, down to the baseline
  float level = 0.0f;   // 0..1 on the 48 dB scale
  ui::Color colour;
};

// The display's content, from which it draws.
struct DelayTapsScene {
  DelayTapsLayout layout;
  std::vector<std::pair<float, bool>> time_lines;  // x, and whether it marks a whole second
  float tint = 0.0f;  // how far the echoes lean towards blue per tap
  std::vector<DelayTap> taps;
  std::vector<ui::Point> train;  // the echoes' tops (taps 1 and later)
  std::array<float, 3> frequency_lines{};  // x of 100 Hz, 1 kHz and 10 kHz in the strip
  std::vector<ui::Point> one_pass, three_passes;
  std::vector<DelayHandle> handle_kinds;
  std::vector<ui::Point> handles;
  std::vector<DisplayLabel> labels;
};

DelayTapsScene delay_taps_scene(const DelayTapsValues& values, const ui::Rect& bounds, ui::Color colour);

// Kept while the display stays in the view: the handles' drag and hover, and what the press took.
struct DelayTapsState {
  DelayTapsState() = default;
  DelayTapsState(const DelayTapsState&) = delete;
  DelayTapsState& operator=(const DelayTapsState&) = delete;
  // Gone during a drag (page rebuilt, window closed): the Ends go to `end_when_gone`.
  ~DelayTapsState();

  HandleDragState drag;
  DelayHandle grabbed = DelayHandle::Echo;  // meaningful while dragging
  bool echo_at_press = false;               // whether the echo point was there at the press
  std::array<host::FloatParam*, 2> grabbed_params{};  // what the press began, in order
  size_t grabbed_count = 0;
  GoneSink end_when_gone;  // taken from the widget at the press
};

class DelayTaps final : public ui::Widget<dravik::ParamMessage> {
 public:
  // `time` is absent while the delay is synced; `low_cut` absent draws no loop strip (the
  // feedback and high cut are then unused). `time_value` is the time to draw (the synced time
  // while synced), `feedback_value` the feedback to draw.
  DelayTaps(host::FloatParam* time, host::FloatParam& feedback, host::FloatParam* low_cut,
            host::FloatParam& high_cut, ui::Color colour, float time_value, float feedback_value);
  DelayTaps&& width(ui::Length w) { width_ = w; return std::move(*this); }
  DelayTaps&& height(ui::Length h) { height_ = h; return std::move(*this); }
  // Where the Ends of a drag go when the display leaves the view in its middle.
  DelayTaps&& end_when_gone(GoneSink sink) { end_when_gone_ = std::move(sink); return std::move(*this); }

  // The plain values drawn, from the parameters and the given time and feedback.
  DelayTapsValues values() const;

  ui::Lengths size() const override { return {width_, height_}; }
  ui::LayoutNode layout(ui::Tree& tree, const ui::Limits& limits) override;
  void draw(const ui::Tree& tree, ui::Renderer& renderer, const ui::DrawStyle& style, ui::Layout layout,
            ui::Cursor cursor, const ui::Rect& viewport) const override;
  ui::Tag tag() const override { return ui::Tag::of<DelayTapsState>(); }
  std::unique_ptr<ui::StateBase> state() const override { return ui::make_state<DelayTapsState>(); }
  void on_event(ui::Tree& tree, const ui::Event& event, ui::Layout layout, ui::Cursor cursor,
                ui::Shell<dravik::ParamMessage>& shell, const ui::Rect& viewport) override;
  ui::MouseInteraction mouse_interaction(const ui::Tree& tree, ui::Layout layout, ui::Cursor cursor,
                                         const ui::Rect& viewport) const override;

 private:
  // The parameters a handle moves, in gesture order (the echo point: time, then feedback).
  std::vector<host::FloatParam*> params_of(DelayHandle handle) const;

  host::FloatParam* time_;
  host::FloatParam* feedback_;
  host::FloatParam* low_cut_;
  host::FloatParam* high_cut_;
  ui::Color colour_;
  float time_value_;
  float feedback_value_;
  GoneSink end_when_gone_;
  ui::Length width_ = ui::Length::fill();
  ui::Length height_ = ui::Length::fill();
};

}  // namespace ostrel
