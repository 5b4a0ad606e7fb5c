#pragma once
// X-Plane's flight plan files (.fms): the current version 1100 and the legacy version 3, read
// for the route they hold and the approach they name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvisk-cli/messages.h"

namespace corvisk::cli {

struct FmsPlan {
    // In file order; the type is "airport", "ndb", "vor", "fix" or "coordinate" after the
    // entry's code (1, 2, 3, 11, 28).
    std::vector<RouteWaypoint> waypoints;
    // Version 1100 with ADES, DESRWY and APP (APPTRANS the transition when present).
    std::optional<RouteApproach> approach;
};

// The plan in `text`, the whole file; `name` is how errors name it. Version 1100: "I" or "A",
// "1100 Version", header lines (CYCLE, ADEP/DEP, DEPRWY, SID, SIDTRANS, ADES/DES, DESRWY, STAR,
// STARTRANS, APP, APPTRANS), "NUMENR N" and N entries "CODE ID VIA ALTITUDE LAT LON". Version 3:
// "I" or "A", "3 version", two whole-number lines, then entries "CODE ID ALTITUDE LAT LON" to the
// end. Fields are split by spaces or tabs; CRLF line ends and blank lines are taken. A malformed
// file returns absent with `error` as "NAME:LINE: what is wrong"; so does a point the plug-in
// would refuse (see point_problem), so the line is named.
std::optional<FmsPlan> parse_fms(std::string_view text, std::string_view name, std::string& error);

// Reads FILE ("-": standard input) as read_payload does and parses it; `error` is read_payload's
// or parse_fms's.
std::optional<FmsPlan> read_fms_file(const std::string& file, std::string& error);

}  // namespace corvisk::cli
