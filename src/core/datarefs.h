#pragma once
// Typed access to datarefs: finite values only, writability asked before every write, nothing
// that overflows a float or a 32-bit integer ever handed to the simulator.
#include "xplm.h"

namespace corvisk {

// A double with a present flag; absent means no usable value.
struct OptionalNumber {
    double value = 0.0;
    bool present = false;
};

// Reads a dataref as a float: element 0 when the simulator types it as a float array (it does no
// conversion, so a plain float read would give a false 0), else the plain float read. NaN when
// the handle is empty or the read yields nothing.
float read_float_or_element0(XPLMDataRef handle);

// How read_float_or_element0 reads a dataref. The simulator never retypes a dataref, so start
// notes the kind once and the tick reads without asking; `unknown` (never noted) asks on every read.
enum class FloatReadKind : unsigned char { unknown, plain, float_array };
FloatReadKind float_read_kind(XPLMDataRef handle);
// read_float_or_element0 with the kind already known.
float read_float_as(XPLMDataRef handle, FloatReadKind kind);

OptionalNumber read_dataref_number(XPLMDataRef handle);
bool set_dataref_number(XPLMDataRef handle, double value);
bool set_dataref_float_checked(XPLMDataRef handle, double value);
bool set_dataref_double_checked(XPLMDataRef handle, double value);
// An integer write after asking writability; false when the handle is empty or read-only.
bool set_dataref_int_checked(XPLMDataRef handle, int value);
// The first elements of a float array, all or none: only when the handle is a writable float array
// and every value is finite as a float.
bool set_dataref_floats_checked(XPLMDataRef handle, const double* values, int count);
// Whether the matching write above would take place now (nothing is written).
bool can_set_float(XPLMDataRef handle, double value);
bool can_set_double(XPLMDataRef handle, double value);
bool can_set_floats(XPLMDataRef handle, const double* values, int count);
bool dataref_writable(XPLMDataRef handle);

}  // namespace corvisk
