// Font data embedded in the toolkit: the Geist and Geist Mono faces and the DejaVu Sans fallback.
#pragma once
#include "ui/text.hpp"

namespace ui::fonts {
FontBlob geist_regular();
FontBlob geist_medium();
FontBlob geist_semibold();
FontBlob geist_mono_regular();
FontBlob geist_mono_medium();
FontBlob dejavu_sans();  // always loaded: the last fallback
}  // namespace ui::fonts
