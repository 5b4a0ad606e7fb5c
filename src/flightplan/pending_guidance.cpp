#include "flightplan/pending_guidance.h"

namespace corvisk {

// Nothing is queued until flight plans are loaded.
void resolve_pending_guidance() {}

}  // namespace corvisk
