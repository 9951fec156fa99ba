// A test program that shows every stock element and drawing primitive of the toolkit.
#pragma once
#include <cmath>
#include <string>
#include <variant>

#include "ui/application.hpp"

namespace gallery {

// Messages carry what a widget reports back to App::update(). Pressed and Submitted are empty
// because the type alone says what happened. Adding a message means extending the variant below
// and giving update() a branch for it, or it is silently ignored there.
struct Pressed {};
// Picked and Typed both hold a string but stay separate types, so std::get_if can tell a picker
// choice from text input.
struct Picked { std::string value; };
struct Typed { std::string value; };
struct Submitted {};
// One type serves both edges of a hover: on_enter sends true and on_exit sends false.
struct Hover { bool in; };
using Message = std::variant<Pressed, Picked, Typed, Submitted, Hover>;

constexpr float kPi = 3.14159265358979323846f;
// Being inline, each colour is one object shared by every source file that includes this header.
inline const ui::Color kInk = ui::Color::rgb8(233, 235, 238);
inline const ui::Color kDim = ui::Color::rgb8(154, 160, 168);
inline const ui::Color kAccent = ui::Color::rgb8(255, 138, 61);
inline const ui::Color kPanel = ui::Color::rgb8(27, 30, 34);
inline const ui::Color kLine = ui::Color::rgb8(36, 40, 45);

inline ui::Settings settings() {
  ui::Settings s;
  // The widgets below ask for fonts by family name and weight, and this list holds a face for each
  // pair they use: Geist in regular, medium and semibold, Geist Mono in regular and medium. A new
  // weight in the gallery needs its face added here too.
  s.fonts = {ui::fonts::geist_regular(), ui::fonts::geist_medium(), ui::fonts::geist_semibold(),
             ui::fonts::geist_mono_regular(), ui::fonts::geist_mono_medium()};
  s.default_font = ui::Font::with_family("Geist");
  s.default_text_size = 16;
  s.background = ui::Color::rgb8(18, 20, 23);
  s.text_color = kInk;
  return s;
}

inline ui::Font mono(ui::Weight w = ui::Weight::Normal) { return ui::Font::with_family("Geist Mono", w); }

// A custom widget drawing a cached frame: strokes with caps, joins, dashes, gradients, arcs.
class Dial final : public ui::WidgetCore {
 public:
  explicit Dial(float value) : value_(value) {}
  // The same 120 by 80 appears in layout(), and draw() places its shapes with constants chosen for
  // that box, so the three change together.
  ui::Lengths size() const override { return {ui::Length::fixed(120), ui::Length::fixed(80)}; }
  ui::LayoutNode layout(ui::Tree&, const ui::Limits& l) override {
    return ui::LayoutNode(l.resolve(ui::Length::fixed(120), ui::Length::fixed(80), {0, 0}));
  }
  // The tag, the state made by state() and the type read by state_as() in draw() must all name
  // ui::Cache, since draw() treats the stored state as that type.
  ui::Tag tag() const override { return ui::Tag::of<ui::Cache>(); }
  std::unique_ptr<ui::StateBase> state() const override { return ui::make_state<ui::Cache>(); }
  void draw(const ui::Tree& tree, ui::Renderer& r, const ui::DrawStyle&, ui::Layout layout, ui::Cursor,
            const ui::Rect&) const override {
    // The cache lives in the widget tree because view() builds a new Dial on each call, so a
    // member would lose its contents. The tree arrives const while drawing may have to refill the
    // cache, hence the cast.
    auto& cache = const_cast<ui::Tree&>(tree).state_as<ui::Cache>();
    ui::Rect b = layout.bounds();
    // Only shapes that don't depend on value_ belong in this callback, because its result can be
    // reused without running it again. Coordinates are local to the widget and the position is
    // applied when the geometry is drawn, so moving the dial doesn't change the recorded shapes.
    auto face = cache.draw(r, b.size(), [&](ui::Frame& f) {
      ui::Point c{40, 40};
      ui::LinearGradient g{{c.x, c.y - 30}, {c.x, c.y + 30}, {}};
      g.add_stop(0, ui::Color::rgb8(70, 76, 84)).add_stop(1, ui::Color::rgb8(30, 33, 37));
      f.fill(ui::Path::circle(c, 30), g);
      // The bevel runs diagonally from translucent white to translucent black. Its stroke is 2
      // wide at radius 29, covering 28 to 30, so it ends exactly at the rim of the face.
      ui::LinearGradient bevel{{c.x - 30, c.y - 30}, {c.x + 30, c.y + 30}, {}};
      bevel.add_stop(0, ui::Color{1, 1, 1, 0.5f}).add_stop(1, ui::Color{0, 0, 0, 0.6f});
      f.stroke(ui::Path::circle(c, 29), ui::Stroke().with_gradient(bevel).with_width(2));
      f.stroke(ui::Path::circle(c, 36), ui::Stroke(kDim, 1).with_dash({3, 2.5f}));
    });
    r.draw_geometry(face, b.position());
    // The value arc and pointer change every time, so they are drawn uncached.
    ui::Frame f(b.size());
    // Must match the centre used in the cached callback, or the arc and pointer drift off the
    // face.
    ui::Point c{40, 40};
    // The sweep starts at 0.75 pi (135 degrees) and spans 1.5 pi (270 degrees) for a full value.
    // With 0.42, a1 is 0.75 pi + 0.63 pi = 1.38 pi, about 248 degrees. The arc ends at a1 and the
    // pointer aims along it, so the two always agree.
    float a0 = 0.75f * kPi, a1 = a0 + value_ * 1.5f * kPi;
    // At radius 34 and width 3 the arc covers 32.5 to 35.5, which fits between the face at 30 and
    // the dashed ring that starts at 35.5.
    f.stroke(ui::PathBuilder().arc(c, 34, a0, a1).build(),
             ui::Stroke(kAccent, 3).with_cap(ui::LineCap::Round));
    f.stroke(ui::Path::line(c, {c.x + 24 * std::cos(a1), c.y + 24 * std::sin(a1)}),
             ui::Stroke(kInk, 2).with_cap(ui::LineCap::Round));
    // Joins: a miter zigzag and a round one, butt and square caps.
    auto zig = [](float x0) {
      // Each zigzag is 16 wide and left open, so its ends show caps and its peak shows the join.
      // Starting at 84 and 102 keeps both to the right of the dial, whose ring ends near x = 76.
      return ui::PathBuilder().move_to({x0, 70}).line_to({x0 + 8, 52}).line_to({x0 + 16, 70}).build();
    };
    f.stroke(zig(84), ui::Stroke(kInk, 3).with_join(ui::LineJoin::Miter));
    f.stroke(zig(102), ui::Stroke(kInk, 3).with_join(ui::LineJoin::Round).with_cap(ui::LineCap::Square));
    ui::FrameText t;
    // Fixed text that matches the 0.42f given by view(); it isn't computed from value_, so change
    // both together.
    t.content = "42%";
    t.position = {100, 20};
    t.color = kDim;
    t.size = 11;
    t.font = mono(ui::Weight::Medium);
    t.align_x = ui::HAlign::Center;
    t.align_y = ui::VAlign::Center;
    f.fill_text(t);
    // A closed shape whose upper edge is one cubic curve, filled with translucent accent to
    // exercise curves and alpha together.
    f.fill(ui::PathBuilder().move_to({86, 34}).bezier_curve_to({92, 24}, {108, 44}, {116, 34}).line_to({116, 42}).line_to({86, 42}).close().build(),
           ui::Fill(kAccent.with_alpha(0.6f)));
    // Drawn after the cached face so that the arc and pointer land on top of it.
    r.draw_frame(f, b.position());
  }

 private:
  // Fraction of the dial's sweep, from 0 to 1, used as given without clamping.
  float value_;
};

class App {
 public:
  using Message = gallery::Message;
  // The starting value is none of the picker's four options, so no entry equals it until the user
  // picks one.
  std::string picked = "110%";
  std::string typed;
  int presses = 0;
  int submits = 0;
  bool hovered = false;

  void update(Message m) {
    // A variant holds one alternative at a time, so at most one of these tests succeeds per
    // message and their order doesn't matter.
    if (std::holds_alternative<Pressed>(m)) ++presses;
    if (auto* p = std::get_if<Picked>(&m)) picked = p->value;
    if (auto* t = std::get_if<Typed>(&m)) typed = t->value;
    if (std::holds_alternative<Submitted>(m)) ++submits;
    if (auto* h = std::get_if<Hover>(&m)) hovered = h->in;
  }

  // Static, so it can be passed by name as a style callback without capturing an App.
  static ui::ContainerStyle card() {
    ui::ContainerStyle s;
    s.background = kPanel;
    s.border = {kLine, 1, ui::Radius(6)};
    return s;
  }

  ui::Element<Message> texts() const {
    using namespace ui;
    // The L, C and R samples sit in boxes 40 wide. The C and R texts fill that width, because
    // alignment has no visible effect on text that is only as wide as its glyphs.
    Column<Message> col;
    col.spacing(2)
        .push(text("Geist Regular 16"))
        .push(text("Geist Medium 14").size(14).font(Font::with_family("Geist", Weight::Medium)))
        .push(text("Geist SemiBold 13").size(13).font(Font::with_family("Geist", Weight::Semibold)).color(kAccent))
        .push(text("GEIST MONO 10.5").size(10.5f).font(mono(Weight::Medium)).color(kDim))
        .push(text("Mono 11: 0123456789").size(11).font(mono()))
        .push(text("× → — ‹ › ± · … ↑ ↓ ° −  ⠿ \xee\xa0\x80").size(13))
        .push(text("Wrapped words inside a fixed width of one hundred and forty").size(11).width(140).color(kDim))
        .push(Row<Message>()
                  .push(Container<Message>(text("L").size(11)).width(40).style(card))
                  .push(Container<Message>(text("C").size(11).width(Length::fill()).align_x(HAlign::Center)).width(40).style(card))
                  .push(Container<Message>(text("R").size(11).width(Length::fill()).align_x(HAlign::Right)).width(40).style(card))
                  .spacing(4));
    return col;
  }

  ui::Element<Message> quads() const {
    using namespace ui;
    auto boxed = [](ContainerStyle s) {
      // The style is captured by value because the callback outlives this function's locals; a
      // reference would dangle once quads() returns.
      return Container<Message>(Space(Length::fixed(44), Length::fixed(30))).style([s] { return s; });
    };
    ContainerStyle corners;
    corners.background = kAccent;
    // Four different radii show that corners are handled separately. The largest, 15, is half the
    // box height of 30.
    corners.border = {Color::kTransparent, 0, Radius(0, 8, 15, 3)};
    ContainerStyle bordered;
    bordered.background = kPanel;
    bordered.border = {kAccent, 2, Radius(5)};
    ContainerStyle shadowed;
    shadowed.background = Color::rgb8(60, 66, 74);
    shadowed.border.radius = Radius(4);
    shadowed.shadow = {Color{0, 0, 0, 0.9f}, {0, 3}, 8};
    ContainerStyle lr;
    // This gradient and the next differ by a quarter turn, pi / 2 against pi, so they run at right
    // angles.
    lr.background = AngleGradient(kPi / 2).add_stop(0, kAccent).add_stop(1, Color::rgb8(106, 157, 234));
    lr.border.radius = Radius(3);
    ContainerStyle tb;
    // The middle stop is the lightest, so the box brightens to its centre and darkens again, which
    // a two-stop gradient couldn't show.
    tb.background = AngleGradient(kPi).add_stop(0, Color::rgb8(70, 76, 84)).add_stop(0.5f, kInk).add_stop(1, Color::rgb8(30, 33, 37));
    tb.border = {Color::kBlack, 1, Radius(8)};
    return Row<Message>()
        .spacing(10)
        .push(boxed(corners))
        .push(boxed(bordered))
        .push(boxed(shadowed))
        .push(boxed(lr))
        .push(boxed(tb));
  }

  ui::Element<Message> controls() const {
    using namespace ui;
    auto pill = [](ButtonStatus st) {
      ButtonStyle s;
      // Statuses other than Hovered and Disabled share the last colour, so a pressed state has no
      // look of its own.
      s.background = st == ButtonStatus::Hovered ? Color::rgb8(60, 66, 74) : st == ButtonStatus::Disabled ? kLine : Color::rgb8(45, 50, 56);
      s.text_color = st == ButtonStatus::Disabled ? Color::rgb8(90, 96, 104) : kInk;
      s.border = {kLine, 1, Radius(4)};
      return s;
    };
    auto field = [](PickListStatus st) {
      PickListStyle s;
      s.background = kPanel;
      s.text_color = kInk;
      s.handle_color = kDim;
      // Every status except Active gets the accent border.
      s.border = {st == PickListStatus::Active ? kLine : kAccent, 1, Radius(4)};
      return s;
    };
    auto menu = [] {
      MenuStyle s;
      s.background = kPanel;
      s.text_color = kInk;
      s.selected_background = kAccent;
      s.selected_text_color = Color::kBlack;
      s.border = {kLine, 1, Radius(4)};
      s.shadow = {Color{0, 0, 0, 0.6f}, {0, 2}, 6};
      return s;
    };
    auto input = [](TextInputStatus st) {
      TextInputStyle s;
      s.background = kPanel;
      // Both focused statuses are tested so that the accent border stays when the pointer moves
      // over a focused field.
      s.border = {st == TextInputStatus::Focused || st == TextInputStatus::FocusedHovered ? kAccent : kLine, 1, Radius(4)};
      s.placeholder = Color::rgb8(90, 96, 104);
      s.value = kInk;
      s.selection = kAccent.with_alpha(0.4f);
      return s;
    };
    auto tip_style = [] {
      ContainerStyle s;
      s.background = Color::rgb8(45, 50, 56);
      s.text_color = kInk;
      s.border = {kLine, 1, Radius(3)};
      return s;
    };
    // Moved into the column at the end, so it must not be used after that. The second button sets
    // no on_press and so has no message to send.
    Row<Message> buttons;
    buttons.spacing(6)
        .push(Button<Message>(text("Press").size(11)).on_press(Pressed{}).style(pill))
        .push(Button<Message>(text("Disabled").size(11)).style(pill))
        .push(Tooltip<Message>(MouseArea<Message>(Container<Message>(text("Hover me").size(11)).padding(Padding(5, 8)).style(card))
                                   .on_enter(Hover{true}).on_exit(Hover{false}).interaction(MouseInteraction::Pointer),
                               Element<Message>(text("A tooltip above").size(11)), TooltipPosition::Top)
                  .gap(4).style(tip_style));
    // The choice makes a round trip: picking "125%" sends Picked, update() stores it in picked,
    // and the next view() passes it back here as the selection. The text input works likewise
    // through typed, which update() replaces rather than appends to.
    auto picker = PickList<Message, std::string>(
                      {"100%", "125%", "150%", "175%"}, picked, [](std::string s) { return Message(Picked{s}); },
                      [](const std::string& s) { return s; })
                      .text_size(11).width(Length::fixed(84)).style(field).menu_style(menu);
    return Column<Message>()
        .spacing(8)
        .push(std::move(buttons))
        .push(Row<Message>().spacing(6).align(Alignment::Center)
                  .push(std::move(picker))
                  .push(TextInput<Message>("Search presets", typed).id("search").on_input([](std::string s) { return Message(Typed{s}); })
                            .on_submit(Submitted{}).size(12).padding(Padding(5, 8)).width(Length::fixed(150)).style(input)));
  }

  ui::Element<Message> lengths() const {
    using namespace ui;
    // The style is captured by value, since s is gone by the time the callback runs.
    auto bar = [](Length w, Color c, const char* label) {
      ContainerStyle s;
      s.background = c;
      s.border.radius = Radius(2.5f);
      s.text_color = Color::kBlack;
      return Element<Message>(Container<Message>(text(label).size(10).font(mono())).width(w).padding(Padding(2, 4)).style([s] { return s; }));
    };
    // The fixed 260 gives the bars a known width to share. In the second row two gaps of 3 leave
    // 254, split 1:2:3 into about 42.3, 84.7 and 127. In the first row the fill bar takes what the
    // fixed and shrink bars leave.
    return Column<Message>()
        .spacing(3)
        .width(Length::fixed(260))
        .push(Row<Message>().spacing(3)
                  .push(bar(Length::fixed(50), kDim, "50"))
                  .push(bar(Length::fill(), kAccent, "fill"))
                  .push(bar(Length::shrink(), Color::rgb8(106, 157, 234), "shrink")))
        .push(Row<Message>().spacing(3)
                  .push(bar(Length::fill_portion(1), kAccent, "1"))
                  .push(bar(Length::fill_portion(2), Color::rgb8(34, 201, 220), "2"))
                  .push(bar(Length::fill_portion(3), kDim, "3")));
  }

  ui::Element<Message> scroller() const {
    using namespace ui;
    Column<Message> rows;
    // Twelve rows of size 11 text need well over the 90 of the scrollable's height, so there is
    // always something to scroll.
    for (int i = 0; i < 12; ++i)
      rows.push(Container<Message>(text("Row " + std::to_string(i + 1)).size(11)).padding(Padding(3, 6)).width(Length::fill()));
    // The clipped sample turns wrapping off, because wrapped text would break into lines instead
    // of running past the box edge.
    ContainerStyle clip_style = card();
    return Row<Message>()
        .spacing(10)
        .push(Container<Message>(Scrollable<Message>(std::move(rows)).height(Length::fixed(90)).width(Length::fixed(110))
                                     .scroller_color(kDim).rail_color(kLine))
                  .style(card))
        // A clip layer: the wide text is cut at the container's edge.
        .push(Container<Message>(text("Clipped text that runs past its box").size(13).wrapping(Wrapping::None))
                  .width(Length::fixed(90)).height(Length::fixed(40)).padding(4).clip(true).style([clip_style] { return clip_style; }))
        // A stack with a pinned chip.
        .push(Stack<Message>()
                  .width(Length::fixed(90))
                  .height(Length::fixed(60))
                  .push(Container<Message>(Space(Length::fixed(90), Length::fixed(60))).style(card))
                  .push(Pin<Message>(Container<Message>(text("pin").size(10).font(mono())).padding(Padding(2, 5)).style([] {
                          // The chip is pushed after a card of the stack's full 90 by 60 and
                          // offset by 30, 30 within it.
                          ContainerStyle s;
                          s.background = kAccent;
                          s.text_color = Color::kBlack;
                          s.border.radius = Radius(8);
                          return s;
                        })).position({30, 30})));
  }

  // Builds the whole element tree afresh from the current fields and changes none of them; changes
  // go through update(). The window size is ignored, so the arrangement is the same at any size.
  ui::Element<Message> view(ui::Size) const {
    using namespace ui;
    return Container<Message>(Column<Message>()
                                  .spacing(12)
                                  .push(Row<Message>().spacing(16).push(texts()).push(Column<Message>().spacing(12).push(quads()).push(lengths()).push(Element<Message>(Dial(0.42f)))))
                                  .push(controls())
                                  .push(scroller()))
        .padding(12)
        .width(Length::fill())
        .height(Length::fill());
  }
};

}  // namespace gallery
