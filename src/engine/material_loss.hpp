#pragma once
// How fast each material loses a mode's energy: loss rate A f^2 + B f + C per second, f in kHz.
// Shared by the mode refresh and the editor's previews so both ring the same.
#include <array>
#include <cstdint>

namespace tolvar {

struct MaterialLoss {
  float a = 0.0f;
  float b = 0.0f;
  float c = 0.0f;
};

// Steel, Bronze, Glass, Wood, Nylon, Skin, Stone, Plastic (the "material" variant order).
inline constexpr std::array<MaterialLoss, 8> kMaterialLoss{{
    {0.03f, 0.05f, 0.08f},
    {0.015f, 0.04f, 0.05f},
    {0.01f, 0.05f, 0.15f},
    {1.5f, 1.0f, 0.5f},
    {0.3f, 0.6f, 0.25f},
    {0.6f, 1.5f, 1.2f},
    {0.3f, 0.6f, 0.4f},
    {1.5f, 3.0f, 2.5f},
}};

// Loss rate per second of a mode at `frequency` Hz; a material of 8 or more reads Steel.
inline float material_loss_rate(uint8_t material, float frequency) {
  const MaterialLoss& m = kMaterialLoss[material < kMaterialLoss.size() ? material : 0];
  const float x = (frequency > 0.0f ? frequency : 0.0f) * 0.001f;
  return m.a * (x * x) + m.b * x + m.c;
}

}  // namespace tolvar
