#include "core/binding_table.h"

namespace corvisk {

XPLMDataRef find_first_dataref(std::span<const char* const> candidates) {
    for (const char* path : candidates) {
        if (!path || !*path) continue;
        if (XPLMDataRef handle = XPLMFindDataRef(path)) return handle;
    }
    return nullptr;
}

}  // namespace corvisk
