#pragma once
// "corvisk.sim.set_flight_guidance": flight director, altitude preselect, FLC at Vy, heading mode.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/clock.h"
#include "guidance/guidance_bindings.h"
#include "guidance/vy_reapply.h"
#include "json/field_reader.h"
#include "net/command_route.h"
#include "net/network.h"

namespace corvisk {

inline constexpr std::string_view kFlightGuidanceTypeText = "corvisk.sim.set_flight_guidance";

// ---- The pure part: the message read into a request, the request into the numbers written ----

struct FlightGuidanceRequest {
    std::int32_t altitude_ft = 0;  // rounded half away from zero; the bounds held for the value as sent
    std::int32_t speed_kias = 0;
    bool heading_requested = false;  // "headingMode" or "headingDegrees" present
    bool heading_fields_valid = false;  // "headingMode" exactly "heading" and "headingDegrees" present
    std::string heading_fields_problem;  // when requested and not valid: which field and why, for the log
    std::optional<std::string> source;  // as it may be echoed: at most 256 bytes (bounded_echo)
};

struct FlightGuidanceRejection {
    std::string_view detail;
    // For the log: the field and what is wrong with its value ("targetSpeedKias 29.6 is not within
    // 30 to 600 kt."), the value as sent; empty when no field is to blame.
    std::string reason;
};

// The message's fields, or the detail that rejects it (schema version, then altitude, speed and
// mode). The heading fields are judged later, after the aircraft's controls, so they only mark
// the request.
std::variant<FlightGuidanceRequest, FlightGuidanceRejection> read_flight_guidance(TextView message);

// "flight director on, 6500 ft, FLC 91 KIAS": the words both log lines and the result share.
std::string flight_guidance_settings(std::string_view director_word, const FlightGuidanceRequest& request);

// The result for a request carried out; `heading_deg` when the heading was set, `source` as it is
// to be shown (the acknowledgement shows the request's source, the log line it made log-safe).
std::string flight_guidance_result(std::string_view director_word, const FlightGuidanceRequest& request,
                                   std::optional<double> heading_deg, std::optional<std::string_view> source);

// ---- The thin part: checks the aircraft, writes, fires, logs and answers ----

struct FlightGuidanceContext {
    const GuidanceBindings& bindings;
    VyReapply& vy_reapply;
    Network& network;
    const MonotonicClock& clock;
};

void handle_set_flight_guidance(const CommandRequest& request, FlightGuidanceContext& context);

}  // namespace corvisk
