#pragma once
// Newer simulator functions, resolved at start instead of imported: a Windows DLL that imports a
// function its host lacks does not load at all, so one missing newer function would take telemetry
// down with it. Each subsystem keeps the functions of its feature in a record of typed pointers and
// resolves them here; a missing one switches off only that feature.
#include <string>
#include <string_view>

#include "core/log.h"
#include "xplm.h"

namespace corvisk {

// Looks `name` up with XPLMFindSymbol into `slot`. When the simulator lacks it, logs one line
// naming the function and what is switched off, and leaves `slot` null. True when found.
template <typename Function>
bool resolve_sdk_function(Function*& slot, const char* name, std::string_view feature_switched_off) {
    void* symbol = XPLMFindSymbol(name);
    slot = reinterpret_cast<Function*>(symbol);
    if (symbol) return true;
    std::string line = name;
    line += " is not available in this X-Plane; ";
    line += feature_switched_off;
    line += " is switched off.";
    log_message(line);
    return false;
}

}  // namespace corvisk
