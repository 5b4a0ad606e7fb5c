#include "core/position_bindings.h"

namespace corvisk {
namespace {

using Row = BindingRow<PositionBindings>;
using Missing = MissingBindingLine<PositionBindings>;
using P = PositionBindings;
constexpr auto kDataref = BindingKind::dataref;

constexpr Row kRows[] = {
    {&P::elevation, kDataref, {"sim/flightmodel/position/elevation"}},
    {&P::y_agl, kDataref, {"sim/flightmodel/position/y_agl"}},
    {&P::latitude, kDataref, {"sim/flightmodel/position/latitude"}},
    {&P::longitude, kDataref, {"sim/flightmodel/position/longitude"}},
};

constexpr Missing kMissing[] = {
    {{&P::elevation, nullptr}, "Missing dataref: sim/flightmodel/position/elevation"},
    {{&P::y_agl, nullptr}, "Missing dataref: sim/flightmodel/position/y_agl"},
};

}  // namespace

const BindingTable<PositionBindings> kPositionBindingTable{kRows, kMissing};

}  // namespace corvisk
