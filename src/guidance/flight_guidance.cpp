#include "guidance/flight_guidance.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "core/angles.h"
#include "core/bindings.h"
#include "core/clock.h"
#include "core/format.h"
#include "core/log.h"
#include "core/numbers.h"
#include "guidance/vy_reapply.h"
#include "json/field_reader.h"
#include "net/client_registry.h"
#include "net/command_ack.h"
#include "xplm.h"

namespace corvisk {
namespace {

constexpr std::string_view kTypeText = "corvisk.sim.set_flight_guidance";

constexpr std::string_view kUnsupportedSchema = "Unsupported Corvisk flight-guidance schema version.";
constexpr std::string_view kInvalidRequest =
    "Flight guidance requires a valid altitude preselect, FLC mode, and target speed.";
constexpr std::string_view kMissingControls =
    "The current X-Plane aircraft does not expose the required flight-director, autopilot preselect, or FLC "
    "controls.";
constexpr std::string_view kInvalidHeading =
    "Heading mode requires a valid heading and a compatible X-Plane heading control.";
constexpr std::string_view kNotWritable =
    "The current X-Plane aircraft does not permit the requested Corvisk autopilot preselect write.";
// Our own sentence: a heading the simulator cannot hold as a float is refused before anything is
// written, so the aircraft is never left half set up over it.
constexpr std::string_view kNoMagneticHeading =
    "X-Plane reported no valid magnetic heading for the Corvisk heading preselect.";
constexpr std::string_view kDirectorOrAltitudeRefused =
    "X-Plane rejected the Corvisk flight-director or altitude preselect.";
constexpr std::string_view kSpeedRefused = "X-Plane accepted FLC, but rejected the Corvisk Vy speed preselect.";
constexpr std::string_view kHeadingRefused = "X-Plane accepted FLC, but rejected the Corvisk heading preselect.";

constexpr std::int64_t kVyReapplyDelayNs = 300'000'000;

bool can_write(XPLMDataRef handle) { return handle && XPLMCanWriteDataRef(handle) != 0; }

std::int64_t saturating_add(std::int64_t a, std::int64_t b) { return a > INT64_MAX - b ? INT64_MAX : a + b; }

void append_settings(std::string& out, const char* director_word, std::int32_t alt_ft, std::int32_t kias) {
    out += ": flight director ";
    out += director_word;
    out += ", ";
    out += std::to_string(alt_ft);
    out += " ft, FLC ";
    out += std::to_string(kias);
    out += " KIAS";
}

}  // namespace

bool reject_flight_guidance(const platform::Ipv4Address& sender, std::string_view detail) {
    std::string line = "Flight guidance rejected from " + format_endpoint(sender) + ": ";
    line += detail;
    log_message(line);
    send_command_ack(sender, false, detail);
    return true;
}

bool handle_set_flight_guidance(TextView datagram, const platform::Ipv4Address& sender) {
    if (datagram.find(kTypeText) == TextView::npos) return false;

    std::optional<std::int32_t> schema =
        round_to_int32(json_find_number(datagram, {"flightGuidanceSchemaVersion"}).value_or(1.0));
    if (!schema || *schema != 1) return reject_flight_guidance(sender, kUnsupportedSchema);

    // The bounds hold for the values as sent: 29.6 kt is refused even though it rounds to 30.
    std::optional<double> altitude = json_find_number(datagram, {"altitudePreselectFt"});
    std::optional<double> speed = json_find_number(datagram, {"targetSpeedKias"});
    std::optional<std::string> vertical_mode = json_find_string(datagram, {"verticalMode"});
    if (!altitude || !speed || !vertical_mode || *vertical_mode != "flc" ||
        !(*altitude > 0.0 && *altitude <= 60000.0) || !(*speed >= 30.0 && *speed <= 600.0))
        return reject_flight_guidance(sender, kInvalidRequest);

    const SimBindings& b = bindings();
    if (!b.ap_altitude_dial || !b.ap_airspeed_dial || !b.flight_director_mode || !b.cmd_altitude_arm ||
        !b.cmd_level_change)
        return reject_flight_guidance(sender, kMissingControls);

    std::optional<std::string> heading_mode = json_find_string(datagram, {"headingMode"});
    std::optional<double> heading_degrees = json_find_number(datagram, {"headingDegrees"});
    const bool heading_requested = heading_mode || heading_degrees;
    if (heading_requested && (!heading_mode || *heading_mode != "heading" || !heading_degrees || !b.ap_heading_dial ||
                              !b.magpsi || !b.cmd_heading))
        return reject_flight_guidance(sender, kInvalidHeading);

    if (!can_write(b.flight_director_mode) || !can_write(b.ap_altitude_dial) || !can_write(b.ap_airspeed_dial) ||
        (heading_requested && !can_write(b.ap_heading_dial)))
        return reject_flight_guidance(sender, kNotWritable);

    // The preselect follows the heading being flown ("headingDegrees" only has to be present).
    // It is read here, before the first write, because a heading the simulator could not take
    // (a NaN magnetic heading) must refuse the whole request rather than leave FLC half engaged.
    double heading = 0.0;
    if (heading_requested) {
        // + 0.0 turns a -0 into 0, so the text never says "-0 degrees".
        heading = normalize_heading_360(static_cast<double>(XPLMGetDataf(b.magpsi))) + 0.0;
        if (!finite_as_float(heading)) return reject_flight_guidance(sender, kNoMagneticHeading);
    }

    // Both are inside the bounds checked above, so neither can fail; the check keeps the
    // conversion defined even if those bounds ever change.
    std::optional<std::int32_t> alt_ft = round_to_int32(*altitude);
    std::optional<std::int32_t> kias = round_to_int32(*speed);
    if (!alt_ft || !kias) return reject_flight_guidance(sender, kInvalidRequest);

    const char* director_word = "retained";
    if (XPLMGetDatai(b.flight_director_mode) <= 0) {
        if (!can_write(b.flight_director_mode)) return reject_flight_guidance(sender, kDirectorOrAltitudeRefused);
        XPLMSetDatai(b.flight_director_mode, 1);
        director_word = "on";
    }

    if (!set_dataref_float_checked(b.ap_altitude_dial, *alt_ft))
        return reject_flight_guidance(sender, kDirectorOrAltitudeRefused);

    std::string received = "Flight guidance received from " + format_endpoint(sender);
    append_settings(received, director_word, *alt_ft, *kias);
    received += heading_requested ? ", heading requested." : ".";
    log_message(received);

    XPLMCommandOnce(b.cmd_altitude_arm);
    XPLMCommandOnce(b.cmd_level_change);

    if (!set_dataref_float_checked(b.ap_airspeed_dial, *kias)) return reject_flight_guidance(sender, kSpeedRefused);

    // A command still pending from an earlier request is replaced, speed and deadline alike.
    VyReapply& reapply = vy_reapply();
    reapply.target_kias = *kias;
    reapply.deadline = saturating_add(monotonic_now_ns(), kVyReapplyDelayNs);
    reapply.armed = true;

    std::string result = "Flight guidance set";
    append_settings(result, director_word, *alt_ft, *kias);

    if (heading_requested) {
        if (!set_dataref_float_checked(b.ap_heading_dial, heading)) {
            // FLC and the speed are already in effect; the app hears about the heading alone.
            send_command_ack(sender, false, kHeadingRefused);
            return true;
        }
        XPLMCommandOnce(b.cmd_heading);
        result += ", heading ";
        append_fixed(result, heading, 0);
        result += " degrees magnetic";
    }

    if (std::optional<std::string> source = json_find_string(datagram, {"source"})) {
        result += " from ";
        result += *source;
    }
    result += ".";

    log_message(result);
    send_command_ack(sender, true, result);
    register_client(sender);
    return true;
}

}  // namespace corvisk
