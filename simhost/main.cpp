// corvisk-simhost: loads a built plug-in exactly as X-Plane does and drives it, either in real time
// with the demo flight model (--seconds) or under the line protocol on stdin with a virtual clock
// (--control). See docs/simhost.md.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "control.h"
#include "simhost.h"
#if !defined(_WIN32)
#include "plugin_imports.h"
#endif

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace simhost {
namespace {

using control::fail;
using control::ok;
using control::parse_double;
using control::parse_int;

// ---- Loading the plug-in ----

using StartFn = int (*)(char*, char*, char*);
using StopFn = void (*)();
using EnableFn = int (*)();
using DisableFn = void (*)();
using ReceiveMessageFn = void (*)(int, int, void*);

struct Plugin {
    void* library = nullptr;
    StartFn start = nullptr;
    StopFn stop = nullptr;
    EnableFn enable = nullptr;
    DisableFn disable = nullptr;
    ReceiveMessageFn receive_message = nullptr;
};

#if defined(_WIN32)
void* open_library(const std::string& path, std::string& error) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(module);
}
void* find_symbol(void* library, const char* name) {
    // Through void*: function pointer types differ between FARPROC and ours.
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void close_library(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }
#else
void* open_library(const std::string& path, std::string& error) {
    // As X-Plane: every symbol bound now, nothing of the plug-in's leaking into the global scope.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) error = dlerror();
    return library;
}
void* find_symbol(void* library, const char* name) { return dlsym(library, name); }
void close_library(void* library) { dlclose(library); }
#endif

template <typename Fn>
bool resolve(void* library, const char* name, Fn& out, std::string& missing) {
    out = reinterpret_cast<Fn>(find_symbol(library, name));
    if (!out) missing += std::string(missing.empty() ? "" : ", ") + name;
    return out != nullptr;
}

#if !defined(_WIN32)
std::string release_name(XPlaneRelease release) {
    constexpr const char* kNames[] = {"12.00", "12.04", "12.1", "12.3", "12.4"};
    return kNames[static_cast<int>(release)];
}
#endif

std::optional<Plugin> load_plugin(const std::string& path) {
    std::string error;
#if !defined(_WIN32)
    // X-Plane resolves a Linux plug-in's simulator functions as it loads it: one the running
    // release lacks keeps the whole plug-in out.
    if (const auto imports = detail::undefined_xplm_symbols(path, error)) {
        for (const std::string& name : *imports) {
            const std::optional<XPlaneRelease> first = first_release_of(name);
            if (first && *first > xplane_release()) {
                std::fprintf(stderr, "corvisk-simhost: cannot load %s: it links %s, which X-Plane %s lacks\n",
                             path.c_str(), name.c_str(), release_name(xplane_release()).c_str());
                return std::nullopt;
            }
        }
    }
    error.clear();
#endif
    Plugin plugin;
    plugin.library = open_library(path, error);
    if (!plugin.library) {
        std::fprintf(stderr, "corvisk-simhost: cannot load %s: %s\n", path.c_str(), error.c_str());
        return std::nullopt;
    }
    std::string missing;
    resolve(plugin.library, "XPluginStart", plugin.start, missing);
    resolve(plugin.library, "XPluginStop", plugin.stop, missing);
    resolve(plugin.library, "XPluginEnable", plugin.enable, missing);
    resolve(plugin.library, "XPluginDisable", plugin.disable, missing);
    resolve(plugin.library, "XPluginReceiveMessage", plugin.receive_message, missing);
    if (!missing.empty()) {
        std::fprintf(stderr, "corvisk-simhost: %s lacks the entry points %s\n", path.c_str(), missing.c_str());
        close_library(plugin.library);
        return std::nullopt;
    }
    return plugin;
}

// The plug-in's lifecycle as X-Plane walks it: loaded, started, enabled/disabled, stopped.
struct Lifecycle {
    Plugin plugin;
    bool started = false;
    bool enabled = false;
    bool stopped = false;

    int start() {
        // X-Plane hands out 256-byte buffers for name, signature and description.
        char name[256] = {};
        char signature[256] = {};
        char description[256] = {};
        int result = plugin.start(name, signature, description);
        started = result != 0;
        return result;
    }
    int enable() {
        int result = plugin.enable();
        enabled = result != 0;
        return result;
    }
    void disable() {
        plugin.disable();
        enabled = false;
    }
    void stop() {
        plugin.stop();
        stopped = true;
    }
    // What X-Plane does on the way out: disable if enabled, stop if started.
    void shut_down() {
        if (enabled) disable();
        if (started && !stopped) stop();
    }
};

// ---- Options ----

struct Options {
    std::string plugin;
    std::string root;
    Profile profile = Profile::xp12;
    std::vector<std::string> without;
    std::vector<std::string> readonly;
    std::vector<std::string> withheld_functions;
    std::vector<std::string> navdata;
    int navdata_size = 0;
    std::optional<XPLMNavFlightPlan> procedure_plan;
    std::optional<int> procedure_delay;
    std::optional<double> weather_blend_seconds;
    std::optional<XPlaneRelease> release;
    std::optional<double> seconds;
    bool fail_avionics = false;
    std::vector<std::string> bound_devices;
    std::string screen_capture;
    bool control = false;
    bool list_datarefs = false;
};

constexpr const char* kUsage =
    "usage: corvisk-simhost --plugin PATH --root DIR [--profile xp12|complete]\n"
    "                       [--without-dataref PATH]... [--readonly-dataref PATH]...\n"
    "                       [--without-function NAME]... [--navdata FILE]...\n"
    "                       [--navdata-size N]\n"
    "                       [--procedure-plan 0|2] [--procedure-delay N] [--fail-avionics]\n"
    "                       [--weather-blend-seconds S] [--xplane-version 12.00|12.04|12.1|12.3|12.4]\n"
    "                       [--aircraft-binds-device ID]...\n"
    "                       (--seconds S [--screen-capture FILE.png] | --control)\n"
    "       corvisk-simhost [--profile xp12|complete] [--without-dataref PATH]...\n"
    "                       [--readonly-dataref PATH]... --list-datarefs\n"
    "       corvisk-simhost --help\n"
    "\n"
    "Loads the plug-in library PATH as X-Plane does, with DIR as the simulator's root folder.\n"
    "  --without-function NAME\n"
    "                XPLMFindSymbol answers null for NAME, as an X-Plane without that function does;\n"
    "                NAME must be an XPLM function the host defines (repeatable)\n"
    "  --navdata FILE  add the navigation database entries and procedures of FILE (repeatable)\n"
    "  --navdata-size N\n"
    "                add N generated entries over the globe (IDs ZZ and base-36 digits), after the\n"
    "                files, so that searches cost what they do in a full database\n"
    "  --procedure-plan 0|2\n"
    "                where the legs of a procedure a loaded flight plan names arrive: 2 (default)\n"
    "                replaces the approach plan, 0 inserts them before plan 0's destination\n"
    "  --procedure-delay N\n"
    "                the legs arrive at the N-th flight-loop call after the load (default 3)\n"
    "  --xplane-version V\n"
    "                model that X-Plane 12 release (default 12.4, the newest): the SDK functions it\n"
    "                exports, its XPLMGetVersions, its weather record\n"
    "  --weather-blend-seconds S\n"
    "                a weather update ended without updateImmediately reaches the scene S seconds of\n"
    "                simulator time later (default 90)\n"
    "  --fail-avionics\n"
    "                XPLMCreateAvionicsEx answers null, as a simulator that cannot make the device\n"
    "  --aircraft-binds-device ID\n"
    "                the aircraft's cockpit shows the avionics device ID (repeatable); the stock\n"
    "                aircraft bind none, so without it a device is shown only in its pop-up\n"
    "  --seconds S   run S seconds in real time with a simple flight model, then stop; every\n"
    "                shown avionics device that asked for a redraw is drawn in the next frame\n"
    "  --screen-capture FILE.png\n"
    "                (with --seconds) write each drawn screen to FILE.png, replaced whole\n"
    "  --control     read commands from stdin, one per line, under a virtual clock:\n"
    "                start enable disable stop tick advance SECONDS run SECONDS get PATH\n"
    "                set PATH VALUE[,VALUE...] commands placed loop clock violations\n"
    "                navaid TYPE ID LAT LON [freq=F] [NAME...]\n"
    "                procedure AIRPORT PROCEDURE RUNWAY TRANSITION|- FIX [FIX...]\n"
    "                fms PLAN  fms-index PLAN  fms-text\n"
    "                weather-updates  weather-update K\n"
    "                weather-answer FIELD=VALUE... | unfilled | default\n"
    "                avionics  draw ID [FILE.png]  pixel X Y  drawstate\n"
    "                touch ID X Y STATUS  rtouch ID X Y STATUS  scroll ID X Y WHEEL CLICKS\n"
    "                brightness ID  cursor X Y\n"
    "                menus  menu-pick PATH  fire COMMAND  quit\n"
    "                each answered by one line \"= VALUE\" or \"! REASON\"\n"
    "  --list-datarefs  print the profile's datarefs (path, type, writability) and exit\n";

// A flight plan number the aircraft has (0 to 5).
std::optional<XPLMNavFlightPlan> parse_plan(std::string_view text) {
    int plan = 0;
    if (!parse_int(text, plan) || plan < xplm_Fpl_Pilot_Primary || plan > xplm_Fpl_CoPilot_Temporary) {
        return std::nullopt;
    }
    return plan;
}

// Parses argv; on failure prints why and returns nullopt. `exit_code` tells main what to return
// when no run should follow (help: 0, bad usage: 2).
std::optional<Options> parse_options(int argc, char** argv, int& exit_code) {
    Options options;
    exit_code = 2;
    auto value_of = [&](int& i, const char* flag) -> const char* {
        if (i + 1 >= argc) {
            std::fprintf(stderr, "corvisk-simhost: %s needs a value\n%s", flag, kUsage);
            return nullptr;
        }
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = nullptr;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            exit_code = 0;
            return std::nullopt;
        } else if (arg == "--plugin") {
            if (!(value = value_of(i, "--plugin"))) return std::nullopt;
            options.plugin = value;
        } else if (arg == "--root") {
            if (!(value = value_of(i, "--root"))) return std::nullopt;
            options.root = value;
        } else if (arg == "--profile") {
            if (!(value = value_of(i, "--profile"))) return std::nullopt;
            std::optional<Profile> profile = parse_profile(value);
            if (!profile) {
                std::fprintf(stderr, "corvisk-simhost: unknown profile %s (xp12 or complete)\n", value);
                return std::nullopt;
            }
            options.profile = *profile;
        } else if (arg == "--without-dataref") {
            if (!(value = value_of(i, "--without-dataref"))) return std::nullopt;
            options.without.emplace_back(value);
        } else if (arg == "--readonly-dataref") {
            if (!(value = value_of(i, "--readonly-dataref"))) return std::nullopt;
            options.readonly.emplace_back(value);
        } else if (arg == "--without-function") {
            if (!(value = value_of(i, "--without-function"))) return std::nullopt;
            options.withheld_functions.emplace_back(value);
        } else if (arg == "--navdata") {
            if (!(value = value_of(i, "--navdata"))) return std::nullopt;
            options.navdata.emplace_back(value);
        } else if (arg == "--navdata-size") {
            if (!(value = value_of(i, "--navdata-size"))) return std::nullopt;
            if (!parse_int(value, options.navdata_size) || options.navdata_size < 0) {
                std::fprintf(stderr, "corvisk-simhost: --navdata-size needs a count of entries (0 or more)\n");
                return std::nullopt;
            }
        } else if (arg == "--procedure-plan") {
            if (!(value = value_of(i, "--procedure-plan"))) return std::nullopt;
            std::optional<XPLMNavFlightPlan> plan = parse_plan(value);
            if (!plan || (*plan != xplm_Fpl_Pilot_Primary && *plan != xplm_Fpl_Pilot_Approach)) {
                std::fprintf(stderr, "corvisk-simhost: --procedure-plan needs 0 or 2\n");
                return std::nullopt;
            }
            options.procedure_plan = *plan;
        } else if (arg == "--procedure-delay") {
            if (!(value = value_of(i, "--procedure-delay"))) return std::nullopt;
            int calls = 0;
            if (!parse_int(value, calls) || calls < 0) {
                std::fprintf(stderr,
                             "corvisk-simhost: --procedure-delay needs a count of flight-loop calls (0 or more)\n");
                return std::nullopt;
            }
            options.procedure_delay = calls;
        } else if (arg == "--seconds") {
            if (!(value = value_of(i, "--seconds"))) return std::nullopt;
            double seconds = 0.0;
            if (!parse_double(value, seconds) || !std::isfinite(seconds) || seconds < 0.0) {
                std::fprintf(stderr, "corvisk-simhost: --seconds needs a non-negative number\n");
                return std::nullopt;
            }
            options.seconds = seconds;
        } else if (arg == "--xplane-version") {
            if (!(value = value_of(i, "--xplane-version"))) return std::nullopt;
            options.release = parse_xplane_release(value);
            if (!options.release) {
                std::fprintf(stderr, "corvisk-simhost: unknown X-Plane version %s (12.00, 12.04, 12.1, 12.3 or 12.4)\n",
                             value);
                return std::nullopt;
            }
        } else if (arg == "--weather-blend-seconds") {
            if (!(value = value_of(i, "--weather-blend-seconds"))) return std::nullopt;
            double seconds = 0.0;
            if (!parse_double(value, seconds) || !std::isfinite(seconds) || seconds < 0.0) {
                std::fprintf(stderr, "corvisk-simhost: --weather-blend-seconds needs a non-negative number\n");
                return std::nullopt;
            }
            options.weather_blend_seconds = seconds;
        } else if (arg == "--fail-avionics") {
            options.fail_avionics = true;
        } else if (arg == "--aircraft-binds-device") {
            if (!(value = value_of(i, "--aircraft-binds-device"))) return std::nullopt;
            options.bound_devices.emplace_back(value);
        } else if (arg == "--screen-capture") {
            if (!(value = value_of(i, "--screen-capture"))) return std::nullopt;
            options.screen_capture = value;
        } else if (arg == "--control") {
            options.control = true;
        } else if (arg == "--list-datarefs") {
            options.list_datarefs = true;
        } else {
            std::fprintf(stderr, "corvisk-simhost: unknown argument %s\n%s", arg.c_str(), kUsage);
            return std::nullopt;
        }
    }
    if (options.list_datarefs) return options;
    if (options.plugin.empty() || options.root.empty() || options.control == options.seconds.has_value()) {
        std::fputs(kUsage, stderr);
        return std::nullopt;
    }
    if (!options.screen_capture.empty() && !options.seconds) {
        std::fprintf(stderr,
                     "corvisk-simhost: --screen-capture needs --seconds (control mode draws with draw ID FILE)\n");
        return std::nullopt;
    }
    return options;
}

// X-Plane hands out its root with a trailing separator; we add one in the style the path uses.
std::string with_trailing_separator(std::string root) {
    if (root.back() == '/' || root.back() == '\\') return root;
#if defined(_WIN32)
    const bool forward = root.find('/') != std::string::npos && root.find('\\') == std::string::npos;
    root.push_back(forward ? '/' : '\\');
#else
    root.push_back('/');
#endif
    return root;
}

void shape_datarefs(const Options& options) {
    for (const std::string& path : options.without) {
        if (!has_dataref(path)) std::fprintf(stderr, "corvisk-simhost: no dataref %s to remove\n", path.c_str());
        remove_dataref(path);
    }
    for (const std::string& path : options.readonly) {
        if (!has_dataref(path))
            std::fprintf(stderr, "corvisk-simhost: no dataref %s to make read-only\n", path.c_str());
        make_readonly(path);
    }
}

// A misspelt name would withhold nothing and the run would test nothing, so it is refused.
bool withhold_functions(const Options& options) {
    for (const std::string& name : options.withheld_functions) {
        if (!withhold_function(name)) {
            std::fprintf(stderr,
                         "corvisk-simhost: --without-function %s: the host defines no XPLM function of that "
                         "name (names are case-sensitive, e.g. XPLMBeginWeatherUpdate)\n",
                         name.c_str());
            return false;
        }
    }
    return true;
}

// A bad file would leave the database short and the run would test something else, so it is
// refused before the plug-in loads.
bool load_navigation(const Options& options) {
    for (const std::string& path : options.navdata) {
        std::string error;
        if (!load_navdata(path, error)) {
            std::fprintf(stderr, "corvisk-simhost: --navdata %s\n", error.c_str());
            return false;
        }
    }
    if (options.navdata_size > 0) add_generated_navaids(options.navdata_size);
    if (options.procedure_plan) set_procedure_plan(*options.procedure_plan);
    if (options.procedure_delay) set_procedure_delay(*options.procedure_delay);
    if (options.weather_blend_seconds) set_weather_blend_seconds(*options.weather_blend_seconds);
    return true;
}

// ---- Number formatting: the shortest decimal text that reads back to the same value ----

template <typename T>
std::string shortest(T value) {
    // Fixed notation (never "1e+09"), so a clock in nanoseconds reads as the integer it is.
    char buffer[400];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return ec == std::errc() ? std::string(buffer, ptr) : std::string("?");
}

std::string format_element(XPLMDataTypeID types, double value) {
    if (types & xplmType_Double) return shortest(value);
    if (types & (xplmType_Float | xplmType_FloatArray)) return shortest(static_cast<float>(value));
    if (types & (xplmType_Int | xplmType_IntArray | xplmType_Data)) return std::to_string(std::llround(value));
    return shortest(value);
}

std::string type_name(const DatarefInfo& info) {
    struct Bit {
        XPLMDataTypeID bit;
        const char* name;
        bool array;
    };
    static const Bit kBits[] = {{xplmType_Int, "int", false},       {xplmType_Float, "float", false},
                                {xplmType_Double, "double", false}, {xplmType_FloatArray, "float", true},
                                {xplmType_IntArray, "int", true},   {xplmType_Data, "data", true}};
    std::string name;
    for (const Bit& b : kBits) {
        if ((info.types & b.bit) == 0) continue;
        if (!name.empty()) name += '|';
        name += b.name;
        if (b.array) name += "[" + std::to_string(info.size) + "]";
    }
    return name.empty() ? "unknown" : name;
}

int list_datarefs() {
    for (const std::string& path : dataref_paths()) {
        DatarefInfo info = *dataref_info(path);
        std::printf("%s %s %s\n", path.c_str(), type_name(info).c_str(), info.writable ? "rw" : "ro");
    }
    return 0;
}

// ---- Real-time mode ----

// Each frame draws the devices that asked for it, as the simulator renders its panel. Each kind
// of failure is reported once: it would repeat every frame.
void draw_requested_screens(const std::string& screen_capture) {
    static bool warned_graphics = false;
    static bool warned_capture = false;
    for (const auto& [device_id, result] : draw_requested_avionics(screen_capture)) {
        if (result == DrawResult::no_graphics && !warned_graphics) {
            std::fprintf(stderr,
                         "corvisk-simhost: cannot draw %s: no OpenGL context, or no framebuffer of its screen "
                         "size; avionics screens are not drawn\n",
                         device_id.c_str());
            warned_graphics = true;
        } else if (result == DrawResult::cannot_write && !warned_capture) {
            std::fprintf(stderr, "corvisk-simhost: cannot write the screen capture %s\n", screen_capture.c_str());
            warned_capture = true;
        }
    }
}

int run_real_time(Lifecycle& host, double seconds, const std::string& screen_capture) {
    using Clock = std::chrono::steady_clock;
    // The flight model moves at least this often, whatever the plug-in's interval.
    constexpr auto kFrame = std::chrono::nanoseconds(kFrameNs);

    if (host.start() == 0) {
        std::fprintf(stderr, "corvisk-simhost: the plug-in refused to start\n");
        return 1;
    }
    host.enable();
    const Clock::time_point begin = Clock::now();
    const Clock::time_point end =
        begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Clock::time_point last = begin;
    while (true) {
        // The virtual clock tracks the wall clock, so a due time maps to a wall time.
        Clock::time_point wake = std::min(last + kFrame, end);
        if (std::optional<std::int64_t> due = flight_loop_next_call_ns()) {
            wake = std::min(wake, last + std::chrono::nanoseconds(std::max<std::int64_t>(0, *due - clock_ns())));
        }
        std::this_thread::sleep_until(wake);
        const Clock::time_point now = Clock::now();
        const double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        if (now >= end) break;
        step_flight_model(dt);
        advance(dt);
        std::optional<std::int64_t> due = flight_loop_next_call_ns();
        if (due && clock_ns() >= *due) tick();
        draw_requested_screens(screen_capture);
    }
    host.shut_down();
    return 0;
}

// ---- Control mode ----

std::vector<std::string> split_words(const std::string& line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool parse_seconds(const std::vector<std::string>& words, double& seconds) {
    return words.size() == 2 && parse_double(words[1], seconds) && std::isfinite(seconds) && seconds >= 0.0;
}

void answer_get(const std::string& path) {
    std::optional<DatarefInfo> info = dataref_info(path);
    std::optional<std::vector<double>> values = get_value(path);
    if (!info || !values) return fail("missing");
    std::string text;
    for (std::size_t i = 0; i < values->size(); ++i) {
        if (i) text += ',';
        text += format_element(info->types, (*values)[i]);
    }
    ok(text);
}

void answer_set(const std::string& path, const std::string& list) {
    std::optional<DatarefInfo> info = dataref_info(path);
    if (!info) return fail("missing");
    std::vector<double> values;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = list.find(',', start);
        std::string item = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        double value = 0.0;
        if (!parse_double(item, value)) return fail("bad number " + item);
        values.push_back(value);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (!set_value(path, values)) return fail("wrong count: " + path + " holds " + std::to_string(info->size));
    answer_get(path);
}

// ---- Navigation database and FMS ----

// One plan entry: TYPE ID REF ALT LAT LON, an empty ID as "-".
std::string fms_entry_text(const FmsEntry& e) {
    return nav_type_name(e.type) + ' ' + (e.id.empty() ? std::string("-") : e.id) + ' ' + std::to_string(e.ref) + ' ' +
           std::to_string(e.altitude_ft) + ' ' + fms_decimal_text(e.latitude) + ' ' + fms_decimal_text(e.longitude);
}

// A text on one answer line: line feed as \n, carriage return as \r, backslash as \\, any other
// control byte as \xHH.
std::string escaped(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

// The verbs that shape the navigation database and show the FMS; false when `words` is none of them.
bool handle_navigation_command(const std::vector<std::string>& words) {
    const std::string& verb = words[0];
    const std::size_t args = words.size() - 1;
    const std::vector<std::string> rest(words.begin() + 1, words.end());
    auto usage = [&](const char* text) { fail(std::string("usage: ") + text); };
    std::string error;
    if (verb == "navaid") {
        if (args < 4) {
            usage("navaid TYPE ID LAT LON [freq=F] [NAME...]");
            return true;
        }
        std::optional<Navaid> navaid = parse_navaid(rest, error);
        navaid ? ok(std::to_string(add_navaid(*navaid))) : fail(error);
    } else if (verb == "procedure") {
        if (args < 5) {
            usage("procedure AIRPORT PROCEDURE RUNWAY TRANSITION|- FIX [FIX...]");
            return true;
        }
        std::optional<Procedure> procedure = parse_procedure(rest, error);
        (procedure && add_procedure(*procedure, &error)) ? ok("ok") : fail(error);
    } else if (verb == "fms") {
        std::optional<XPLMNavFlightPlan> plan = args == 1 ? parse_plan(words[1]) : std::nullopt;
        if (!plan) {
            usage("fms PLAN (0-5)");
            return true;
        }
        const std::vector<FmsEntry> entries = fms_entries(*plan);
        std::string text = std::to_string(entries.size());
        for (const FmsEntry& e : entries) text += ';' + fms_entry_text(e);
        ok(text);
    } else if (verb == "fms-index") {
        std::optional<XPLMNavFlightPlan> plan = args == 1 ? parse_plan(words[1]) : std::nullopt;
        if (!plan) {
            usage("fms-index PLAN (0-5)");
            return true;
        }
        ok("displayed=" + std::to_string(fms_displayed_entry(*plan)) + " destination=" +
           std::to_string(fms_destination_entry(*plan)) + " direct=" + std::to_string(fms_direct_to_entry(*plan)));
    } else if (verb == "fms-text") {
        args ? usage("fms-text") : ok(escaped(fms_saved_text()));
    } else {
        return false;
    }
    return true;
}

// ---- Weather engine ----

bool is_weather_field(const std::string& name) {
    static const std::vector<std::string> names = weather_field_names();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// "weather-answer FIELD=VALUE..." checks every pair before it changes anything.
void answer_weather_overrides(const std::vector<std::string>& pairs) {
    std::vector<std::pair<std::string, double>> overrides;
    for (const std::string& pair : pairs) {
        const std::size_t equals = pair.find('=');
        if (equals == std::string::npos) {
            return fail("usage: weather-answer FIELD=VALUE... | unfilled | default");
        }
        const std::string field = pair.substr(0, equals);
        const std::string text = pair.substr(equals + 1);
        double value = 0.0;
        if (!is_weather_field(field)) return fail("unknown field " + field);
        if (!parse_double(text, value) || !weather_field_accepts(field, value)) return fail("bad number " + text);
        overrides.emplace_back(field, value);
    }
    for (const auto& [field, value] : overrides) set_weather_answer_override(field, value);
    ok("ok");
}

// The verbs that show the weather updates and shape the weather answers; false when `words` is
// none of them.
bool handle_weather_command(const std::vector<std::string>& words) {
    const std::string& verb = words[0];
    const std::size_t args = words.size() - 1;
    auto usage = [&](const char* text) { fail(std::string("usage: ") + text); };
    if (verb == "weather-updates") {
        args ? usage("weather-updates") : ok(std::to_string(weather_updates().size()));
    } else if (verb == "weather-update") {
        int k = 0;
        if (args != 1 || !parse_int(words[1], k)) {
            usage("weather-update K (1 the first, -1 the last)");
            return true;
        }
        std::optional<std::string> json = weather_update_json(k);
        json ? ok(*json) : fail("no such update");
    } else if (verb == "weather-answer") {
        if (args == 1 && words[1] == "unfilled") {
            set_weather_answer_unfilled(true);
            ok("ok");
        } else if (args == 1 && words[1] == "default") {
            reset_weather_answer();
            ok("ok");
        } else if (args == 0) {
            usage("weather-answer FIELD=VALUE... | unfilled | default");
        } else {
            answer_weather_overrides(std::vector<std::string>(words.begin() + 1, words.end()));
        }
    } else {
        return false;
    }
    return true;
}

// Handles one command line with exactly one answer.
void handle_command(Lifecycle& host, const std::vector<std::string>& words) {
    const std::string& verb = words[0];
    const std::size_t args = words.size() - 1;
    auto usage = [&](const char* text) { fail(std::string("usage: ") + text); };
    double seconds = 0.0;

    if (verb == "start") {
        if (args) return usage("start");
        if (host.started || host.stopped) return fail("already started");
        ok(std::to_string(host.start()));
    } else if (verb == "enable") {
        if (args) return usage("enable");
        if (!host.started || host.stopped) return fail("not started");
        if (host.enabled) return fail("already enabled");
        ok(std::to_string(host.enable()));
    } else if (verb == "disable") {
        if (args) return usage("disable");
        if (!host.enabled) return fail("not enabled");
        host.disable();
        ok("ok");
    } else if (verb == "stop") {
        if (args) return usage("stop");
        if (!host.started || host.stopped) return fail("not started");
        // X-Plane never stops an enabled plug-in without disabling it first.
        if (host.enabled) host.disable();
        host.stop();
        ok("ok");
    } else if (verb == "tick") {
        if (args) return usage("tick");
        if (!flight_loop_registered()) return fail("no flight loop registered");
        ok(shortest(tick()));
    } else if (verb == "advance") {
        if (!parse_seconds(words, seconds)) return usage("advance SECONDS");
        advance(seconds);
        ok(std::to_string(clock_ns()));
    } else if (verb == "run") {
        if (!parse_seconds(words, seconds)) return usage("run SECONDS");
        ok(std::to_string(run(seconds)));
    } else if (verb == "get") {
        if (args != 1) return usage("get PATH");
        answer_get(words[1]);
    } else if (verb == "set") {
        if (args != 2) return usage("set PATH VALUE[,VALUE...]");
        answer_set(words[1], words[2]);
    } else if (verb == "commands") {
        if (args) return usage("commands");
        std::string text;
        for (const auto& [path, count] : commands()) {
            if (!text.empty()) text += ';';
            text += path + ' ' + std::to_string(count);
        }
        ok(text);
    } else if (verb == "placed") {
        if (args) return usage("placed");
        std::optional<Placement> p = last_placement();
        if (!p) return fail("none");
        ok(shortest(p->latitude) + ',' + shortest(p->longitude) + ',' + shortest(p->elevation_m_msl) + ',' +
           shortest(p->heading_true) + ',' + shortest(p->speed_mps));
    } else if (verb == "loop") {
        if (args) return usage("loop");
        ok("registered=" + std::to_string(flight_loop_registered() ? 1 : 0) +
           " registrations=" + std::to_string(flight_loop_register_count()) +
           " unregistrations=" + std::to_string(flight_loop_unregister_count()) +
           " interval=" + shortest(flight_loop_interval()) + " ticks=" + std::to_string(tick_count()));
    } else if (verb == "violations") {
        if (args) return usage("violations");
        const std::vector<std::string> found = violations();
        std::string text = std::to_string(found.size());
        for (const std::string& line : found) text += ';' + line;
        ok(text);
    } else if (verb == "clock") {
        if (args) return usage("clock");
        ok(std::to_string(clock_ns()));
    } else if (verb == "quit") {
        host.shut_down();
        ok("ok");
    } else if (!handle_navigation_command(words) && !handle_weather_command(words) &&
               !control::handle_avionics_command(words) && !control::handle_menu_command(words)) {
        fail("unknown command");
    }
}

int run_control(Lifecycle& host) {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> words = split_words(line);
        // Blank lines and comments let a scenario file be commented; they get no answer.
        if (words.empty() || words[0][0] == '#') continue;
        handle_command(host, words);
        if (words[0] == "quit") return 0;
    }
    host.shut_down();
    return 0;
}

int host_main(int argc, char** argv) {
#if defined(_WIN32)
    // Plain line feeds on Windows too, so drivers read the same bytes under Wine as on Linux.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    int exit_code = 0;
    std::optional<Options> options = parse_options(argc, argv, exit_code);
    if (!options) return exit_code;

    // The plug-in keeps its own steady clock in real time; only scripted sessions get ours.
    reset(options->profile, options->control);
    if (options->release) set_xplane_release(*options->release);
    shape_datarefs(*options);
    if (!withhold_functions(*options)) return 2;
    if (!load_navigation(*options)) return 2;
    fail_avionics_creation(options->fail_avionics);
    for (const std::string& id : options->bound_devices) {
        // No cockpit object could name such a device, so the run would bind nothing.
        if (!aircraft_binds_device(id)) {
            std::fprintf(stderr,
                         "corvisk-simhost: --aircraft-binds-device '%s': not a device ID (empty or with spaces)\n",
                         id.c_str());
            return 2;
        }
    }
    if (options->list_datarefs) return list_datarefs();
    set_system_path(with_trailing_separator(options->root));
    echo_log_to_stdout(true);

    std::optional<Plugin> plugin = load_plugin(options->plugin);
    if (!plugin) return 1;
    Lifecycle host{*plugin};
    int result = options->control ? run_control(host) : run_real_time(host, *options->seconds, options->screen_capture);
    close_library(plugin->library);
    return result;
}

}  // namespace
}  // namespace simhost

int main(int argc, char** argv) { return simhost::host_main(argc, argv); }
