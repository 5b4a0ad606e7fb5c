#include "core/datarefs.h"

#include <cmath>
#include <limits>

#include "core/numbers.h"

namespace corvisk {

bool dataref_writable(XPLMDataRef handle) { return handle && XPLMCanWriteDataRef(handle) != 0; }

float read_float_or_element0(XPLMDataRef handle) {
    if (!handle) return std::numeric_limits<float>::quiet_NaN();
    if (XPLMGetDataRefTypes(handle) & xplmType_FloatArray) {
        float element = 0.0f;
        return XPLMGetDatavf(handle, &element, 0, 1) == 1 ? element : std::numeric_limits<float>::quiet_NaN();
    }
    return XPLMGetDataf(handle);
}

FloatReadKind float_read_kind(XPLMDataRef handle) {
    if (!handle) return FloatReadKind::unknown;
    return (XPLMGetDataRefTypes(handle) & xplmType_FloatArray) ? FloatReadKind::float_array : FloatReadKind::plain;
}

float read_float_as(XPLMDataRef handle, FloatReadKind kind) {
    if (kind == FloatReadKind::unknown) return read_float_or_element0(handle);
    if (!handle) return std::numeric_limits<float>::quiet_NaN();
    if (kind == FloatReadKind::float_array) {
        float element = 0.0f;
        return XPLMGetDatavf(handle, &element, 0, 1) == 1 ? element : std::numeric_limits<float>::quiet_NaN();
    }
    return XPLMGetDataf(handle);
}

OptionalNumber read_dataref_number(XPLMDataRef handle) {
    if (!handle) return {};
    XPLMDataTypeID types = XPLMGetDataRefTypes(handle);
    double value = 0.0;
    if (types & xplmType_FloatArray) {
        float element = 0.0f;
        if (XPLMGetDatavf(handle, &element, 0, 1) != 1) return {};
        value = element;
    } else if (types & xplmType_Float) {
        value = XPLMGetDataf(handle);
    } else if (types & xplmType_Double) {
        value = XPLMGetDatad(handle);
    } else if (types & xplmType_Int) {
        return {static_cast<double>(XPLMGetDatai(handle)), true};
    } else {
        return {};
    }
    if (!std::isfinite(value)) return {};
    return {value, true};
}

bool set_dataref_number(XPLMDataRef handle, double value) {
    if (!std::isfinite(value) || !dataref_writable(handle)) return false;
    XPLMDataTypeID types = XPLMGetDataRefTypes(handle);
    if (types & (xplmType_FloatArray | xplmType_Float)) {
        // A finite double can still overflow a float; the simulator must never be handed infinity.
        if (!finite_as_float(value) || !dataref_writable(handle)) return false;
        float narrowed = static_cast<float>(value);
        if (types & xplmType_FloatArray) XPLMSetDatavf(handle, &narrowed, 0, 1);
        else XPLMSetDataf(handle, narrowed);
        return true;
    }
    if (types & xplmType_Double) {
        if (!dataref_writable(handle)) return false;
        XPLMSetDatad(handle, value);
        return true;
    }
    if (types & xplmType_Int) {
        std::optional<std::int32_t> rounded = round_to_int32(value);
        if (!rounded || !dataref_writable(handle)) return false;
        XPLMSetDatai(handle, *rounded);
        return true;
    }
    return false;
}

bool set_dataref_float_checked(XPLMDataRef handle, double value) {
    if (!std::isfinite(value) || !finite_as_float(value) || !dataref_writable(handle)) return false;
    XPLMSetDataf(handle, static_cast<float>(value));
    return true;
}

bool set_dataref_double_checked(XPLMDataRef handle, double value) {
    if (!std::isfinite(value) || !dataref_writable(handle)) return false;
    XPLMSetDatad(handle, value);
    return true;
}

bool can_set_float(XPLMDataRef handle, double value) {
    return std::isfinite(value) && finite_as_float(value) && dataref_writable(handle);
}

bool can_set_double(XPLMDataRef handle, double value) { return std::isfinite(value) && dataref_writable(handle); }

bool can_set_floats(XPLMDataRef handle, const double* values, int count) {
    if (!dataref_writable(handle) || !(XPLMGetDataRefTypes(handle) & xplmType_FloatArray) || count <= 0) return false;
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(values[i]) || !finite_as_float(values[i])) return false;
    return true;
}

bool set_dataref_floats_checked(XPLMDataRef handle, const double* values, int count) {
    if (!can_set_floats(handle, values, count) || count > 16) return false;
    float narrowed[16];
    for (int i = 0; i < count; ++i) narrowed[i] = static_cast<float>(values[i]);
    XPLMSetDatavf(handle, narrowed, 0, count);
    return true;
}

bool set_dataref_int_checked(XPLMDataRef handle, int value) {
    if (!dataref_writable(handle)) return false;
    XPLMSetDatai(handle, value);
    return true;
}

}  // namespace corvisk
