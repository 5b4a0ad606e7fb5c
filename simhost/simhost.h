#pragma once
// libsimhost: the headless stand-in for X-Plane. It defines every XPLM function the plug-in calls
// (declared in sdk/xplm.h) over in-memory state, and offers this C++ interface to the host program
// and to in-process tests for shaping and inspecting that state.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "xplm.h"

namespace simhost {

enum class Profile {
    xp12,     // X-Plane 12's own dataref set: names the plug-in tries that 12 lacks are missing
    complete  // every path the plug-in names exists, typed like its nearest X-Plane 12 relative
};

// Forget everything (datarefs, commands, log, flight loops, placements) and lay out `profile`.
// With `virtual_clock` the double dataref "corvisk/host/monotonic_ns" is published, starting at
// 1 second; without it the plug-in falls back to its own steady clock.
void reset(Profile profile = Profile::xp12, bool virtual_clock = true);

// ---- Shaping the simulated aircraft (before the plug-in starts) ----
void remove_dataref(const std::string& path);
void make_readonly(const std::string& path);
// Adds or replaces a dataref. `types` is a mask of xplmType_* bits; `size` is the element count of
// array types (ignored for scalars).
void define_dataref(const std::string& path, XPLMDataTypeID types, int size, bool writable);
void set_system_path(const std::string& root_with_trailing_separator);

// ---- Dataref values (bypass writability, as the simulator itself would) ----
// Scalars are one element; arrays all of theirs. False when the path is unknown.
bool set_value(const std::string& path, const std::vector<double>& values);
std::optional<std::vector<double>> get_value(const std::string& path);
bool has_dataref(const std::string& path);
// How often the plug-in wrote this dataref through any XPLMSetData* call (refused writes excluded).
int write_count(const std::string& path);

// ---- Commands ----
int command_fire_count(const std::string& path);
// Every known command path with its fire count, in path order.
std::vector<std::pair<std::string, int>> commands();

// ---- Log ----
// Everything passed to XPLMDebugString, concatenated unchanged.
const std::string& log_text();
// log_text split at line feeds (the final empty piece dropped).
std::vector<std::string> log_lines();
void clear_log();
// When set, every XPLMDebugString text is also written to stdout and flushed (the host program).
void echo_log_to_stdout(bool on);

// ---- Virtual clock ----
std::int64_t clock_ns();
void set_clock_ns(std::int64_t ns);
void advance(double seconds);

// ---- Flight loop ----
bool flight_loop_registered();
int flight_loop_register_count();
int flight_loop_unregister_count();
// Interval the plug-in asked for at registration, or last returned from the callback.
float flight_loop_interval();
// One call of the registered callback now; returns its result (0 when none is registered).
float tick();
// Tick, advance the virtual clock by the returned interval, repeat until `seconds` of virtual
// time have passed. Returns the number of ticks.
int run(double seconds);

// ---- Simple flight model for the real-time demo ----
// Moves position, heading, altitude, speeds and attitude by `dt` seconds of flight.
void step_flight_model(double dt);

}  // namespace simhost
