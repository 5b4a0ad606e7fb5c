#include "weather/force_update.h"

#include "json/field_index.h"
#include "weather/request_id.h"

namespace corvisk {

std::string force_weather_update_line(const std::string& request_id) {
    std::string line = "SIM WX force update received. Next Corvisk METAR/radar packets will be committed immediately";
    if (!request_id.empty()) line += " for request " + request_id;
    return line + ".";
}

void handle_force_weather_update(const CommandRequest& request, WeatherState& state, Network& network) {
    state.last_immediate_commit = 0;
    state.last_radar_commit = 0;
    state.force_pending = true;
    const FieldReader reader(request.text);
    state.force_request_id = read_request_id(reader).value_or(std::string());
    network.reply(request.sender, CommandReply::outcome(true, force_weather_update_line(state.force_request_id)));
}

}  // namespace corvisk
