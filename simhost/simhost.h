#pragma once
// libsimhost: the headless stand-in for X-Plane. It defines every XPLM function the plug-in calls
// (declared in sdk/xplm.h) over in-memory state, and offers this C++ interface to the host program
// and to in-process tests for shaping and inspecting that state.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "xplm.h"

// <windows.h> turns DrawState into DrawStateA with a macro; the struct below is ours.
#if defined(DrawState)
#undef DrawState
#endif

// On Windows libsimhost is XPLM_64.dll, so the host program reaches this interface across the DLL
// boundary; the DLL is built with XPLM_BUILDING_HOST, like its XPLM exports.
#if defined(_WIN32)
#if defined(XPLM_BUILDING_HOST)
#define SIMHOST_API __declspec(dllexport)
#else
#define SIMHOST_API __declspec(dllimport)
#endif
#else
#define SIMHOST_API __attribute__((visibility("default")))
#endif

namespace simhost {

enum class Profile {
    xp12,     // X-Plane 12's own dataref set: names the plug-in tries that 12 lacks are missing
    complete  // every path the plug-in names exists, typed like its nearest X-Plane 12 relative
};

// The host's virtual clock dataref (double, read-only), published by reset(..., true).
inline constexpr const char* kClockDataref = "corvisk/host/monotonic_ns";
// Where the virtual clock starts after reset: one second, so that zero keeps meaning "never".
inline constexpr std::int64_t kClockStartNs = 1'000'000'000;
// One frame at 60 frames per second, for negative flight-loop intervals ("call in N frames"),
// rounded down so that sixty frames fit in a second.
inline constexpr std::int64_t kFrameNs = 16'666'666;

// Forget everything (datarefs, commands, log, flight loops, placements, withheld functions) and lay
// out `profile`.
// With `virtual_clock` the double dataref "corvisk/host/monotonic_ns" is published, starting at
// 1 second; without it the plug-in falls back to its own steady clock.
// Dataref handles stay valid pointers for the life of the process (as in X-Plane); a handle whose
// name the new layout lacks is simply no longer good.
SIMHOST_API void reset(Profile profile = Profile::xp12, bool virtual_clock = true);
// "xp12" / "complete" to a profile; nullopt for anything else.
SIMHOST_API std::optional<Profile> parse_profile(const std::string& name);

// ---- Shaping the simulated aircraft (before the plug-in starts) ----
SIMHOST_API void remove_dataref(const std::string& path);
SIMHOST_API void make_readonly(const std::string& path);
// Adds or replaces a dataref. `types` is a mask of xplmType_* bits; `size` is the element count of
// array types (ignored for scalars). Values start at zero.
SIMHOST_API void define_dataref(const std::string& path, XPLMDataTypeID types, int size, bool writable);
SIMHOST_API void set_system_path(const std::string& root_with_trailing_separator);
SIMHOST_API std::string system_path();

// ---- The X-Plane 12 release modelled ----
// Each release exports the SDK functions of its SDK version (the SDK's downloads page: XPLM400 is
// X-Plane 12.04, XPLM411 12.1.0, SDK 4.2.0 12.3.0): XPLMFindSymbol answers only those,
// XPLMGetVersions names the release, and before 12.3 XPLMGetWeatherAtLocation fills only the
// version-1 record (424 bytes). The default is the newest.
enum class XPlaneRelease { v12_00, v12_04, v12_1, v12_3, v12_4 };
// "12.00", "12.04", "12.1", "12.3", "12.4"; nullopt for anything else.
SIMHOST_API std::optional<XPlaneRelease> parse_xplane_release(const std::string& text);
// Until reset (which brings back the newest).
SIMHOST_API void set_xplane_release(XPlaneRelease release);
SIMHOST_API XPlaneRelease xplane_release();
// The release that first exported an SDK function the host defines (12.00 for those every X-Plane
// 12 has); nullopt for a name the host does not define.
SIMHOST_API std::optional<XPlaneRelease> first_release_of(const std::string& function);

// ---- Simulator functions by name (XPLMFindSymbol) ----
// XPLMFindSymbol answers with the address of every XPLM function libsimhost defines (all of
// sdk/xplm.h), and null for other names. A withheld function is answered with null until reset,
// as by an X-Plane older than it; a plug-in that imports it directly still binds to it.
// False (and nothing withheld) when libsimhost defines no function of that name.
SIMHOST_API bool withhold_function(const std::string& name);
// Every function name XPLMFindSymbol knows, sorted.
SIMHOST_API std::vector<std::string> function_names();
// Every name the plug-in asked XPLMFindSymbol for since reset, in order, found or not.
SIMHOST_API std::vector<std::string> find_symbol_requests();

// ---- Violations ----
// What the plug-in did since reset that X-Plane forbids or that would break the simulator, one
// line each, in order (docs/simhost.md lists them). Such a call is recorded and otherwise ignored.
// Among them: a value that is not finite, or a position off the globe, handed to a dataref write,
// XPLMPlaceUserAtLocation, a weather report or an FMS entry; the weather call rules; a call from a
// thread other than the main one.
SIMHOST_API std::vector<std::string> violations();
// SDK calls are allowed from the thread that made or last reset the state only (X-Plane 12.4 ends
// a plug-in that calls from another). A test that runs plug-in code on a worker it watches (while
// the main thread waits) hands the role over with this, and takes it back after the join.
SIMHOST_API void make_calling_thread_main();

// ---- Dataref values (bypass writability, as the simulator itself would) ----
// Scalars are one element; arrays all of theirs. False when the path is unknown.
// An array also accepts fewer values than its size: they replace its first elements. More values
// than elements, or none, are refused. Values are stored as the dataref's type holds them (float
// rounding, integers rounded half away from zero).
SIMHOST_API bool set_value(const std::string& path, const std::vector<double>& values);
SIMHOST_API std::optional<std::vector<double>> get_value(const std::string& path);
SIMHOST_API bool has_dataref(const std::string& path);
// How often the plug-in wrote this dataref through any XPLMSetData* call (refused writes excluded).
SIMHOST_API int write_count(const std::string& path);

struct DatarefInfo {
    XPLMDataTypeID types = xplmType_Unknown;
    int size = 1;  // element count; 1 for scalars
    bool writable = false;
};
SIMHOST_API std::optional<DatarefInfo> dataref_info(const std::string& path);
// Every present dataref path, sorted.
SIMHOST_API std::vector<std::string> dataref_paths();

// ---- Commands ----
SIMHOST_API int command_fire_count(const std::string& path);
// Every command fired since reset, in firing order.
SIMHOST_API std::vector<std::string> fired_commands();
// Every known command path with its fire count, in path order.
SIMHOST_API std::vector<std::pair<std::string, int>> commands();
// Models aircraft or versions with more or fewer commands; handles stay valid as for datarefs.
SIMHOST_API void define_command(const std::string& path);
SIMHOST_API void remove_command(const std::string& path);
// Presses and releases the command as a pilot's key or button does (XPLMCommandOnce): counted, and
// each registered handler called with xplm_CommandBegin, then xplm_CommandEnd (before-handlers
// first; one that answers 0 ends that phase). False when there is no such command.
SIMHOST_API bool fire_command(const std::string& path);
// What XPLMCreateCommand gave the command; empty for the simulator's own.
SIMHOST_API std::string command_description(const std::string& path);
// How many handlers are registered on the command now.
SIMHOST_API int command_handler_count(const std::string& path);

// ---- Menus ----
// The Plugins menu tree as a pilot sees it: every item under it, depth first, each named by its
// path of item names joined with '/' (e.g. "Corvisk/Show iPad"). An item that opens a submenu is
// not listed itself, only the items of its submenu.
struct MenuEntry {
    std::string path;
    XPLMMenuCheck check = xplm_Menu_NoCheck;
};
SIMHOST_API std::vector<MenuEntry> menu_entries();
enum class MenuPick {
    ok,          // the item's menu handler was called with the menu's and the item's references
    no_item,     // no listed item has this path
    no_handler,  // its menu has no handler
};
// Picks the item as a pilot does with the mouse.
SIMHOST_API MenuPick pick_menu_item(const std::string& path);

// ---- Log ----
// Everything passed to XPLMDebugString, concatenated unchanged.
SIMHOST_API const std::string& log_text();
// log_text split at line feeds (the final empty piece dropped).
SIMHOST_API std::vector<std::string> log_lines();
SIMHOST_API void clear_log();
// When set, every XPLMDebugString text is also written to stdout and flushed (the host program).
SIMHOST_API void echo_log_to_stdout(bool on);

// ---- Virtual clock ----
SIMHOST_API std::int64_t clock_ns();
SIMHOST_API void set_clock_ns(std::int64_t ns);
SIMHOST_API void advance(double seconds);

// ---- Flight loop ----
SIMHOST_API bool flight_loop_registered();
SIMHOST_API int flight_loop_register_count();
// Every XPLMUnregisterFlightLoopCallback call counts, also one that matched nothing.
SIMHOST_API int flight_loop_unregister_count();
// Interval the plug-in asked for at registration, or last returned from the callback.
SIMHOST_API float flight_loop_interval();
// Clock time at which the callback is next due; nullopt when none is registered or its interval
// is 0 (stopped). Positive intervals are seconds after the last call (at least 1 ms), negative
// ones -N frames of kFrameNs.
SIMHOST_API std::optional<std::int64_t> flight_loop_next_call_ns();
// How often the callback has been called since reset.
SIMHOST_API int tick_count();
// One call of the registered callback now; returns its result (0 when none is registered).
// The callback gets the clock time since its previous call (or its registration) as both elapsed
// arguments and the running tick count as the counter.
SIMHOST_API float tick();
// Tick, advance the virtual clock by the returned interval, repeat until `seconds` of virtual
// time have passed. Returns the number of ticks. Precisely: every call falling due before the end
// (due time < start + seconds) is made at its due time; then the clock stands at the end.
SIMHOST_API int run(double seconds);
// Runs `body` as the flight-loop callback runs, for in-process tests that hand a datagram to a
// plug-in's handler themselves: calls only allowed there (the weather set calls) are allowed, and
// what must end within one callback is checked when it returns.
SIMHOST_API void as_flight_loop_callback(const std::function<void()>& body);

// ---- Simple flight model for the real-time demo ----
// Moves position, heading, altitude, speeds and attitude by `dt` seconds of flight, and advances
// the simulator's zulu and local time. Follows what the plug-in asked: a fired level change flies
// to the altitude and speed preselects, a fired heading command holds the heading preselect, a
// placement flies a 3-degree final approach (docs/simhost.md). Nothing moves while
// sim/time/paused is set.
SIMHOST_API void step_flight_model(double dt);

// ---- User placement ----
struct Placement {
    double latitude = 0.0;
    double longitude = 0.0;
    float elevation_m_msl = 0.0f;
    float heading_true = 0.0f;
    float speed_mps = 0.0f;
};
// Arguments of the last XPLMPlaceUserAtLocation call since reset.
SIMHOST_API std::optional<Placement> last_placement();
SIMHOST_API int placement_count();
// How many placements have taken effect: X-Plane loads the scenery first, so a placement moves the
// aircraft (and re-initialises its speed, attitude, flaps and gear) only in the third frame (tick)
// after the request; a newer request replaces one still waiting.
SIMHOST_API int placements_taken_effect();
// How many frames a placement takes (default 3, until reset): a slow scenery load is longer. False,
// and nothing changed, for a count below 1.
SIMHOST_API bool set_placement_delay_frames(int frames);
// Ground height under the aircraft, used for y_agl (the model's terrain is flat).
SIMHOST_API void set_terrain_elevation(double metres_msl);

// ---- Navigation database ----
struct Navaid {
    XPLMNavType type = xplm_Nav_Unknown;
    float latitude = 0.0f;
    float longitude = 0.0f;
    float height_m = 0.0f;
    int frequency = 0;  // nav.dat convention: NDB in kHz, others in 10 kHz units (x100 MHz)
    float heading = 0.0f;
    std::string id;
    std::string name;
    bool in_local_region = true;  // XPLMGetNavAidInfo's one-byte outReg
};
// Adds a navaid to the database (empty after reset) and returns its reference.
SIMHOST_API XPLMNavRef add_navaid(const Navaid& navaid);
// Every navaid in the database, in reference order.
SIMHOST_API std::vector<Navaid> navaids();

// A published procedure of an airport: its legs, in order, are database fixes (any entry the FMS
// can hold: airport, NDB, VOR, fix or TACAN) named by identifier. A procedure with a transition
// lists all its legs, the transition's first.
struct Procedure {
    std::string airport;     // e.g. "KPDX"
    std::string name;        // as an FMS text's APP line names it, e.g. "I10R"
    std::string runway;      // as its DESRWY line names it, e.g. "RW10R"
    std::string transition;  // as its APPTRANS line names it; empty: none
    std::vector<std::string> fixes;
};
// Adds a procedure, replacing one with the same airport, name, runway and transition. Each leg is
// the database entry of that identifier nearest the airport, resolved now. False (and nothing
// added) when the airport or a leg is not in the database; `error` then says which.
SIMHOST_API bool add_procedure(const Procedure& procedure, std::string* error = nullptr);
SIMHOST_API std::vector<Procedure> procedures();

// Navigation type names: the SDK's xplm_Nav_* names without the prefix, in lower case ("airport",
// "ndb", "vor", "ils", "localizer", "glideslope", "outermarker", "middlemarker", "innermarker",
// "fix", "dme", "latlon", "tacan"). nav_type_name gives "unknown" for anything else.
SIMHOST_API std::optional<XPLMNavType> parse_nav_type(const std::string& name);
SIMHOST_API std::string nav_type_name(XPLMNavType type);

// The navigation data text format (docs/simhost.md), one line split into words, without its
// keyword: "TYPE ID LAT LON [freq=F] [NAME...]" for a database entry, "AIRPORT PROCEDURE RUNWAY
// TRANSITION|- FIX [FIX...]" for a procedure. On failure `error` says what is wrong.
SIMHOST_API std::optional<Navaid> parse_navaid(const std::vector<std::string>& words, std::string& error);
SIMHOST_API std::optional<Procedure> parse_procedure(const std::vector<std::string>& words, std::string& error);
// Adds every entry and procedure of a navigation data file. All or nothing: on any fault nothing
// is added and `error` reads "FILE:LINE: what is wrong" (or "FILE: cannot read").
SIMHOST_API bool load_navdata(const std::string& path, std::string& error);
// Adds `count` generated entries spread over the globe, to give the database a real one's size:
// IDs "ZZ" and base-36 digits (no real identifier starts so), types airport, NDB, VOR, fix, TACAN
// and DME in turn, the same ones on every call after reset. Returns the first one's reference.
SIMHOST_API XPLMNavRef add_generated_navaids(int count);

// ---- FMS ----
struct FmsEntry {
    XPLMNavType type = xplm_Nav_Unknown;
    std::string id;
    XPLMNavRef ref = XPLM_NAV_NOT_FOUND;
    int altitude_ft = 0;
    float latitude = 0.0f;
    float longitude = 0.0f;
};
// The aircraft has the pilot's and copilot's primary, approach and temporary plans (all six);
// they start empty and hold at most kFmsMaxEntries entries each.
inline constexpr int kFmsMaxEntries = 100;
// After any change of a plan (a load, a set or cleared entry, procedure legs arriving) its entries'
// database references read as XPLM_NAV_NOT_FOUND through XPLMGetFMSFlightPlanEntryInfo for this
// long of the virtual clock, as X-Plane looks them up asynchronously. fms_entries() shows them.
inline constexpr std::int64_t kFmsReferenceDelayNs = 1'000'000'000;
SIMHOST_API std::vector<FmsEntry> fms_entries(XPLMNavFlightPlan plan);
// Replaces a plan (at most kFmsMaxEntries entries are kept); its indexes go back to 0 and no
// direct-to. The plan is a settled one: its references read back at once.
SIMHOST_API void set_fms_entries(XPLMNavFlightPlan plan, const std::vector<FmsEntry>& entries);
// Index last passed to XPLMSetDirectToFMSFlightPlanEntry, or -1.
SIMHOST_API int fms_direct_to_entry(XPLMNavFlightPlan plan);
// What XPLMGetDisplayedFMSFlightPlanEntry and XPLMGetDestinationFMSFlightPlanEntry answer.
SIMHOST_API int fms_displayed_entry(XPLMNavFlightPlan plan);
SIMHOST_API int fms_destination_entry(XPLMNavFlightPlan plan);

// XPLMLoadFMSFlightPlan(0, ...) reads an X-Plane 11 (1100) flight plan text into plan 0. When
// its APP line names a procedure of the database (for its ADES airport, DESRWY runway and
// APPTRANS transition) the procedure is accepted: the saved text names it at once, and its legs
// arrive in the procedure plan when the delay-th flight-loop call after the load begins.
// Every text handed to XPLMLoadFMSFlightPlan since reset, in order, refused ones too.
SIMHOST_API const std::vector<std::string>& fms_loaded_texts();
// Why the last text was refused (plan 0 then stayed as it was); empty when it was read.
SIMHOST_API std::string fms_load_error();
// The procedure the last read text loaded, while its airport is still the plan's destination.
SIMHOST_API std::optional<Procedure> fms_accepted_procedure();
// Whether an accepted procedure's legs are still on their way.
SIMHOST_API bool fms_procedure_pending();
// Where accepted legs go: xplm_Fpl_Pilot_Approach (2, the default) replaces that plan with them;
// xplm_Fpl_Pilot_Primary (0) inserts them before plan 0's last (destination) entry. False, and
// nothing changed, for any other plan.
SIMHOST_API bool set_procedure_plan(XPLMNavFlightPlan plan);
// How many flight-loop calls after the load the legs arrive (default 3; 0: within the load).
// False, and nothing changed, for a negative count.
SIMHOST_API bool set_procedure_delay(int calls);
// What XPLMSaveFMSFlightPlan(0, ...) writes: plan 0 in the 1100 format, or the text given to
// set_fms_saved_text after the last load.
SIMHOST_API std::string fms_saved_text();
// Replaces the rendering until the next XPLMLoadFMSFlightPlan call, so a test can make the
// read-back say anything.
SIMHOST_API void set_fms_saved_text(const std::string& text);
// A coordinate as FMS texts write it: six decimals of the float's shortest decimal form, so that
// a value read from such a text is written back as it was ("47.449000", never "47.449001").
SIMHOST_API std::string fms_decimal_text(float value);

// ---- Weather engine ----
// XPLMBeginWeatherUpdate, XPLMSetWeatherAtLocation / XPLMSetWeatherAtAirport and
// XPLMEndWeatherUpdate are recorded; XPLMGetWeatherAtLocation answers from the reports in effect or
// the scene weather (the region weather datarefs), and the scene follows the report nearest the
// aircraft (docs/simhost.md, "Weather engine").
struct WeatherReport {
    bool at_airport = false;
    std::string airport_id;  // at_airport only
    double latitude = 0.0;   // location reports only
    double longitude = 0.0;
    double altitude_m = 0.0;
    XPLMWeatherInfo_t info{};  // as passed; an older, shorter layout leaves the rest zero
};
struct WeatherUpdate {
    std::vector<WeatherReport> reports;
    bool ended = false;  // XPLMEndWeatherUpdate was called
    bool incremental = false;
    bool update_immediately = false;
    std::int64_t ended_ns = 0;      // clock time of XPLMEndWeatherUpdate
    std::int64_t effective_ns = 0;  // when the scene has blended to it: at once, or the blend time later
};
// How long an update ended without updateImmediately takes to reach the scene (simulator time;
// X-Plane blends it in over the next one to two minutes). Default 90 s, until reset.
SIMHOST_API void set_weather_blend_seconds(double seconds);
// The altitudes (metres MSL) of the 13 levels of the engine's wind, temperature, dew point and
// turbulence profiles: the standard pressure levels 1000, 950, 925, 900, 850, 800, 700, 600, 500,
// 400, 300, 250 and 200 hPa in the standard atmosphere. Element i of the region wind, dew point and
// turbulence arrays is level i, and so is wind_layers[i] of an answer.
inline constexpr std::array<double, XPLM_NUM_WIND_LAYERS> kWeatherLevelAltitudesM = {
    111.0, 540.0, 762.0, 988.0, 1457.0, 1949.0, 3012.0, 4206.0, 5574.0, 7185.0, 9164.0, 10363.0, 11784.0};

// Every update since reset, in order, each with the reports set between its begin and end.
SIMHOST_API const std::vector<WeatherUpdate>& weather_updates();
// Update k as the weather-update verb shows it, one line of JSON: k = 1 is the first, -1 the
// last; nullopt for any other k.
SIMHOST_API std::optional<std::string> weather_update_json(int k);
// How often XPLMGetWeatherAtLocation was asked since reset, whatever it answered.
SIMHOST_API int weather_query_count();

// Shaping the answers of XPLMGetWeatherAtLocation (until reset or reset_weather_answer):
// Every later filled answer gets `value` in `field`, named as the SDK names it ("visibility",
// "cloud_layers[0].coverage", "wind_layers[12].speed", "temp_layers[3]"). Overrides add up; a
// field given again takes the new value. False, and nothing changed, for an unknown field or, for
// the int fields structSize and wave_dir, a value that is not a whole number.
SIMHOST_API bool set_weather_answer_override(const std::string& field, double value);
// Every field name the overrides take, in the record's layout order: "structSize",
// "temperature_alt", ..., "wind_layers[0].alt_msl", ..., "max_altitude_msl_ft".
SIMHOST_API std::vector<std::string> weather_field_names();
// Whether set_weather_answer_override would take this value for this field.
SIMHOST_API bool weather_field_accepts(const std::string& field, double value);
// While set, answers leave the caller's record as passed and return 0 (overrides wait unused).
SIMHOST_API void set_weather_answer_unfilled(bool unfilled);
// Back to the default answers: no overrides, filled.
SIMHOST_API void reset_weather_answer();

// ---- Graphics and avionics devices ----
// Avionics screens are drawn with a real OpenGL context, made on the first draw and kept current
// on the calling thread from then on: EGL with Mesa's software renderer on Linux (no display
// needed), WGL on a hidden window on Windows (under Wine: needs an X server, e.g. xvfb-run).
// Without a context everything below still works, only nothing is drawn.

// Whether drawing is possible: makes the context if there is none yet (as the first draw would).
SIMHOST_API bool graphics_available();

// How many texture numbers XPLMGenerateTextureNumbers handed out since reset. With a context
// current they come from glGenTextures, otherwise they count up from 1.
SIMHOST_API int texture_numbers_generated();
// Texture bound to `unit` by the last XPLMBindTexture2d, 0 when none.
SIMHOST_API int bound_texture(int unit);
// The arguments of an XPLMSetGraphicsState call.
struct GraphicsState {
    bool fog = false;
    int texture_units = 0;
    bool lighting = false;
    bool alpha_testing = false;
    bool alpha_blending = false;
    bool depth_testing = false;
    bool depth_writing = false;
};
// The last XPLMSetGraphicsState call since reset; nullopt when there was none.
SIMHOST_API std::optional<GraphicsState> last_graphics_state();

struct AvionicsDevice {
    XPLMAvionicsID handle = nullptr;
    XPLMCreateAvionics_t params{};  // the record as passed (its text pointers are not owned)
    std::string device_id;
    std::string device_name;
    bool alive = true;
    bool bound = false;             // the loaded aircraft's cockpit binds its ID (aircraft_binds_device)
    bool popup_visible = false;     // XPLMSetAvionicsPopupVisible; a new device's pop-up is hidden
    int redraw_requests = 0;        // XPLMAvionicsNeedsDrawing calls
    int draws = 0;                  // screen draws (draw_avionics, real-time frames)
    int redraw_requests_drawn = 0;  // redraw_requests as it stood when the last draw began
};
// Every device created since reset, in creation order, destroyed ones too (alive false).
SIMHOST_API std::vector<AvionicsDevice> avionics_devices();
// Every call of the avionics device functions since reset, whatever it did.
struct AvionicsCalls {
    int create = 0;          // XPLMCreateAvionicsEx, refused ones included
    int create_refused = 0;  // of those, answered with null
    int destroy = 0;
    int is_bound = 0;
    int needs_drawing = 0;
    int set_popup_visible = 0;
    int is_popup_visible = 0;
};
SIMHOST_API AvionicsCalls avionics_calls();
// While set (until reset), XPLMCreateAvionicsEx answers null, as a simulator that cannot make the
// device does.
SIMHOST_API void fail_avionics_creation(bool fail);
// The loaded aircraft's cockpit binds a device of this ID (ATTR_cockpit_device), now and for every
// device of that ID created later, until reset. The stock aircraft bind no plug-in device, so by
// default a device is shown only while its pop-up is visible. False (and nothing bound) for an ID
// XPLMCreateAvionicsEx would refuse (empty, or with white space).
SIMHOST_API bool aircraft_binds_device(const std::string& device_id);
// Whether the simulator shows the live device of this ID, and where; nullopt when there is none.
struct DeviceVisibility {
    bool bound = false;
    bool popup_visible = false;
};
SIMHOST_API std::optional<DeviceVisibility> avionics_visibility(const std::string& device_id);

// What every pixel of a fresh screen holds before the device draws: loud, so a pixel the plug-in
// left undrawn shows.
inline constexpr std::array<std::uint8_t, 4> kUndrawnPixel = {255, 0, 255, 255};

enum class DrawResult {
    ok,
    no_device,     // no live device with that ID
    not_shown,     // neither bound by the aircraft nor in a visible pop-up: the simulator draws nothing
    no_graphics,   // no context, or no framebuffer of the device's screen size
    cannot_write,  // drawn, but the picture could not be written
};
// Draws the live device's screen as the simulator does when it renders the panel: a fresh
// framebuffer of screenWidth x screenHeight filled with kUndrawnPixel, viewport (0, 0, w, h),
// projection glOrtho(0, w, 0, h, -1, 1) with an identity modelview (device pixels, origin bottom
// left), and state a careless device would draw wrongly with (face culling of front faces, a
// whole-screen scissor test and alpha blending all on; clear colour 0,0,0,0); then its draw
// callback (none: the screen stays undrawn), and the pixels read back as the last drawn screen.
// With a path, also writes that screen as a PNG file. The callback is not called without
// graphics.
SIMHOST_API DrawResult draw_avionics(const std::string& device_id, const std::string& png_path = {});
// Draws every shown live device whose redraw requests grew since its last draw began, in creation
// order (the real-time frame does this). A device not shown keeps its request until it is. Returns each such device's
// ID with its draw's result.
SIMHOST_API std::vector<std::pair<std::string, DrawResult>> draw_requested_avionics(const std::string& png_path = {});
// Runs `body` as a device's draw callback runs, for in-process tests and benchmarks that draw
// themselves: XPLMSetGraphicsState and XPLMBindTexture2d are allowed only there (elsewhere each
// call is a violation and is not carried out).
SIMHOST_API void as_draw_callback(const std::function<void()>& body);

// The last drawn screen: RGBA bytes, the top row first.
struct Screen {
    std::string device_id;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};
SIMHOST_API std::optional<Screen> drawn_screen();
// One pixel of the last drawn screen, x to the right and y down from the top row; nullopt
// outside it or before any draw.
SIMHOST_API std::optional<std::array<std::uint8_t, 4>> drawn_pixel(int x, int y);
// GL state as the last draw's callback left it (both false before any draw; drawn_screen tells
// whether there was one).
struct DrawState {
    bool cull_face = false;
    bool scissor_test = false;
};
SIMHOST_API DrawState last_draw_state();

// The live device's screen callbacks, called as the simulator calls them for a click, a
// right-click or a wheel turn on the screen (x, y in device pixels, origin bottom left; status
// xplm_MouseDown, xplm_MouseDrag or xplm_MouseUp). Nullopt when there is no such live device, it
// is not shown (nothing to click on), or it has no such callback.
SIMHOST_API std::optional<int> avionics_touch(const std::string& device_id, int x, int y, XPLMMouseStatus status);
SIMHOST_API std::optional<int> avionics_right_touch(const std::string& device_id, int x, int y, XPLMMouseStatus status);
SIMHOST_API std::optional<int> avionics_scroll(const std::string& device_id, int x, int y, int wheel, int clicks);
// The brightness callback's answer for the given rheostat, ambient brightness and bus voltage
// ratios (the simulator's full-bright panel by default); as for the pointer calls, only for a shown
// device. A device the aircraft does not bind is on no bus: it gets -1 for the bus voltage ratio.
SIMHOST_API std::optional<float> avionics_brightness(const std::string& device_id, float rheostat = 1.0f,
                                                     float ambient = 1.0f, float bus_volts = 1.0f);
// Moves the system's mouse cursor to desktop pixel (x, y) (SetCursorPos), so that a device
// reading the cursor during a drag sees it move. False where there is no such cursor (Linux).
SIMHOST_API bool move_system_cursor(int x, int y);

}  // namespace simhost
