#include "guidance/vy_reapply.h"

#include <string>

#include "core/datarefs.h"
#include "core/log.h"

namespace corvisk {

void reapply_vy_speed(VyReapply& reapply, const GuidanceBindings& bindings, std::int64_t now_ns) {
    if (!reapply.armed) return;
    if (now_ns < reapply.deadline) return;
    // One attempt per arming, whatever it brings.
    reapply.armed = false;

    XPLMDataRef dial = bindings.ap_airspeed_dial;
    if (!dataref_writable(dial)) {
        log_message(
            "Flight guidance Vy speed reapply skipped because the current aircraft no longer permits the speed "
            "preselect write.");
        return;
    }
    if (set_dataref_float_checked(dial, reapply.target_kias)) {
        log_message("Flight guidance Vy speed reapplied after FLC transition: " + std::to_string(reapply.target_kias) +
                    " KIAS.");
    } else {
        log_message("Flight guidance Vy speed reapply was rejected by the current aircraft.");
    }
}

}  // namespace corvisk
