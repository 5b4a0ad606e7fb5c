#pragma once
// libsimhost's process-wide state, shared by its translation units. Not part of the interface.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "simhost.h"

namespace simhost::detail {

struct Dataref {
    std::string name;
    XPLMDataTypeID types = xplmType_Unknown;
    int size = 1;
    bool writable = false;
    bool present = false;
    std::vector<double> values;  // max(size, 1) elements, stored as the type holds them
    int writes = 0;
};

struct CommandHandler {
    XPLMCommandCallback_f callback = nullptr;
    bool before = false;
    void* refcon = nullptr;
};

struct Command {
    std::string name;
    bool present = false;
    int fired = 0;
    std::string description;               // as XPLMCreateCommand gave it; empty for the simulator's own
    std::vector<CommandHandler> handlers;  // in registration order
};

// A menu of the menu tree: the Plugins menu (made at reset) or one a plug-in made. Records are
// never freed, so a handle the plug-in holds is always a valid pointer; `alive` says whether it is
// still a menu.
struct Menu;
struct MenuItem {
    std::string name;
    void* item_ref = nullptr;
    XPLMMenuCheck check = xplm_Menu_NoCheck;
    Menu* submenu = nullptr;  // the menu XPLMCreateMenu hung on this item
};
struct Menu {
    std::string name;
    XPLMMenuHandler_f handler = nullptr;
    void* menu_ref = nullptr;
    Menu* parent = nullptr;
    std::vector<MenuItem> items;
    bool alive = true;
};

struct FlightLoop {
    XPLMFlightLoop_f callback = nullptr;
    void* refcon = nullptr;
    float interval = 0.0f;
    std::int64_t last_call_ns = 0;  // or registration time before the first call
};

struct FmsPlan {
    std::vector<FmsEntry> entries;
    int displayed = 0;
    int destination = 0;
    int direct_to = -1;
    // Clock time from which the entries' database references read back: X-Plane looks them up
    // asynchronously after every change of the plan.
    std::int64_t references_from_ns = 0;
};

struct StoredProcedure {
    Procedure procedure;
    std::vector<XPLMNavRef> legs;  // resolved when added, one per fix
};

// What the last flight plan text that was read said beyond its entries, for the saved rendering.
struct LoadedPlan {
    std::string cycle;
    std::string departure;  // the ADEP airport, empty for none
    std::string departure_runway;
    std::string destination;  // the ADES airport, empty for none
    std::string destination_runway;
    std::optional<Procedure> procedure;  // the accepted one
};

// Legs of an accepted procedure on their way into the procedure plan.
struct PendingProcedure {
    std::vector<FmsEntry> legs;
    int due_tick = 0;  // delivered when this flight-loop call begins
};

// A placement takes effect when this many flight-loop calls after the request have begun.
inline constexpr int kPlacementDelayCalls = 3;
struct PendingPlacement {
    Placement placement;
    int due_frame = 0;
};

// Procedure legs go to the pilot's approach plan unless the host says otherwise.
inline constexpr XPLMNavFlightPlan kDefaultProcedurePlan = xplm_Fpl_Pilot_Approach;
inline constexpr int kDefaultProcedureDelay = 3;

// The navigation database, its procedures and the FMS; all of it starts afresh at reset.
struct Navigation {
    std::vector<Navaid> navaids;
    std::vector<StoredProcedure> procedures;
    std::array<FmsPlan, 6> fms;
    std::vector<std::string> loaded_texts;
    std::string load_error;
    LoadedPlan loaded;
    std::optional<PendingProcedure> pending;
    std::optional<std::string> saved_override;
    XPLMNavFlightPlan procedure_plan = kDefaultProcedurePlan;
    int procedure_delay = kDefaultProcedureDelay;
};

// What the demo flight model is following: its own gentle pattern, an FLC climb or descent the
// autopilot was asked for, or a final approach the aircraft was placed on. Fire and placement
// counts already acted on tell new requests from old ones.
enum class FlightMode { cruise, flc, approach };
struct FlightModelState {
    FlightMode mode = FlightMode::cruise;
    bool heading_hold = false;
    int level_change_seen = 0;
    int heading_seen = 0;
    int placements_seen = 0;
    double vertical_speed_fpm = 0.0;  // eased towards what the mode asks for
};

struct State {
    // Records are never freed, so a handle the plug-in holds is always a valid pointer; `present`
    // says whether the current layout has the name.
    std::vector<std::unique_ptr<Dataref>> dataref_store;
    std::map<std::string, Dataref*, std::less<>> datarefs;
    std::unordered_set<const void*> dataref_handles;
    std::vector<std::unique_ptr<Command>> command_store;
    std::map<std::string, Command*, std::less<>> commands;
    std::unordered_set<const void*> command_handles;
    std::vector<std::string> fired_commands;  // every XPLMCommandOnce, in order

    std::vector<std::unique_ptr<Menu>> menu_store;
    std::unordered_set<const void*> menu_handles;
    Menu* plugins_menu = nullptr;

    std::string log;
    bool echo = false;
    std::string system_path;

    std::int64_t clock_ns = kClockStartNs;
    std::optional<FlightLoop> loop;
    int register_count = 0;
    int unregister_count = 0;
    int ticks = 0;
    float last_interval = 0.0f;
    bool in_callback = false;
    bool in_draw_callback = false;  // an avionics screen's draw callback is running

    std::optional<Placement> placement;
    int placements = 0;
    std::optional<PendingPlacement> pending_placement;
    int placements_effective = 0;
    int frames = 0;  // every tick() is a frame, whether a flight loop is registered or not
    int placement_delay_frames = kPlacementDelayCalls;
    double terrain_m = 0.0;
    double model_time_s = 0.0;  // phase of the demo flight model's climbs and descents
    FlightModelState flight_model;

    Navigation navigation;

    std::vector<WeatherUpdate> weather;
    bool weather_open = false;
    std::int64_t weather_blend_ns = 90'000'000'000;
    // The newest update the scene has taken (index + 1; 0: none yet).
    std::size_t weather_scene_update = 0;
    int weather_queries = 0;
    std::map<std::string, double, std::less<>> weather_overrides;  // by SDK field name
    bool weather_unfilled = false;
    // The report the scene weather last took its values from: update and report index.
    std::optional<std::pair<std::size_t, std::size_t>> weather_scene_source;

    int textures_generated = 0;
    std::map<int, int> bound_textures;
    std::optional<GraphicsState> graphics_state;                  // the last XPLMSetGraphicsState
    std::vector<std::unique_ptr<AvionicsDevice>> avionics_store;  // never freed, like datarefs
    std::vector<AvionicsDevice*> avionics_current;                // created since reset
    std::unordered_set<const void*> avionics_handles;
    AvionicsCalls avionics_calls;
    bool fail_avionics = false;
    std::set<std::string, std::less<>> aircraft_bound_devices;  // IDs the loaded aircraft's cockpit binds
    std::optional<Screen> drawn_screen;
    DrawState last_draw_state;

    XPlaneRelease release = XPlaneRelease::v12_4;
    std::set<std::string, std::less<>> withheld_functions;  // XPLMFindSymbol answers null for these
    std::vector<std::string> symbol_requests;               // every XPLMFindSymbol name, in order

    std::vector<std::string> violations;  // what the plug-in did that the simulator forbids, in order
    std::thread::id main_thread = std::this_thread::get_id();  // the thread that made or reset the state
};

// The state, laid out with the default profile on first use so that a plug-in calling the API
// before any reset still meets X-Plane 12's datarefs.
State& state();

// Finds a present dataref by name; nullptr when unknown.
Dataref* find(std::string_view path);
// A handle passed in by the plug-in, if it names a present dataref.
Dataref* from_handle(const void* handle);
// Defines (or redefines) a dataref and fills its values; used by the profiles.
Dataref& define(State& s, const std::string& path, XPLMDataTypeID types, int size, bool writable,
                const std::vector<double>& values = {});
// Rounds a value to what the dataref's type can hold.
double canonical(const Dataref& ref, double value);
// Host-side scalar access by name (element 0); writes bypass writability. Missing names read as
// `fallback` and are not written.
double read(std::string_view path, double fallback = 0.0);
void write(std::string_view path, double value);

void lay_out_profile(State& s, Profile profile, bool virtual_clock);
// Makes a command known (again), keeping its handle.
void add_command(State& s, const std::string& path);
// Standard-atmosphere helpers shared by the profiles and the flight model.
double pressure_at_pa(double altitude_m, double qnh_pa);
double temperature_at_c(double altitude_m, double sealevel_c);
// The model's terrain height and magnetic variation (east positive) around its airport.
inline constexpr double kDefaultTerrainM = 2.0;
inline constexpr double kMagneticVariationDeg = 13.0;
// Keeps the clock dataref (when published) equal to the clock.
void publish_clock(State& s);
// Called after each flight-model step: when another report is now the nearest to the aircraft,
// the scene weather takes its values.
void follow_weather_reports(State& s);
// Called after each flight-loop call: an update whose blend time has passed reaches the scene; a
// weather update begun in the callback and not ended there is a violation.
void settle_weather(State& s);
// Called whenever the clock moves: an update whose blend time has passed reaches the scene.
void blend_weather(State& s);
// Called as each flight-loop call begins (the tick count already counts it): delivers the legs
// of an accepted procedure when they are due.
void deliver_due_procedure(State& s);
// Likewise: a requested placement takes effect when it is due.
void deliver_due_placement(State& s);

// The first live device with this ID, created since reset; nullptr when none.
AvionicsDevice* live_device(const std::string& device_id);
// Where the simulator shows a device (drawn, clickable): in the aircraft's cockpit, or its pop-up.
bool device_bound(const AvionicsDevice& device);
bool device_shown(const AvionicsDevice& device);
// Back to the bare Plugins menu and no handler on any command (reset).
void reset_menus(State& s);
// Back to no graphics state, no drawn screen and no context (reset).
void reset_graphics(State& s);

// Runs `body`, turning any exception into `fallback`: nothing may escape into the plug-in.
// Whether the caller is the simulator's main thread. A call from any other is recorded as a
// violation and not carried out: X-Plane 12.4 terminates a plug-in that makes one.
bool on_main_thread() noexcept;

template <typename T, typename F>
T guarded(T fallback, F&& body) noexcept {
    if (!on_main_thread()) return fallback;
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}
template <typename F>
void guarded_void(F&& body) noexcept {
    if (!on_main_thread()) return;
    try {
        body();
    } catch (...) {
    }
}

}  // namespace simhost::detail
