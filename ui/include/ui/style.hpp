// Style records of the stock widgets. Style functions are plain functions of their status.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "ui/renderer.hpp"

namespace ui {

// Plain records that describe how a stock widget looks, built from the renderer's colours,
// backgrounds, borders and shadows. For buttons, pick lists and text inputs, a function takes the
// current status and returns a complete record by value, so no styling state is kept between
// calls. Member initialisers supply a usable look for fields that are left alone.
struct ContainerStyle {
  std::optional<Color> text_color;
  std::optional<Background> background;
  Border border;
  Shadow shadow;
  bool snap = true;
};

enum class ButtonStatus : uint8_t { Active, Hovered, Pressed, Disabled };
struct ButtonStyle {
  std::optional<Background> background;
  Color text_color = Color::kBlack;
  Border border;
  Shadow shadow;
  bool snap = true;
};
ButtonStyle default_button_style(ButtonStatus status);

// A status holds one value, so being open and hovered at once needs an enumerator of its own.
enum class PickListStatus : uint8_t { Active, Hovered, Opened, OpenedHovered };
struct PickListStyle {
  Background background = Color::kWhite;
  Color text_color = Color::kBlack;
  Color placeholder_color = Color::rgb8(128, 128, 128);
  Color handle_color = Color::kBlack;
  Border border{Color::rgb8(128, 128, 128), 1, Radius(2)};
};
PickListStyle default_pick_list_style(PickListStatus status);

// Menus have no status: the selected row's colours sit beside the normal ones in one record.
struct MenuStyle {
  Background background = Color::kWhite;
  Border border{Color::rgb8(128, 128, 128), 1, Radius(0)};
  Color text_color = Color::kBlack;
  Color selected_text_color = Color::kWhite;
  Background selected_background = Color::rgb8(94, 124, 226);
  Shadow shadow;
};
MenuStyle default_menu_style();

enum class TextInputStatus : uint8_t { Active, Hovered, Focused, FocusedHovered, Disabled };
struct TextInputStyle {
  Background background = Color::kWhite;
  Border border{Color::rgb8(128, 128, 128), 1, Radius(2)};
  Color icon = Color::rgb8(128, 128, 128);
  Color placeholder = Color::rgb8(150, 150, 150);
  Color value = Color::kBlack;
  Color selection = Color::rgb8(170, 200, 250);
};
TextInputStyle default_text_input_style(TextInputStatus status);

}  // namespace ui
