#pragma once
// What the navigation database, the navigation data files and the FMS share inside libsimhost.
// Not part of the interface.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "state.h"

namespace simhost::detail {

// The entries the FMS can hold (XPLMSetFMSFlightPlanEntryInfo): airports, fixes and the radio
// beacons VOR, NDB and TACAN. Procedure legs are resolved among these only.
inline constexpr XPLMNavType kFmsNavTypes =
    xplm_Nav_Airport | xplm_Nav_NDB | xplm_Nav_VOR | xplm_Nav_Fix | xplm_Nav_TACAN;

inline constexpr double kMetresPerNauticalMile = 1852.0;

// Words separated by spaces or tabs.
std::vector<std::string> split_words(std::string_view line);
// A whole-text decimal number (no locale, no leading '+', no trailing text).
bool parse_number(std::string_view text, double& out);

// Great-circle distance in nautical miles.
double distance_nm(double lat1, double lon1, double lat2, double lon2);

// The navaid of a reference, or nullptr when the database has none.
const Navaid* navaid_of(XPLMNavRef ref);

// The database entry with exactly this identifier, of a type in `types`, nearest the point, at
// most `within_nm` away (no limit when absent); XPLM_NAV_NOT_FOUND when there is none.
XPLMNavRef nearest_with_id(const std::vector<Navaid>& navaids, std::string_view id, XPLMNavType types, double latitude,
                           double longitude, std::optional<double> within_nm = std::nullopt);

// Resolves a procedure's airport and legs in `navaids`; on failure `error` names the identifier
// that is not there.
std::optional<StoredProcedure> resolve_procedure(const std::vector<Navaid>& navaids, const Procedure& procedure,
                                                 std::string& error);
// Adds a resolved procedure, replacing one with the same airport, name, runway and transition.
void store_procedure(Navigation& nav, StoredProcedure procedure);

// ---- The X-Plane 11 flight plan text (1100) ----

struct FlightPlanLine {
    int code = 0;  // 1 airport, 2 NDB, 3 VOR, 11 fix, 28 lat/lon; others as a fix
    std::string id;
    std::string via;
    double altitude_ft = 0.0;
    double latitude = 0.0;
    double longitude = 0.0;
};

struct FlightPlanText {
    std::string cycle;
    std::string departure;  // ADEP (airport) or DEP (other point)
    bool departure_is_airport = false;
    std::string departure_runway;
    std::string destination;  // ADES (airport) or DES (other point)
    bool destination_is_airport = false;
    std::string destination_runway;
    std::string approach;             // APP
    std::string approach_transition;  // APPTRANS
    std::vector<FlightPlanLine> entries;
};

// Reads a whole text; nullopt with `error` set ("line N: ...") when it is not a well-formed 1100
// flight plan. Any bytes are safe: the text need not end in a line feed or be NUL-free.
std::optional<FlightPlanText> parse_flight_plan(std::string_view text, std::string& error);

// The entry type a line's code stands for, and back (a TACAN is written as a VOR).
XPLMNavType nav_type_of_code(int code);
int code_of_nav_type(XPLMNavType type);

// The airport the saved text's ADES line names: the last read text's ADES airport until its entry
// leaves plan 0 (the route need not end there), else a last entry that is an airport.
std::optional<std::string> destination_airport(const FmsPlan& plan, const LoadedPlan& loaded);

// The procedure the last read text loaded, while its airport is the plan's destination airport.
const Procedure* accepted_procedure(const FmsPlan& plan, const LoadedPlan& loaded);

// Plan 0 as XPLMSaveFMSFlightPlan writes it, with what the last read text said.
std::string render_flight_plan(const FmsPlan& plan, const LoadedPlan& loaded);

}  // namespace simhost::detail
