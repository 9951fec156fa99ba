// Click counting: a press with the same button no later than 300 ms and closer than 6 pixels
// after the previous one continues a series single → double → triple → double → ...
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>

#include "ui/clock.hpp"
#include "ui/event.hpp"

namespace ui {

class Click {
 public:
  enum class Kind : uint8_t { Single, Double, Triple };
  static constexpr std::chrono::milliseconds kMaxInterval{300};
  static constexpr float kMaxDistance = 6.0f;

  Click(Point position, MouseButton button, Instant time, const std::optional<Click>& previous);

  Kind kind() const { return kind_; }
  Point position() const { return position_; }
  MouseButton button() const { return button_; }
  Instant time() const { return time_; }

 private:
  Kind kind_;
  Point position_;
  MouseButton button_;
  Instant time_;
};

}  // namespace ui
