#include "net/command_ack.h"

#include "core/json_writer.h"

namespace corvisk {

std::string format_command_ack(bool ok, std::string_view detail) {
    std::string text;
    JsonWriter(text)
        .begin_object()
        .key("type")
        .string("corvisk.sim.command_ack")
        .key("ok")
        .boolean(ok)
        .key("detail")
        .string(detail)
        .end_object();
    return text;
}

}  // namespace corvisk
