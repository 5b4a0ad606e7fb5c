#pragma once
// The app's request ID of a weather command, which the answer echoes: read under any of the names
// the app has used, and bounded as every echoed text is.
#include <optional>
#include <string>

#include "json/field_index.h"

namespace corvisk {

std::optional<std::string> read_request_id(const FieldReader& reader);

}  // namespace corvisk
