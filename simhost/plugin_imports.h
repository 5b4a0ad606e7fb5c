#pragma once
// The simulator functions a Linux plug-in links directly: the undefined symbols of its dynamic
// symbol table. X-Plane resolves them when it loads the plug-in, so one that the running release
// lacks keeps the plug-in from loading at all. Not part of the interface.
#include <optional>
#include <string>
#include <vector>

namespace simhost::detail {

// The undefined XPLM* symbols of a 64-bit ELF shared object, sorted; nullopt (with `error`) when
// the file cannot be read as one.
std::optional<std::vector<std::string>> undefined_xplm_symbols(const std::string& path, std::string& error);

}  // namespace simhost::detail
