#pragma once
// Ordering of one host block's events before it is cut into plug-in calls.

#include <cstdint>
#include <span>

#include "core/instance.hpp"

namespace host {

// Clamps every offset into the block (an event at or past the end lands on the last sample; in a
// block of 0 samples on 0), then sorts by offset, keeping the host's order among equal offsets.
// scratch needs at least events.size() entries. Allocates nothing.
void order_block_events(std::span<HostEvent> events, std::span<HostEvent> scratch,
                        uint32_t block_samples) noexcept;

}  // namespace host
