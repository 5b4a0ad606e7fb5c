#pragma once

namespace corvisk {

// Activates queued direct-to, active-leg and altitude targets once the procedure plan holds them.
void resolve_pending_guidance();

}  // namespace corvisk
