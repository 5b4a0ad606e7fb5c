#include "guidance/flight_guidance.h"

#include <cmath>
#include <initializer_list>

#include "core/angles.h"
#include "core/datarefs.h"
#include "core/echo_text.h"
#include "core/format.h"
#include "core/numbers.h"
#include "json/field_index.h"
#include "net/client_registry.h"
#include "xplm.h"

namespace corvisk {
namespace {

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

// Whether a mode's status dataref says it is armed or engaged; without one, nothing is known.
bool mode_active(XPLMDataRef status) { return status && XPLMGetDatai(status) != 0; }

// A mode command is a panel button: pressed on a mode already active it would switch it off.
void press_unless_active(XPLMCommandRef command, std::initializer_list<XPLMDataRef> statuses) {
    for (XPLMDataRef status : statuses)
        if (mode_active(status)) return;
    XPLMCommandOnce(command);
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) { return a > INT64_MAX - b ? INT64_MAX : a + b; }

// Logs "Flight guidance rejected from <sender>: <detail>" (and, where a field is to blame, which and
// why) and acknowledges ok false.
void reject(FlightGuidanceContext& context, const platform::Ipv4Address& sender, std::string_view detail,
            std::string_view reason = {}) {
    std::string line = "Flight guidance rejected from " + format_endpoint(sender) + ": ";
    line += detail;
    if (!reason.empty()) {
        line += ' ';
        line += reason;
    }
    context.network.reply(sender, {false, std::string(detail), std::move(line), false});
}

}  // namespace

std::variant<FlightGuidanceRequest, FlightGuidanceRejection> read_flight_guidance(TextView message) {
    // One pass over the datagram; every field below is looked up in what it recorded.
    const FieldReader reader(message);
    const double schema_sent = reader.find_number({"flightGuidanceSchemaVersion"}).value_or(1.0);
    std::optional<std::int32_t> schema = round_to_int32(schema_sent);
    if (!schema || *schema != 1)
        return FlightGuidanceRejection{kUnsupportedSchema,
                                       "flightGuidanceSchemaVersion " + format_default_number(schema_sent) + " is not 1."};

    // The bounds hold for the values as sent: 29.6 kt is refused even though it rounds to 30.
    std::optional<double> altitude = reader.find_number({"altitudePreselectFt"});
    std::optional<double> speed = reader.find_number({"targetSpeedKias"});
    std::optional<std::string> vertical_mode = reader.find_string({"verticalMode"});
    if (!altitude) return FlightGuidanceRejection{kInvalidRequest, "altitudePreselectFt is missing or not a number."};
    if (!(*altitude > 0.0 && *altitude <= 60000.0))
        return FlightGuidanceRejection{kInvalidRequest, "altitudePreselectFt " + format_default_number(*altitude) +
                                                            " is not above 0 and at most 60000 ft."};
    if (!speed) return FlightGuidanceRejection{kInvalidRequest, "targetSpeedKias is missing or not a number."};
    if (!(*speed >= 30.0 && *speed <= 600.0))
        return FlightGuidanceRejection{kInvalidRequest,
                                       "targetSpeedKias " + format_default_number(*speed) + " is not within 30 to 600 kt."};
    if (!vertical_mode) return FlightGuidanceRejection{kInvalidRequest, "verticalMode is missing."};
    if (*vertical_mode != "flc")
        return FlightGuidanceRejection{kInvalidRequest,
                                       "verticalMode \"" + bounded_echo(*vertical_mode) + "\" is not \"flc\"."};
    // Inside the bounds neither rounding can fail; the check keeps the conversion defined if the
    // bounds ever change.
    std::optional<std::int32_t> alt_ft = round_to_int32(*altitude);
    std::optional<std::int32_t> kias = round_to_int32(*speed);
    if (!alt_ft || !kias) return FlightGuidanceRejection{kInvalidRequest, {}};

    FlightGuidanceRequest request;
    request.altitude_ft = *alt_ft;
    request.speed_kias = *kias;
    std::optional<std::string> heading_mode = reader.find_string({"headingMode"});
    std::optional<double> heading_degrees = reader.find_number({"headingDegrees"});
    request.heading_requested = heading_mode || heading_degrees;
    request.heading_fields_valid = heading_mode && *heading_mode == "heading" && heading_degrees;
    if (request.heading_requested && !request.heading_fields_valid) {
        if (!heading_mode)
            request.heading_fields_problem = "headingMode is missing.";
        else if (*heading_mode != "heading")
            request.heading_fields_problem = "headingMode \"" + bounded_echo(*heading_mode) + "\" is not \"heading\".";
        else
            request.heading_fields_problem = "headingDegrees is missing or not a number.";
    }
    if (std::optional<std::string> source = reader.find_string({"source"})) request.source = bounded_echo(*source);
    return request;
}

std::string flight_guidance_settings(std::string_view director_word, const FlightGuidanceRequest& request) {
    std::string out = "flight director ";
    out += director_word;
    out += ", ";
    out += std::to_string(request.altitude_ft);
    out += " ft, FLC ";
    out += std::to_string(request.speed_kias);
    out += " KIAS";
    return out;
}

std::string flight_guidance_result(std::string_view director_word, const FlightGuidanceRequest& request,
                                   std::optional<double> heading_deg, std::optional<std::string_view> source) {
    std::string result = "Flight guidance set: " + flight_guidance_settings(director_word, request);
    if (heading_deg) {
        result += ", heading ";
        append_fixed(result, *heading_deg, 0);
        result += " degrees magnetic";
    }
    if (source) {
        result += " from ";
        result += *source;
    }
    result += ".";
    return result;
}

void handle_set_flight_guidance(const CommandRequest& command, FlightGuidanceContext& context) {
    const platform::Ipv4Address& sender = command.sender;
    const auto reading = read_flight_guidance(command.text);
    if (const auto* rejection = std::get_if<FlightGuidanceRejection>(&reading))
        return reject(context, sender, rejection->detail, rejection->reason);
    const FlightGuidanceRequest& request = std::get<FlightGuidanceRequest>(reading);

    const GuidanceBindings& b = context.bindings;
    if (!b.ap_altitude_dial || !b.ap_airspeed_dial || !b.flight_director_mode || !b.cmd_altitude_arm ||
        !b.cmd_level_change)
        return reject(context, sender, kMissingControls);

    const bool heading = request.heading_requested;
    if (heading && !request.heading_fields_valid)
        return reject(context, sender, kInvalidHeading, request.heading_fields_problem);
    if (heading && (!b.ap_heading_dial || !b.magpsi || !b.cmd_heading)) return reject(context, sender, kInvalidHeading);

    if (!dataref_writable(b.flight_director_mode) || !dataref_writable(b.ap_altitude_dial) ||
        !dataref_writable(b.ap_airspeed_dial) || (heading && !dataref_writable(b.ap_heading_dial)))
        return reject(context, sender, kNotWritable);

    // The preselect follows the heading being flown ("headingDegrees" only has to be present).
    // It is read here, before the first write, because a heading the simulator could not take
    // (a NaN magnetic heading) must refuse the whole request rather than leave FLC half engaged.
    double heading_deg = 0.0;
    if (heading) {
        // + 0.0 turns a -0 into 0, so the text never says "-0 degrees".
        heading_deg = normalize_heading_360(static_cast<double>(XPLMGetDataf(b.magpsi))) + 0.0;
        if (!finite_as_float(heading_deg)) return reject(context, sender, kNoMagneticHeading);
    }

    const char* director_word = "retained";
    if (XPLMGetDatai(b.flight_director_mode) <= 0) {
        if (!set_dataref_int_checked(b.flight_director_mode, 1))
            return reject(context, sender, kDirectorOrAltitudeRefused);
        director_word = "on";
    }

    if (!set_dataref_float_checked(b.ap_altitude_dial, request.altitude_ft))
        return reject(context, sender, kDirectorOrAltitudeRefused);

    context.network.log("Flight guidance received from " + format_endpoint(sender) + ": " +
                flight_guidance_settings(director_word, request) + (heading ? ", heading requested." : "."));

    press_unless_active(b.cmd_altitude_arm, {b.altitude_hold_armed, b.altitude_hold_status});
    press_unless_active(b.cmd_level_change, {b.speed_status});

    if (!set_dataref_float_checked(b.ap_airspeed_dial, request.speed_kias))
        return reject(context, sender, kSpeedRefused);

    // A command still pending from an earlier request is replaced, speed and deadline alike.
    context.vy_reapply.target_kias = request.speed_kias;
    context.vy_reapply.deadline = saturating_add(context.clock.now_ns(), kVyReapplyDelayNs);
    context.vy_reapply.armed = true;

    if (heading) {
        if (!set_dataref_float_checked(b.ap_heading_dial, heading_deg)) {
            // FLC and the speed are already in effect; the app hears about the heading alone.
            context.network.reply(sender, {false, std::string(kHeadingRefused), {}, false});
            return;
        }
        press_unless_active(b.cmd_heading, {b.heading_status});
    }

    const std::optional<double> heading_set = heading ? std::optional<double>(heading_deg) : std::nullopt;
    // The log shows the source's control bytes escaped, as every line network input causes.
    context.network.reply(sender,
                          CommandReply::outcome(true, flight_guidance_result(director_word, request, heading_set, request.source)));
}

}  // namespace corvisk
