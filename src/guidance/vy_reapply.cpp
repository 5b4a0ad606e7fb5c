#include "guidance/vy_reapply.h"

#include <string>

#include "core/bindings.h"
#include "core/clock.h"
#include "core/log.h"
#include "xplm.h"

namespace corvisk {
namespace {

VyReapply g_vy_reapply;

}  // namespace

VyReapply& vy_reapply() { return g_vy_reapply; }

void reapply_vy_speed() {
    VyReapply& reapply = g_vy_reapply;
    if (!reapply.armed) return;
    if (monotonic_now_ns() < reapply.deadline) return;
    // One attempt per arming, whatever it brings.
    reapply.armed = false;

    XPLMDataRef dial = bindings().ap_airspeed_dial;
    if (!dial || XPLMCanWriteDataRef(dial) == 0) {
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
