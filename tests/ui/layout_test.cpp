/*
 * Checks how the layout code shares out space, by laying out small element trees and comparing the
 * resulting rectangles with numbers worked out by hand. The first tests resolve single lengths;
 * the next ones lay out rows, columns, containers, stacks and scrollables whose leaves are mostly
 * boxes of declared length and content size, so the expected values are plain arithmetic. The last
 * two run a view in a harness window instead and read rectangles in window coordinates, before and
 * after a wheel event scrolls the list.
 */
#include <gtest/gtest.h>

#include "probe.hpp"
#include "ui/widgets.hpp"

using namespace ui;
using probe::Box;
using M = int;

namespace {

// One length resolved on the width axis: min and max bound it, intrinsic is the content's own
// width, and compress asks a filling length to fall back to that width.
struct ResolveCase {
  Length len;
  float min, max;
  bool compress;
  float intrinsic;
  float expected;
};

TEST(Limits, ResolveFollowsTheLeafRule) {
  const ResolveCase cases[] = {
      {Length::fill(), 0, 300, false, 20, 300},            // fill takes the maximum
      {Length::fill(), 0, 300, true, 20, 20},              // ... its content size when compressed
      {Length::fill(), 0, kInfinity, false, 20, 20},       // ... and on an unbounded axis
      {Length::fill_portion(3), 10, 300, false, 20, 300},
      {Length::shrink(), 0, 300, false, 20, 20},           // shrink takes the content size
      {Length::shrink(), 50, 300, false, 20, 50},          // ... at least the minimum
      {Length::shrink(), 0, 10, false, 20, 10},            // ... at most the maximum
      {Length::fixed(40), 0, 300, false, 0, 40},           // fixed is clamped into the limits
      {Length::fixed(400), 0, 300, false, 0, 300},
      {Length::fixed(5), 10, 300, false, 0, 10},
  };
  for (const auto& c : cases) {
    // Only the width varies between cases; the height range 0 to 100 is a filler and is not
    // checked.
    Limits l({c.min, 0}, {c.max, 100});
    l.compress_width = c.compress;
    EXPECT_FLOAT_EQ(l.resolve(c.len, Length::shrink(), {c.intrinsic, 0}).width, c.expected)
        << "min " << c.min << " max " << c.max << " intrinsic " << c.intrinsic;
  }
}

// fluid() keeps filling lengths, portion included, and turns a fixed one into shrink. enclose() is
// how a parent takes in a child's length: a shrinking parent adopts the child's fill, while a
// fixed parent keeps its own length.
TEST(Length, FluidAndEnclose) {
  EXPECT_EQ(Length::fixed(3).fluid(), Length::shrink());
  EXPECT_EQ(Length::shrink().fluid(), Length::shrink());
  EXPECT_EQ(Length::fill().fluid(), Length::fill());
  EXPECT_EQ(Length::fill_portion(2).fluid(), Length::fill_portion(2));
  EXPECT_EQ(Length::shrink().enclose(Length::fill_portion(2)), Length::fill_portion(2));
  EXPECT_EQ(Length::fixed(10).enclose(Length::fill()), Length::fixed(10));
}

// xs and widths hold one entry per child, in push order. The test compares only xs with the number
// of laid-out children, so a new case must keep widths the same length or the loop reads past its
// end.
struct RowCase {
  const char* name;
  std::vector<std::pair<Length, float>> children;  // width length, intrinsic width
  float width, spacing;
  Padding padding;
  std::vector<float> xs, widths;
};

// Fixed and shrink children take their widths first, and fill children split what is left by
// portion. In the first case 300 - 50 - 30 - 2 * 10 of spacing leaves 200 for the fill child. With
// padding 5 and spacing 4, 100 - 10 - 4 = 86 gives two children 43 each, the second at 5 + 43 + 4
// = 52.
TEST(Row, PlacesChildrenByTheirLengths) {
  const RowCase cases[] = {
      {"fixed, fill, shrink", {{Length::fixed(50), 0}, {Length::fill(), 0}, {Length::shrink(), 30}}, 300, 10, {},
       {0, 60, 270}, {50, 200, 30}},
      {"portions 1:2:3", {{Length::fill_portion(1), 0}, {Length::fill_portion(2), 0}, {Length::fill_portion(3), 0}}, 600, 0, {},
       {0, 100, 300}, {100, 200, 300}},
      {"lone portion fills", {{Length::fill_portion(1), 0}}, 250, 0, {}, {0}, {250}},
      {"padding and spacing", {{Length::fill(), 0}, {Length::fill(), 0}}, 100, 4, Padding(5), {5, 52}, {43, 43}},
      {"too wide a fixed child leaves fill nothing", {{Length::fixed(400), 0}, {Length::fill(), 0}}, 300, 0, {},
       {0, 300}, {300, 0}},
      {"fill after shrink children", {{Length::shrink(), 40}, {Length::fill(), 0}, {Length::shrink(), 60}}, 200, 0, {},
       {0, 40, 140}, {40, 100, 60}},
  };
  for (const auto& c : cases) {
    Row<M> row;
    for (auto& [len, intr] : c.children) row.push(Box(len, Length::fixed(10), {intr, 10}));
    row.width(Length::fill()).spacing(c.spacing).padding(c.padding);
    Element<M> e(std::move(row));
    LayoutNode n = probe::layout_of(e, {c.width, 100});
    // Fatal on a mismatch, because the loop below indexes the children.
    ASSERT_EQ(n.children.size(), c.xs.size()) << c.name;
    EXPECT_FLOAT_EQ(n.size.width, c.width) << c.name;
    for (size_t i = 0; i < c.xs.size(); ++i) {
      EXPECT_FLOAT_EQ(n.children[i].position.x, c.xs[i]) << c.name << " child " << i;
      EXPECT_FLOAT_EQ(n.children[i].size.width, c.widths[i]) << c.name << " child " << i;
    }
  }
}

// Along the row the size is 10 + 5 + 20 = 35. Across it, centering in the fixed height of 50 puts
// the children at (50 - 10) / 2 = 20 and (50 - 30) / 2 = 10.
TEST(Row, CrossAlignmentAndShrinkSize) {
  Row<M> row;
  row.push(Box(Length::fixed(10), Length::fixed(10))).push(Box(Length::fixed(20), Length::fixed(30))).spacing(5);
  row.height(Length::fixed(50)).align(Alignment::Center);
  Element<M> e(std::move(row));
  LayoutNode n = probe::layout_of(e, {300, 300});
  EXPECT_EQ(n.size, (Size{35, 50}));  // shrinks to its content along the row
  EXPECT_FLOAT_EQ(n.children[0].position.y, 20);
  EXPECT_FLOAT_EQ(n.children[1].position.y, 10);
}

// No layout runs here: size() alone must already reflect the pushed children, since a parent reads
// it to decide how to share its space.
TEST(Row, TakesTheFillLengthOfAFillingChild) {
  Row<M> row;
  row.push(Box(Length::fixed(10), Length::fixed(10)));
  EXPECT_EQ(row.size().width, Length::shrink());
  row.push(Box(Length::fill_portion(2), Length::fill()));
  EXPECT_EQ(row.size().width, Length::fill_portion(2));
  EXPECT_EQ(row.size().height, Length::fill());
}

// The second child starts at 20 + 10 = 30 and fills the remaining 170. Its content height of 5
// plays no part because the column's height is bounded, but its shrinking width does come from the
// content, 30.
TEST(Column, StacksVerticallyAndFillsTheCrossAxis) {
  Column<M> col;
  col.push(Box(Length::fill(), Length::fixed(20))).push(Box(Length::shrink(), Length::fill(), {30, 5})).spacing(10);
  Element<M> e(std::move(col));
  LayoutNode n = probe::layout_of(e, {120, 200});
  EXPECT_EQ(n.size, (Size{120, 200}));
  EXPECT_EQ(n.children[0].size, (Size{120, 20}));
  EXPECT_EQ(n.children[1].position, (Point{0, 30}));
  EXPECT_EQ(n.children[1].size, (Size{30, 170}));
}

TEST(Container, PadsAlignsAndLimits) {
  auto make = [] {
    return Container<M>(Box(Length::fixed(20), Length::fixed(10)))
        .width(Length::fill()).height(Length::fixed(50)).padding(Padding(5, 10)).max_width(100)
        .align_x(Alignment::Center).align_y(Alignment::End);
  };
  Element<M> e(make());
  LayoutNode n = probe::layout_of(e, {300, 300});
  // Filling would take all 300, but max_width caps the container at 100.
  EXPECT_EQ(n.size, (Size{100, 50}));
  // Padding(5, 10) is vertical first, then horizontal. Centered: 10 + (80 - 20) / 2 = 40. At the
  // end: 50 - 5 - 10 = 35.
  EXPECT_EQ(n.children[0].position, (Point{40, 35}));
  // A container around a fixed child shrinks to it plus padding.
  Element<M> s(Container<M>(Box(Length::fixed(20), Length::fixed(10))).padding(3));
  EXPECT_EQ(probe::layout_of(s, {300, 300}).size, (Size{26, 16}));
}

TEST(Stack, FirstLayerSetsTheSizeAndPinsPlaceChildren) {
  Stack<M> st;
  st.push(Box(Length::fixed(80), Length::fixed(60)));
  st.push(Pin<M>(Box(Length::fixed(10), Length::fixed(10))).position({30, 20}));
  st.width(Length::shrink()).height(Length::shrink());
  Element<M> e(std::move(st));
  LayoutNode n = probe::layout_of(e, {300, 300});
  EXPECT_EQ(n.size, (Size{80, 60}));
  // The pin layer is given the whole area of the first layer, and its position moves only the box
  // inside it.
  EXPECT_EQ(n.children[1].size, (Size{80, 60}));
  EXPECT_EQ(n.children[1].children[0].position, (Point{30, 20}));
}

TEST(Scrollable, ContentGetsUnboundedHeight) {
  Column<M> col;
  for (int i = 0; i < 10; ++i) col.push(Box(Length::fill(), Length::fixed(25)));
  col.push(Box(Length::fill(), Length::fill(), {0, 7}));  // a filler is compressed to its content
  Element<M> e(Scrollable<M>(std::move(col)).height(Length::fixed(100)).width(Length::fixed(90)));
  LayoutNode n = probe::layout_of(e, {300, 300});
  EXPECT_EQ(n.size, (Size{90, 100}));
  // Ten boxes of 25 plus the filler's content height of 7 make 257, more than the 100 the
  // scrollable itself keeps.
  EXPECT_FLOAT_EQ(n.children[0].size.height, 257);
}

TEST(Text, ShrinkTextMeasuresAndFixedWidthWraps) {
  apply_settings(probe::test_settings());
  Element<M> one(text("Hello").size(16));
  LayoutNode a = probe::layout_of(one, {500, 500});
  // A loose bound, as the exact width depends on the font; the height is one line at 1.3 times the
  // text size.
  EXPECT_GT(a.size.width, 20);
  EXPECT_NEAR(a.size.height, 16 * 1.3f, 1e-3);
  Element<M> wrapped(text("one two three four five six").size(16).width(60));
  LayoutNode b = probe::layout_of(wrapped, {500, 500});
  EXPECT_FLOAT_EQ(b.size.width, 60);
  // Taller than two lines, 41.6, so the text must have broken at least twice.
  EXPECT_GT(b.size.height, 2 * 16 * 1.3f);
}

// Elements named for tests report their laid-out rectangles in window coordinates, also inside
// padding, maps and scrolled content.
TEST(TestId, NamedElementsReportTheirWindowRectangles) {
  using S = std::string;
  probe::Harness<S> h(probe::Scripted<S>([](Size) {
    Column<S> inner;
    for (int i = 0; i < 6; ++i) inner.push(test_id<S>("row", Box(Length::fill(), Length::fixed(30))));
    Column<S> col;
    col.push(test_id<S>("title", Box(Length::fixed(40), Length::fixed(12))));
    col.push(test_id("list", Scrollable<S>(std::move(inner)).height(Length::fixed(60)).width(Length::fixed(90))));
    // Named while its messages are still int, then mapped to strings, so the name has to be found
    // through the map.
    Element<int> mapped = test_id<int>("mapped", Box(Length::fixed(7), Length::fixed(8)));
    col.push(std::move(mapped).map([](int v) { return std::to_string(v); }));
    return Element<S>(Container<S>(std::move(col)).padding(Padding(10, 20)));
  }));
  auto& w = h.window;
  EXPECT_EQ(w.bounds_of("title"), (Rect(20, 10, 40, 12)));
  // The padding puts the column at 20, 10; the title's height of 12 puts the list at 22, and the
  // list's 60 puts the mapped box at 82.
  EXPECT_EQ(w.bounds_of("list"), (Rect(20, 22, 90, 60)));
  EXPECT_EQ(w.bounds_of("mapped"), (Rect(20, 82, 7, 8)));
  EXPECT_EQ(w.bounds_of("nothing"), std::nullopt);
  auto rows = w.runtime().all_bounds_of("row");
  ASSERT_EQ(rows.size(), 6u);
  // Row 2 starts at 22 + 2 * 30 = 82, just where the list ends. It is reported in full although it
  // lies outside the visible part.
  EXPECT_EQ(rows[2], (Rect(20, 82, 90, 30)));
  // Scrolled by 45: the rows move up with the content.
  w.move_to({30, 40});
  // The event carries no position, so the pointer is first placed over the list. The rows are 180
  // high in a view of 60, which leaves room for the full 45: 82 - 45 = 37.
  w.inject(mouse::WheelScrolled{{ScrollDelta::Unit::Pixels, 0, -45}});
  EXPECT_EQ(w.runtime().all_bounds_of("row")[2], (Rect(20, 37, 90, 30)));
}

// A test reads which texts a view shows and where, in tree order, also inside buttons, maps and
// scrolled content.
TEST(TestId, ShownTextsGiveContentAndWindowRectangle) {
  using S = std::string;
  probe::Harness<S> h(probe::Scripted<S>([](Size) {
    Column<S> inner;
    for (int i = 0; i < 4; ++i) inner.push(Element<S>(text("row " + std::to_string(i)).size(10).height(Length::fixed(30))));
    Column<S> col;
    col.push(Button<S>(text("Go").size(10)).padding(Padding(2)).on_press("go"));
    col.push(Scrollable<S>(std::move(inner)).height(Length::fixed(60)).width(Length::fixed(90)));
    Element<int> mapped(text("mapped").size(10));
    col.push(std::move(mapped).map([](int v) { return std::to_string(v); }));
    return Element<S>(Container<S>(std::move(col)).padding(Padding(10, 20)));
  }));
  auto& w = h.window;
  std::vector<ShownText> shown = w.runtime().shown_texts();
  std::vector<std::string> contents;
  for (const ShownText& t : shown) contents.push_back(t.content);
  EXPECT_EQ(contents, (std::vector<std::string>{"Go", "row 0", "row 1", "row 2", "row 3", "mapped"}));
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[0].bounds.x, 22);
  EXPECT_EQ(shown[0].bounds.y, 12);
  // Read from the result rather than written as a number, because the button above is as tall as
  // its measured text.
  const float list_top = shown[1].bounds.y;
  // Index 0 is the button's text, so index 3 is "row 2", two rows of 30 below the first.
  EXPECT_EQ(shown[3].bounds.y, list_top + 60);
  w.move_to({30, list_top + 10});
  w.inject(mouse::WheelScrolled{{ScrollDelta::Unit::Pixels, 0, -45}});
  // Asked for again, since the earlier vector still holds the positions from before the scroll: 60
  // - 45 = 15.
  EXPECT_EQ(w.runtime().shown_texts()[3].bounds.y, list_top + 15) << "scrolled content reports where it is";
}

}  // namespace
