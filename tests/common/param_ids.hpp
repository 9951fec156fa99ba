#pragma once
// The numeric parameter id both plug-in formats show, computed independently of the host layer:
// FNV-1a (32 bit) of the identifier, masked to 31 bits, moved out of the block from 0x7FFFF000 up
// that the wrappers keep for their own parameters.
#include <cstdint>
#include <string_view>

namespace test_support {

// FNV-1a (32 bit) of the identifier, masked to 31 bits, before the reserved block is left.
inline uint32_t fnv1a_31(std::string_view identifier) {
  uint32_t h = 2166136261u;
  for (unsigned char c : identifier) {
    h ^= c;
    h *= 16777619u;
  }
  return h & 0x7FFFFFFFu;
}

inline uint32_t expected_param_id(std::string_view identifier) {
  const uint32_t h = fnv1a_31(identifier);
  return h >= 0x7FFFF000u ? h - 0x1000u : h;
}

}  // namespace test_support
