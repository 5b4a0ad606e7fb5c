// Datarefs: typed values with array sizes and writability, and the XPLM data-access functions over
// them. The SDK converts nothing: a read of a type the dataref lacks gives 0 and such a write is
// dropped, and writes to read-only datarefs are dropped too, which is what the plug-in meets in
// X-Plane.
#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <type_traits>

#include "autopilot.h"
#include "state.h"
#include "violations.h"

namespace simhost::detail {
namespace {

constexpr XPLMDataTypeID kArrayTypes = xplmType_FloatArray | xplmType_IntArray | xplmType_Data;

std::string current_directory_root() {
    std::error_code error;
    std::filesystem::path cwd = std::filesystem::current_path(error);
    if (error) return std::string();
    std::string text = cwd.string();
    if (text.empty() || (text.back() != '/' && text.back() != '\\')) {
#if defined(_WIN32)
        text.push_back('\\');
#else
        text.push_back('/');
#endif
    }
    return text;
}

State* make_state() {
    // Never destroyed: the plug-in may still call in while the process exits.
    auto* s = new State();
    // X-Plane's root is its working folder, so that is the natural default for ours.
    s->system_path = current_directory_root();
    lay_out_profile(*s, Profile::xp12, true);
    reset_menus(*s);
    return s;
}

int element_count(const Dataref& ref) { return (ref.types & kArrayTypes) ? ref.size : 1; }

}  // namespace

State& state() {
    static State* s = make_state();
    return *s;
}

Dataref* find(std::string_view path) {
    State& s = state();
    auto it = s.datarefs.find(path);
    if (it == s.datarefs.end() || !it->second->present) return nullptr;
    return it->second;
}

Dataref* from_handle(const void* handle) {
    if (!handle) return nullptr;
    State& s = state();
    if (s.dataref_handles.count(handle) == 0) return nullptr;
    auto* ref = static_cast<Dataref*>(const_cast<void*>(handle));
    return ref->present ? ref : nullptr;
}

double canonical(const Dataref& ref, double value) {
    if (ref.types & xplmType_Double) return value;
    if (ref.types & (xplmType_Float | xplmType_FloatArray)) return static_cast<double>(static_cast<float>(value));
    if (ref.types & (xplmType_Int | xplmType_IntArray)) {
        if (!std::isfinite(value)) return 0.0;
        double rounded = std::round(value);  // half away from zero
        return std::clamp(rounded, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
    }
    if (ref.types & xplmType_Data) {
        if (!std::isfinite(value)) return 0.0;
        return std::clamp(std::round(value), 0.0, 255.0);
    }
    return value;
}

Dataref& define(State& s, const std::string& path, XPLMDataTypeID types, int size, bool writable,
                const std::vector<double>& values) {
    Dataref* ref = nullptr;
    auto it = s.datarefs.find(path);
    if (it != s.datarefs.end()) {
        ref = it->second;
    } else {
        s.dataref_store.push_back(std::make_unique<Dataref>());
        ref = s.dataref_store.back().get();
        ref->name = path;
        s.datarefs.emplace(path, ref);
        s.dataref_handles.insert(ref);
    }
    ref->types = types;
    ref->size = (types & kArrayTypes) ? std::max(size, 0) : 1;
    ref->writable = writable;
    ref->present = true;
    ref->writes = 0;
    ref->values.assign(static_cast<std::size_t>(std::max(ref->size, 1)), 0.0);
    for (std::size_t i = 0; i < values.size() && i < ref->values.size(); ++i) {
        ref->values[i] = canonical(*ref, values[i]);
    }
    return *ref;
}

double read(std::string_view path, double fallback) {
    Dataref* ref = find(path);
    return ref ? ref->values[0] : fallback;
}

void write(std::string_view path, double value) {
    if (Dataref* ref = find(path)) ref->values[0] = canonical(*ref, value);
}

void publish_clock(State& s) {
    auto it = s.datarefs.find(std::string_view(kClockDataref));
    if (it != s.datarefs.end() && it->second->present) it->second->values[0] = static_cast<double>(s.clock_ns);
}

}  // namespace simhost::detail

// ---- XPLM data access ----
using simhost::detail::check_finite;
using simhost::detail::check_position;
using simhost::detail::check_weather_record;
using simhost::detail::Dataref;
using simhost::detail::from_handle;
using simhost::detail::guarded;
using simhost::detail::guarded_void;

namespace {

// A writable dataref carrying `type`, or nullptr: the SDK drops every other write silently.
Dataref* writable_as(XPLMDataRef handle, XPLMDataTypeID type) {
    Dataref* ref = from_handle(handle);
    return (ref && ref->writable && (ref->types & type)) ? ref : nullptr;
}

Dataref* readable_as(XPLMDataRef handle, XPLMDataTypeID type) {
    Dataref* ref = from_handle(handle);
    return (ref && (ref->types & type)) ? ref : nullptr;
}

// Integer reads of a value that is no integer (a NaN set into a mixed-type dataref) give 0.
int to_int(double value) {
    if (!std::isfinite(value)) return 0;
    return static_cast<int>(std::clamp(value, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}

template <typename T>
T element_as(double value) {
    if constexpr (std::is_same_v<T, int>) {
        return to_int(value);
    } else {
        return static_cast<T>(value);
    }
}

template <typename T>
int get_array(XPLMDataRef handle, XPLMDataTypeID type, T* out, int offset, int max) {
    Dataref* ref = readable_as(handle, type);
    if (!ref) return 0;
    if (!out) return ref->size;
    if (offset < 0 || max <= 0 || offset >= ref->size) return 0;
    int count = std::min(max, ref->size - offset);
    for (int i = 0; i < count; ++i) out[i] = element_as<T>(ref->values[static_cast<std::size_t>(offset + i)]);
    return count;
}

template <typename T>
void set_array(XPLMDataRef handle, XPLMDataTypeID type, const T* in, int offset, int count) {
    Dataref* ref = writable_as(handle, type);
    if (!ref || !in || offset < 0 || count <= 0 || offset >= ref->size) return;
    int n = std::min(count, ref->size - offset);
    for (int i = 0; i < n; ++i) {
        ref->values[static_cast<std::size_t>(offset + i)] =
            simhost::detail::canonical(*ref, static_cast<double>(in[i]));
    }
    ++ref->writes;
}

template <typename T>
void set_scalar(XPLMDataRef handle, XPLMDataTypeID type, T value) {
    if (Dataref* ref = writable_as(handle, type)) {
        ref->values[0] = simhost::detail::canonical(*ref, static_cast<double>(value));
        ++ref->writes;
        simhost::detail::after_autopilot_write(simhost::detail::state(), *ref);
    }
}

}  // namespace

extern "C" {

XPLM_API XPLMDataRef XPLMFindDataRef(const char* inDataRefName) {
    return guarded<XPLMDataRef>(nullptr, [&]() -> XPLMDataRef {
        if (!inDataRefName) return nullptr;
        return simhost::detail::find(inDataRefName);
    });
}

XPLM_API int XPLMCanWriteDataRef(XPLMDataRef inDataRef) {
    return guarded(0, [&] {
        Dataref* ref = from_handle(inDataRef);
        return (ref && ref->writable) ? 1 : 0;
    });
}

XPLM_API int XPLMIsDataRefGood(XPLMDataRef inDataRef) {
    return guarded(0, [&] { return from_handle(inDataRef) ? 1 : 0; });
}

XPLM_API XPLMDataTypeID XPLMGetDataRefTypes(XPLMDataRef inDataRef) {
    return guarded<XPLMDataTypeID>(xplmType_Unknown, [&] {
        Dataref* ref = from_handle(inDataRef);
        return ref ? ref->types : xplmType_Unknown;
    });
}

XPLM_API int XPLMGetDatai(XPLMDataRef inDataRef) {
    return guarded(0, [&] {
        Dataref* ref = readable_as(inDataRef, xplmType_Int);
        return ref ? to_int(ref->values[0]) : 0;
    });
}

XPLM_API void XPLMSetDatai(XPLMDataRef inDataRef, int inValue) {
    guarded_void([&] { set_scalar(inDataRef, xplmType_Int, inValue); });
}

XPLM_API float XPLMGetDataf(XPLMDataRef inDataRef) {
    return guarded(0.0f, [&] {
        Dataref* ref = readable_as(inDataRef, xplmType_Float);
        return ref ? static_cast<float>(ref->values[0]) : 0.0f;
    });
}

XPLM_API void XPLMSetDataf(XPLMDataRef inDataRef, float inValue) {
    guarded_void([&] {
        if (check_finite("XPLMSetDataf", {{"value", inValue}})) set_scalar(inDataRef, xplmType_Float, inValue);
    });
}

XPLM_API double XPLMGetDatad(XPLMDataRef inDataRef) {
    return guarded(0.0, [&] {
        Dataref* ref = readable_as(inDataRef, xplmType_Double);
        return ref ? ref->values[0] : 0.0;
    });
}

XPLM_API void XPLMSetDatad(XPLMDataRef inDataRef, double inValue) {
    guarded_void([&] {
        if (check_finite("XPLMSetDatad", {{"value", inValue}})) set_scalar(inDataRef, xplmType_Double, inValue);
    });
}

XPLM_API int XPLMGetDatavi(XPLMDataRef inDataRef, int* outValues, int inOffset, int inMax) {
    return guarded(0, [&] { return get_array(inDataRef, xplmType_IntArray, outValues, inOffset, inMax); });
}

XPLM_API void XPLMSetDatavi(XPLMDataRef inDataRef, int* inValues, int inoffset, int inCount) {
    guarded_void([&] { set_array(inDataRef, xplmType_IntArray, inValues, inoffset, inCount); });
}

XPLM_API int XPLMGetDatavf(XPLMDataRef inDataRef, float* outValues, int inOffset, int inMax) {
    return guarded(0, [&] { return get_array(inDataRef, xplmType_FloatArray, outValues, inOffset, inMax); });
}

XPLM_API void XPLMSetDatavf(XPLMDataRef inDataRef, float* inValues, int inoffset, int inCount) {
    guarded_void([&] {
        for (int i = 0; inValues && i < inCount; ++i)
            if (!check_finite("XPLMSetDatavf", {{"value", inValues[i]}})) return;
        set_array(inDataRef, xplmType_FloatArray, inValues, inoffset, inCount);
    });
}

}  // extern "C"

// ---- Host interface ----
namespace simhost {

using detail::find;
using detail::state;

void reset(Profile profile, bool virtual_clock) {
    detail::State& s = state();
    for (auto& ref : s.dataref_store) {
        ref->present = false;
        ref->writes = 0;
    }
    for (auto& command : s.command_store) {
        command->present = false;
        command->fired = 0;
        command->description.clear();
        command->handlers.clear();
    }
    detail::reset_menus(s);
    s.log.clear();
    s.fired_commands.clear();
    s.clock_ns = kClockStartNs;
    s.loop.reset();
    s.register_count = 0;
    s.unregister_count = 0;
    s.ticks = 0;
    s.last_interval = 0.0f;
    s.in_callback = false;
    s.in_draw_callback = false;
    s.placement.reset();
    s.placements = 0;
    s.pending_placement.reset();
    s.placements_effective = 0;
    s.frames = 0;
    s.placement_delay_frames = detail::kPlacementDelayCalls;
    s.model_time_s = 0.0;
    s.flight_model = {};
    s.navigation = {};
    s.weather.clear();
    s.weather_open = false;
    s.weather_blend_ns = 90'000'000'000;
    s.weather_scene_update = 0;
    s.weather_queries = 0;
    s.weather_overrides.clear();
    s.violations.clear();
    s.main_thread = std::this_thread::get_id();
    s.release = XPlaneRelease::v12_4;
    s.weather_unfilled = false;
    s.weather_scene_source.reset();
    s.terrain_m = detail::kDefaultTerrainM;
    detail::reset_graphics(s);
    s.withheld_functions.clear();
    s.symbol_requests.clear();
    detail::lay_out_profile(s, profile, virtual_clock);
}

std::optional<Profile> parse_profile(const std::string& name) {
    if (name == "xp12") return Profile::xp12;
    if (name == "complete") return Profile::complete;
    return std::nullopt;
}

void remove_dataref(const std::string& path) {
    if (detail::Dataref* ref = find(path)) ref->present = false;
}

void make_readonly(const std::string& path) {
    if (detail::Dataref* ref = find(path)) ref->writable = false;
}

void define_dataref(const std::string& path, XPLMDataTypeID types, int size, bool writable) {
    detail::define(state(), path, types, size, writable);
}

void set_system_path(const std::string& root_with_trailing_separator) {
    state().system_path = root_with_trailing_separator;
}

std::string system_path() { return state().system_path; }

bool set_value(const std::string& path, const std::vector<double>& values) {
    detail::Dataref* ref = find(path);
    if (!ref || values.empty() || values.size() > static_cast<std::size_t>(detail::element_count(*ref))) return false;
    for (std::size_t i = 0; i < values.size(); ++i) ref->values[i] = detail::canonical(*ref, values[i]);
    detail::after_autopilot_write(state(), *ref);
    // The clock dataref is a view of the clock, so writing it moves the clock.
    if (path == kClockDataref && std::isfinite(values[0])) set_clock_ns(static_cast<std::int64_t>(values[0]));
    return true;
}

std::optional<std::vector<double>> get_value(const std::string& path) {
    detail::Dataref* ref = find(path);
    if (!ref) return std::nullopt;
    return std::vector<double>(ref->values.begin(), ref->values.begin() + detail::element_count(*ref));
}

bool has_dataref(const std::string& path) { return find(path) != nullptr; }

int write_count(const std::string& path) {
    detail::Dataref* ref = find(path);
    return ref ? ref->writes : 0;
}

std::optional<DatarefInfo> dataref_info(const std::string& path) {
    detail::Dataref* ref = find(path);
    if (!ref) return std::nullopt;
    return DatarefInfo{ref->types, ref->size, ref->writable};
}

std::vector<std::string> dataref_paths() {
    std::vector<std::string> paths;
    for (const auto& [name, ref] : state().datarefs) {
        if (ref->present) paths.push_back(name);
    }
    return paths;
}

}  // namespace simhost
