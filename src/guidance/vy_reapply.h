#pragma once
#include <cstdint>

#include "guidance/guidance_bindings.h"

namespace corvisk {

// The one-shot reapply of the Vy speed preselect after the FLC transition.
struct VyReapply {
    std::int32_t target_kias = 0;
    std::int64_t deadline = 0;  // monotonic ns
    bool armed = false;
};

// Re-sends the Vy speed once, at the first tick at or after the deadline.
void reapply_vy_speed(VyReapply& reapply, const GuidanceBindings& bindings, std::int64_t now_ns);

}  // namespace corvisk
