#include "weather/request_id.h"

#include "core/echo_text.h"

namespace corvisk {

std::optional<std::string> read_request_id(const FieldReader& reader) {
    std::optional<std::string> id = reader.find_string({"requestID", "requestId", "manualRequestID", "manual_request_id"});
    if (id) *id = bounded_echo(*id);
    return id;
}

}  // namespace corvisk
