#pragma once
// The plug-in started in the in-process simulator over a scratch root, for the benchmarks: its
// datagrams are discarded (nothing leaves the process), the weather state is as at load, and it is
// stopped again when the record goes.
#include <filesystem>
#include <fstream>
#include <string>

#include "plugin_state.h"
#include "simhost.h"
#include "xplm.h"

namespace corvisk::bench {

inline long discard(const void*, std::size_t size, const platform::Ipv4Address&) { return static_cast<long>(size); }

class StartedPlugin {
public:
    // `extra_config` lines are added to the loopback configuration.
    explicit StartedPlugin(const std::string& name, const std::string& extra_config = "") {
        root_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::create_directories(root_ / "Resources/plugins/Corvisk");
        std::ofstream(root_ / "Resources/plugins/Corvisk/corvisk.cfg")
            << "destination = 127.0.0.1\nport = 47997\nlisten_for_beacons = false\n" << extra_config;
        simhost::reset(simhost::Profile::xp12);
        simhost::set_system_path(root_.string() + "/");
        set_datagram_sender_for_testing(discard);
        library_state().weather = WeatherState{};
        char plugin_name[256], signature[256], description[256];
        XPluginStart(plugin_name, signature, description);
    }
    ~StartedPlugin() {
        XPluginStop();
        set_datagram_sender_for_testing(nullptr);
        std::filesystem::remove_all(root_);
    }
    StartedPlugin(const StartedPlugin&) = delete;
    StartedPlugin& operator=(const StartedPlugin&) = delete;

    PluginState& state() { return *plugin_state(); }
    const std::filesystem::path& root() const { return root_; }
    // One datagram through the routes, from 127.0.0.1, as the receive pass hands it on.
    void dispatch(const std::string& datagram) {
        PluginState& s = state();
        s.network->dispatch_datagram(datagram, sender_, s.routes);
    }

private:
    std::filesystem::path root_;
    const platform::Ipv4Address sender_{platform::host_to_net32(0x7F000001), platform::host_to_net16(14906)};
};

}  // namespace corvisk::bench
