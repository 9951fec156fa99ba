#include "ostrel/src/builders.hpp"

#include <cstdint>

#include "dravik/src/check.hpp"

namespace ostrel {

namespace {

ui::Font mono_medium() { return ui::Font::with_family("Geist Mono", ui::Weight::Medium); }

// A caption: the editor's default face (no face set) at 11 in TEXT_FAINT.
ui::Text caption(std::string text) {
  return ui::text(std::move(text)).size(kCaptionSize).line_height(1.3f).color(TEXT_FAINT);
}

}  // namespace

ui::Text mono_label(std::string text) {
  return ui::text(std::move(text)).size(kMonoLabelSize).line_height(1.3f).font(mono_medium()).color(TEXT);
}

ui::Text source_badge_label(dravik::ModSource source, ui::Color colour) {
  const auto index = static_cast<uint8_t>(source);
  TOLVAR_CHECK(index < dravik::kModSourceCount, "a source badge needs a source 0..12");
  return ui::text(std::string(dravik::mod_source_code(index)))
      .size(kMonoLabelSize)
      .line_height(1.3f)
      .font(mono_medium())
      .color(colour);
}

ui::Text section_caption(std::string_view text) { return caption(std::string(text)); }

ui::Text owned_caption_text(std::string text) { return caption(std::move(text)); }

// One line: where a narrow group squeezes it, the label runs into the rule's gap rather than
// breaking a word over two lines.
ui::Text rule_label(std::string text) {
  return ui::text(std::move(text))
      .size(kMonoLabelSize)
      .line_height(1.3f)
      .font(mono_medium())
      .color(TEXT_FAINT)
      .wrapping(ui::Wrapping::None);
}

}  // namespace ostrel
