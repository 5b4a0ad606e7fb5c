/*
 * Drives the plug-in's entry points against a simulated X-Plane host and checks what each stage of
 * its life leaves behind: log lines, the flight loop registration, the UDP socket, the datagrams
 * and the telemetry sequence. The usual path is to write a configuration, call start, tick the
 * host by hand and read back what the host recorded; the order matters because start is what reads
 * the configuration. GuardedTest adds exceptions thrown at named places, and DegradedStartTest
 * withholds one simulator function per case before start. Several tests compare the start log
 * whole and in order, so rewording a message or moving a step in start changes results here.
 */
#include <gmock/gmock.h>

#include <functional>
#include <new>
#include <stdexcept>

#include "core/config.h"
#include "core/log.h"
#include "net/client_registry.h"
#include "plugin_fixture.h"
#include "telemetry/message.h"

namespace corvisk::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsSupersetOf;

// Adds the expected-log helpers to the plug-in fixture. GuardedTest and DegradedStartTest derive
// from it, so a change to the filter below reaches their tests as well.
class LifecycleTest : public PluginTest {
protected:
    // The log lines after the missing-dataref report of start.
    std::vector<std::string> start_lines() {
        // Two kinds of line are dropped: those that begin with the missing-dataref prefix, and
        // those that contain "candidate was found" anywhere. rfind with position 0 can match only
        // at the start of the line, so it acts as a prefix test. The rest keep their order, which
        // the ElementsAre checks depend on.
        std::vector<std::string> lines;
        for (const std::string& line : simhost::log_lines())
            if (line.rfind("[Corvisk] Missing dataref", 0) != 0 &&
                line.find("candidate was found") == std::string::npos)
                lines.push_back(line);
        return lines;
    }
    // Has to equal, character for character, the path the plug-in logs, as it is pasted into
    // expected lines for both the found and the not-found case.
    std::string current_path() const { return root_.string() + "/Resources/plugins/Corvisk/corvisk.cfg"; }
    std::string using_line() const { return "[Corvisk] Using config file " + current_path() + "."; }
};

// X-Plane 12 has no writable dataref for these envelope values; start says so once, after what
// reading the configuration logs.
constexpr const char* kEnvelopeLine =
    "[Corvisk] This X-Plane takes no envelope dew point, snow and hail through datarefs; the dew point goes with "
    "the weather reports, snow and hail are left to the simulator.";

// Follows directly after the address, hence the leading space. The rate is part of the text, so it
// fits only tests that leave rate_hz at 20; the 12.5 Hz test spells its line out in full.
constexpr const char* kNotListening =
    " at 20 Hz; tablets cannot announce themselves or send commands while listen_for_beacons is off.";

// Pins the raw format: an empty message still gives the prefix with its trailing space, and a line
// feed inside a message starts a second line that gets no prefix of its own.
TEST_F(LifecycleTest, LogLineIsPrefixedAndEndsWithOneLineFeed) {
    simhost::clear_log();
    log_message("Plugin started.");
    log_message("");
    log_message("two\nlines");
    EXPECT_EQ(simhost::log_text(), "[Corvisk] Plugin started.\n[Corvisk] \n[Corvisk] two\nlines\n");
}

// Checks the three strings start hands to the simulator and then the complete start log. The
// signature is checked at both ends only, so its middle part may change without touching this
// test.
TEST_F(LifecycleTest, StartHandsOverIdentityAndLogsInOrder) {
    write_loopback_config();
    EXPECT_EQ(start(), 1);
    EXPECT_EQ(name_, "Corvisk");
    EXPECT_THAT(signature_, ::testing::StartsWith("com."));
    EXPECT_THAT(signature_, ::testing::EndsWith(".corvisk.xplane"));
    EXPECT_EQ(description_, "Streams X-Plane telemetry to the Corvisk iPad app.");
    EXPECT_THAT(start_lines(),
                ElementsAre(using_line(), kEnvelopeLine,
                            "[Corvisk] UDP telemetry destination 127.0.0.1:47911 at 20 Hz; beacon listening disabled.",
                            std::string("[Corvisk] Telemetry: to 127.0.0.1:47911") + kNotListening,
                            "[Corvisk] iPad display uses the SR22 aircraft attachment with a custom avionics texture.",
                            "[Corvisk] Plugin started."));
    EXPECT_TRUE(simhost::flight_loop_registered());
    // X-Plane reads a negative flight loop interval as a number of frames and a positive one as
    // seconds, so -1 means one frame from now.
    EXPECT_EQ(simhost::flight_loop_interval(), -1.0f) << "first tick on the next frame";

    // Emptied so that the exact comparison below sees what stop writes and nothing from start.
    simhost::clear_log();
    stop();
    EXPECT_EQ(simhost::log_text(), "[Corvisk] Plugin stopped.\n");
    EXPECT_FALSE(simhost::flight_loop_registered());
}

TEST_F(LifecycleTest, DefaultsBroadcastTwentyTimesASecondToPort49042) {
    // No configuration file: the real default is broadcast, so the recorder stands in for the network.
    EXPECT_EQ(start(), 1);
    // With no file at either path, the log names both places, the current one first and the
    // Pellmoor one second. A user can read from it where a file would be picked up.
    EXPECT_THAT(
        start_lines(),
        ElementsAre("[Corvisk] No config file found; using defaults.",
                    "[Corvisk] Looked for the config file at " + current_path() + " and " + root_.string() +
                        "/Resources/plugins/Pellmoor/pellmoor.cfg.",
                    kEnvelopeLine,
                    "[Corvisk] UDP telemetry destination 255.255.255.255:49042 at 20 Hz; beacon listening enabled.",
                    "[Corvisk] Telemetry: to tablets that announce themselves, else broadcast to "
                    "255.255.255.255:49042 at 20 Hz.",
                    "[Corvisk] iPad display uses the SR22 aircraft attachment with a custom avionics texture.",
                    "[Corvisk] Plugin started."));
    // The value a tick returns is the wait until the next one: 20 Hz gives 1 / 20 = 0.05 seconds.
    EXPECT_FLOAT_EQ(simhost::tick(), 0.05f);
    EXPECT_FLOAT_EQ(simhost::tick(), 0.05f);
    // An ASSERT rather than an EXPECT, because the lines below index into the list and would read
    // past its end if nothing had been sent.
    ASSERT_EQ(sent_datagrams().size(), 2u);
    for (const SentDatagram& d : sent_datagrams()) EXPECT_EQ(d.to, ipv4("255.255.255.255", 49042));
    EXPECT_EQ(sent_datagrams()[0].bytes.front(), '{');
    EXPECT_EQ(sent_datagrams()[0].bytes.back(), '}') << "the whole text, no terminating NUL";
}

// Clients replace the configured destination instead of adding to it: two clients and one tick
// give two datagrams, not three. They go out in the order of registration.
TEST_F(LifecycleTest, RegisteredClientsReceiveInsteadOfTheDestination) {
    write_loopback_config();
    start();
    register_client(ipv4("127.0.0.1", 50001));
    register_client(ipv4("127.0.0.2", 50002));
    simhost::tick();
    ASSERT_EQ(sent_datagrams().size(), 2u);
    EXPECT_EQ(sent_datagrams()[0].to, ipv4("127.0.0.1", 50001));
    EXPECT_EQ(sent_datagrams()[1].to, ipv4("127.0.0.2", 50002));
    EXPECT_EQ(sent_datagrams()[0].bytes, sent_datagrams()[1].bytes) << "one message per tick, sent to each";
}

// The sequence counts messages built, not messages sent, so two ticks raise it by 2 even with
// nobody to send to.
TEST_F(LifecycleTest, BroadcastOffAndNoClientSendsNothingButStillBuilds) {
    write_loopback_config("broadcast = 0\n");
    start();
    std::uint64_t before = telemetry_sequence();
    simhost::tick();
    simhost::tick();
    EXPECT_TRUE(sent_datagrams().empty());
    EXPECT_EQ(telemetry_sequence(), before + 2);
}

// Rates are held between 1 and 120 Hz before they become an interval. 500 is cut to 120 and gives
// 1/120 s, 0.5 is raised to 1 and gives 1 s, and 30 lies inside the range and gives 1/30 s.
TEST_F(LifecycleTest, IntervalFollowsTheClampedRate) {
    struct Case {
        const char* rate;
        float interval;
    };
    // Each round needs its own start and stop, since a new rate takes effect when start reads the
    // rewritten file.
    for (Case c : {Case{"500", 1.0f / 120.0f}, Case{"0.5", 1.0f}, Case{"30", 1.0f / 30.0f}}) {
        write_loopback_config(std::string("rate_hz = ") + c.rate + "\n");
        start();
        EXPECT_FLOAT_EQ(simhost::tick(), c.interval) << c.rate;
        stop();
    }
}

// Follows the registration through start, enable, disable and enable again. The counts show that
// enable registers only when no loop is there: it stays at 1 after the first enable and reaches 2
// only after a disable.
TEST_F(LifecycleTest, DisableAndEnableReRegisterOnceAndKeepTheSequence) {
    write_loopback_config();
    start();
    XPluginEnable();  // the simulator enables after start; no second registration
    EXPECT_EQ(simhost::flight_loop_register_count(), 1);
    simhost::tick();
    // Taken after the first tick, so the checks below can tell a paused sequence (same value) from
    // a resumed one (one higher) and from one that began again.
    std::uint64_t sequence = telemetry_sequence();

    XPluginDisable();
    EXPECT_FALSE(simhost::flight_loop_registered());
    EXPECT_EQ(simhost::flight_loop_unregister_count(), 1);
    EXPECT_EQ(simhost::tick(), 0.0f) << "no tick runs while disabled";
    EXPECT_EQ(telemetry_sequence(), sequence);

    XPluginEnable();
    EXPECT_EQ(simhost::flight_loop_register_count(), 2);
    EXPECT_EQ(simhost::flight_loop_interval(), -1.0f);
    simhost::tick();
    EXPECT_EQ(telemetry_sequence(), sequence + 1);
    EXPECT_FALSE(sent_datagrams().empty()) << "the socket survives disable";
}

// A host name is not accepted as a destination; it has to be a numeric IP address. Start still
// returns 1, and the two socket messages take the place of the destination and telemetry lines in
// the log.
TEST_F(LifecycleTest, InvalidDestinationLeavesThePluginRunningWithoutASocket) {
    write_config("destination = xplane.local\nport = 47912\n");
    EXPECT_EQ(start(), 1);
    EXPECT_THAT(start_lines(),
                ElementsAre(using_line(), kEnvelopeLine, "[Corvisk] Invalid destination IP in config.",
                            "[Corvisk] Plugin started, but UDP socket is unavailable.",
                            "[Corvisk] iPad display uses the SR22 aircraft attachment with a custom avionics texture.",
                            "[Corvisk] Plugin started."));
    EXPECT_FALSE(udp_socket_open());
    std::uint64_t before = telemetry_sequence();
    simhost::tick();
    EXPECT_EQ(telemetry_sequence(), before + 1) << "telemetry is still built every tick";
    EXPECT_TRUE(sent_datagrams().empty());
}

// The configuration reader keeps quotation marks as part of the value, so even a valid address
// fails once it is quoted.
TEST_F(LifecycleTest, QuotedDestinationFailsTheAddressCheck) {
    write_config("destination = \"127.0.0.1\"\nlisten_for_beacons = 0\n");
    start();
    EXPECT_THAT(simhost::log_lines(), ::testing::Contains("[Corvisk] Invalid destination IP in config."));
    EXPECT_FALSE(udp_socket_open());
}

// The relay has a line of its own between the destination line and the telemetry line. The rate is
// printed as 12.5, without padding zeros, in both lines that carry it.
TEST_F(LifecycleTest, RelayLineFollowsTheSummaryWhenInteractionIsOn) {
    write_loopback_config("ipad_interaction_enabled = true\nrate_hz = 12.5\n");
    start();
    EXPECT_THAT(
        start_lines(),
        ElementsAre(using_line(), kEnvelopeLine,
                    "[Corvisk] UDP telemetry destination 127.0.0.1:47911 at 12.5 Hz; beacon listening disabled.",
                    "[Corvisk] Virtual iPad interactions relay to 127.0.0.1:49043 (standalone tray bridge).",
                    "[Corvisk] Telemetry: to 127.0.0.1:47911 at 12.5 Hz; tablets cannot announce themselves "
                    "or send commands while listen_for_beacons is off.",
                    "[Corvisk] iPad display uses the SR22 aircraft attachment with a custom avionics texture.",
                    "[Corvisk] Plugin started."));
    EXPECT_EQ(udp_endpoint().relay(), ipv4("127.0.0.1", 49043));
}

// A bad relay address costs only the relay: the flag reads false although the file says yes, while
// the telemetry socket opens as usual. The message comes before the envelope line because it is
// logged while the configuration is being read.
TEST_F(LifecycleTest, InvalidRelayHostTurnsInteractionOff) {
    write_loopback_config("ipad_interaction_enabled = yes\nipad_interaction_host = bridge.local\n");
    start();
    EXPECT_THAT(start_lines(),
                ElementsAre(using_line(),
                            "[Corvisk] Invalid iPad interaction relay IP in config; interaction forwarding disabled.",
                            kEnvelopeLine,
                            "[Corvisk] UDP telemetry destination 127.0.0.1:47911 at 20 Hz; beacon listening disabled.",
                            std::string("[Corvisk] Telemetry: to 127.0.0.1:47911") + kNotListening,
                            "[Corvisk] iPad display uses the SR22 aircraft attachment with a custom avionics texture.",
                            "[Corvisk] Plugin started."));
    EXPECT_FALSE(config().ipad_interaction_enabled);
    EXPECT_TRUE(udp_socket_open());
}

// Everything start builds goes with stop; a start after it builds it all afresh, while what the
// library keeps from load (the telemetry sequence) carries on.
TEST_F(LifecycleTest, StopLeavesNothingBehindAndStartAgainRebuildsIt) {
    // The port is kept because the check after stop binds a second socket to the same one.
    const int port = write_listening_config("broadcast = false\n");
    start();
    register_client(ipv4("127.0.0.1", 50001));
    // The command is sent for its side effect: speed 91 with vertical mode "flc" arms the Vy
    // reapply, which gives stop something pending to discard. The ASSERT on the armed flag makes
    // sure the later check is not passed by a reapply that never existed.
    ASSERT_TRUE(route_to("set_flight_guidance",
                         R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":9500,)"
                         R"("targetSpeedKias":91,"verticalMode":"flc"})",
                         ipv4("127.0.0.1", 50002)));
    ASSERT_TRUE(vy_reapply().armed);
    simhost::tick();
    const std::uint64_t sequence = telemetry_sequence();
    stop();

    EXPECT_EQ(plugin_state(), nullptr);
    EXPECT_FALSE(simhost::flight_loop_registered());
    // The port is free again: a socket without address reuse can bind it.
    platform::UdpSocket probe = platform::UdpSocket::open();
    // Binding is the proof that the port was released, because it fails for as long as another
    // socket holds the port.
    EXPECT_TRUE(probe.bind_any(static_cast<std::uint16_t>(port))) << "the plug-in's socket is closed";
    // Closed before the second start, which needs the same port for its own socket.
    probe.close();

    // The last check looks for "reapplied" in the log, so lines from the first run must be gone by
    // then.
    simhost::clear_log();
    start();
    EXPECT_TRUE(telemetry_clients().empty());
    EXPECT_FALSE(vy_reapply().armed) << "nothing armed before stop fires after a new start";
    EXPECT_TRUE(simhost::flight_loop_registered());
    EXPECT_TRUE(udp_socket_open());
    // Moves the simulated clock on before the tick, so that a reapply carried over from the first
    // run would have a chance to show in the log.
    simhost::advance(1.0);
    simhost::tick();
    EXPECT_EQ(telemetry_sequence(), sequence + 1) << "the sequence belongs to the library, not to a start";
    EXPECT_THAT(simhost::log_lines(), ::testing::Not(::testing::Contains(::testing::HasSubstr("reapplied"))));
}

// ---- guarded entry points and steps ----

class GuardedTest : public LifecycleTest {
protected:
    // Makes the plug-in throw at every place whose description contains `place`.
    void fail_at(std::string place, std::function<void()> thrower) {
        // The probe is handed the description of each guarded place as the plug-in reaches it. The
        // match is on a substring, so a short text can hit several places. Both arguments are
        // moved into the lambda, which keeps them alive after this function has returned.
        set_fault_probe_for_testing([place = std::move(place), thrower = std::move(thrower)](std::string_view where) {
            if (where.find(place) != std::string_view::npos) thrower();
        });
    }
    static std::vector<std::string> caught_lines() {
        std::vector<std::string> lines;
        for (const std::string& line : simhost::log_lines())
            if (line.find("Caught an error") != std::string::npos) lines.push_back(line);
        return lines;
    }
};

// An exception in one step of the tick must not stop the steps after it, change the returned
// interval or flood the log. Three ticks fail in the same way, yet give three datagrams and a
// single line.
TEST_F(GuardedTest, AThrowingStepIsLoggedOnceAndTheTickGoesOn) {
    write_loopback_config();
    start();
    fail_at("the Vy speed reapply", [] { throw std::runtime_error("speed dial jammed"); });
    const std::uint64_t before = telemetry_sequence();
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(simhost::tick(), 0.05f);
    EXPECT_EQ(telemetry_sequence(), before + 3) << "the later steps ran on every tick";
    EXPECT_EQ(sent_datagrams().size(), 3u);
    EXPECT_THAT(caught_lines(), ElementsAre("[Corvisk] Caught an error in the Vy speed reapply: speed dial jammed. "
                                            "Corvisk skipped it and carries on."));

    // Another cause is another line; something that is not an exception is caught too.
    fail_at("the telemetry step", [] { throw 42; });
    // The second tick repeats the first failure, so the total goes from one line to two, not
    // three. An int has no what() text, which is why the line says "an unknown error".
    simhost::tick();
    simhost::tick();
    EXPECT_EQ(caught_lines().size(), 2u);
    EXPECT_EQ(caught_lines().back(),
              "[Corvisk] Caught an error in the telemetry step: an unknown error. Corvisk skipped it and carries on.");
}

// The throw comes late in start, when the socket is open and the flight loop registered, so the
// failure path has both to undo.
TEST_F(GuardedTest, AFailedStartReturnsZeroAndLeavesNothingRegistered) {
    const int port = write_listening_config();
    fail_at("after registering the flight loop", [] { throw std::bad_alloc(); });
    EXPECT_EQ(start(), 0);
    // Start returned 0, so the fixture must not go on treating the plug-in as started.
    started_ = false;
    EXPECT_EQ(plugin_state(), nullptr);
    EXPECT_FALSE(simhost::flight_loop_registered()) << "registered during start, unregistered by its failure";
    // Together with the check above, this shows that the loop was registered and then removed,
    // rather than never registered at all.
    EXPECT_EQ(simhost::flight_loop_register_count(), 1);
    platform::UdpSocket probe = platform::UdpSocket::open();
    EXPECT_TRUE(probe.bind_any(static_cast<std::uint16_t>(port))) << "the socket start opened is closed again";
    EXPECT_THAT(caught_lines(), ::testing::SizeIs(1));
    // The summary comes last, after the line about the caught exception, so the cause stands above
    // the outcome in the log.
    EXPECT_EQ(simhost::log_lines().back(), "[Corvisk] Plugin start failed; nothing is registered.");

    // Enable, disable and stop after a failed start are harmless.
    EXPECT_EQ(XPluginEnable(), 1);
    XPluginDisable();
    XPluginStop();
    EXPECT_FALSE(simhost::flight_loop_registered());
}

// Each entry point has its own guard, so an exception never crosses into the simulator. Enable
// still returns 1 when its body throws, and stop completes its clean-up.
TEST_F(GuardedTest, FailingEnableDisableAndStopReachNoFurtherThanTheirGuard) {
    write_loopback_config();
    start();
    fail_at("plug-in disable", [] { throw std::runtime_error("disable"); });
    XPluginDisable();
    fail_at("plug-in enable", [] { throw std::runtime_error("enable"); });
    EXPECT_EQ(XPluginEnable(), 1);
    fail_at("plug-in stop", [] { throw std::runtime_error("stop"); });
    stop();
    EXPECT_EQ(plugin_state(), nullptr) << "a failing stop still releases the state";
    EXPECT_FALSE(simhost::flight_loop_registered());
    // One line for each of disable, enable and stop: the places differ, so none is suppressed as a
    // repeat.
    EXPECT_EQ(caught_lines().size(), 3u);
}

// ---- newer simulator functions ----

struct NewerFunctionCase {
    // The exact SDK symbol to withhold. It also becomes the test's name, so it may hold only
    // letters, digits and underscores and may appear once in the list.
    const char* name;
    // The feature as the start log words it. The test body also compares this text to decide which
    // API has to report itself unavailable, so the log, the constants and the body must agree.
    const char* switched_off;
};

// Takes the function and its feature as the test parameter and keeps all the helpers of
// LifecycleTest.
class DegradedStartTest : public LifecycleTest, public ::testing::WithParamInterface<NewerFunctionCase> {};

// A simulator older than one of the newer functions still runs the plug-in: only the feature that
// needs the function is off, the start log names it once, and telemetry and commands go on.
TEST_P(DegradedStartTest, OnlyTheFeatureOfAMissingFunctionIsOff) {
    const NewerFunctionCase& c = GetParam();
    // Has to come before start, which is where the plug-in finds out which functions the simulator
    // offers.
    ASSERT_TRUE(simhost::withhold_function(c.name));
    write_loopback_config();
    ASSERT_EQ(start(), 1);
    // For the first case this gives "[Corvisk] XPLMCountFMSFlightPlanEntries is not available in
    // this X-Plane; loading flight plans into the FMS is switched off."
    const std::string expected = std::string("[Corvisk] ") + c.name + " is not available in this X-Plane; " +
                                 c.switched_off + " is switched off.";
    std::vector<std::string> lines;
    for (const std::string& line : simhost::log_lines())
        if (line.find("is not available") != std::string::npos) lines.push_back(line);
    EXPECT_THAT(lines, ElementsAre(expected));
    // Each check expects true unless this case switches off that very feature. Withholding
    // XPLMSetWeatherAtAirport, for example, must turn the weather update API off and leave the
    // other four checks true. The std::string makes != compare the text; two const char pointers
    // would be compared by address.
    EXPECT_EQ(state().fms_api.available(), std::string(c.switched_off) != "loading flight plans into the FMS");
    EXPECT_EQ(state().weather_update_api.available(),
              std::string(c.switched_off) != "applying METAR and radar weather");
    EXPECT_EQ(state().ipad.device.api.available(), std::string(c.switched_off) != "the virtual iPad display");
    // Reports on the pop-up functions alone: it stays true when XPLMCreateAvionicsEx is missing,
    // and the display stays available when a pop-up function is.
    EXPECT_EQ(state().ipad.device.api.popup_available(), std::string(c.switched_off) != "the iPad pop-up");
    // The readback hangs on a single pointer, checked by itself because available() stays true
    // without it.
    EXPECT_EQ(state().weather_update_api.get_at_location != nullptr, std::string(c.switched_off) != "the weather readback");

    simhost::tick();
    EXPECT_EQ(sent_datagrams().size(), 1u) << "telemetry streams";
    // The command comes from an address that is not a registered client. Its reply joins the same
    // recorded list after the telemetry datagram, so back() is the reply.
    EXPECT_TRUE(route_to("set_flight_guidance",
                         R"({"type":"corvisk.sim.set_flight_guidance","altitudePreselectFt":9500,)"
                         R"("targetSpeedKias":91,"verticalMode":"flc"})",
                         ipv4("127.0.0.1", 50002)));
    EXPECT_THAT(sent_datagrams().back().bytes, ::testing::HasSubstr(R"("ok":true)"));
}

// Shared by the list below so that functions serving one feature carry identical text. A changed
// wording has to be changed in the plug-in's log and in the literals of the test body too.
constexpr const char* kFms = "loading flight plans into the FMS";
constexpr const char* kWeather = "applying METAR and radar weather";
constexpr const char* kReadback = "the weather readback";
constexpr const char* kIpad = "the virtual iPad display";
constexpr const char* kIpadPopup = "the iPad pop-up";

// One case per function, since a single missing one is enough to switch its feature off. The
// lambda names each case after its function, so a failure shows which one was withheld. A newly
// required function needs an entry here with the feature it belongs to.
INSTANTIATE_TEST_SUITE_P(
    EachNewerFunction, DegradedStartTest,
    ::testing::Values(
        NewerFunctionCase{"XPLMCountFMSFlightPlanEntries", kFms},
        NewerFunctionCase{"XPLMGetDisplayedFMSFlightPlanEntry", kFms},
        NewerFunctionCase{"XPLMGetDestinationFMSFlightPlanEntry", kFms},
        NewerFunctionCase{"XPLMSetDisplayedFMSFlightPlanEntry", kFms},
        NewerFunctionCase{"XPLMSetDestinationFMSFlightPlanEntry", kFms},
        NewerFunctionCase{"XPLMSetDirectToFMSFlightPlanEntry", kFms},
        NewerFunctionCase{"XPLMGetFMSFlightPlanEntryInfo", kFms},
        NewerFunctionCase{"XPLMSetFMSFlightPlanEntryInfo", kFms},
        NewerFunctionCase{"XPLMSetFMSFlightPlanEntryLatLon", kFms},
        NewerFunctionCase{"XPLMSetFMSFlightPlanEntryLatLonWithId", kFms},
        NewerFunctionCase{"XPLMClearFMSFlightPlanEntry", kFms}, NewerFunctionCase{"XPLMLoadFMSFlightPlan", kFms},
        NewerFunctionCase{"XPLMSaveFMSFlightPlan", kFms}, NewerFunctionCase{"XPLMGetWeatherAtLocation", kReadback},
        NewerFunctionCase{"XPLMBeginWeatherUpdate", kWeather},
        NewerFunctionCase{"XPLMEndWeatherUpdate", kWeather}, NewerFunctionCase{"XPLMSetWeatherAtLocation", kWeather},
        NewerFunctionCase{"XPLMSetWeatherAtAirport", kWeather}, NewerFunctionCase{"XPLMCreateAvionicsEx", kIpad},
        NewerFunctionCase{"XPLMDestroyAvionics", kIpad}, NewerFunctionCase{"XPLMIsAvionicsBound", kIpad},
        NewerFunctionCase{"XPLMAvionicsNeedsDrawing", kIpad},
        NewerFunctionCase{"XPLMSetAvionicsPopupVisible", kIpadPopup},
        NewerFunctionCase{"XPLMIsAvionicsPopupVisible", kIpadPopup}),
    [](const ::testing::TestParamInfo<NewerFunctionCase>& info) { return std::string(info.param.name); });

// The counterpart to the cases above: with nothing withheld, the APIs are available and the log
// names no missing function, so a failure there comes from the withheld function and not from the
// host.
TEST_F(LifecycleTest, AFullSimulatorOffersEveryNewerFunction) {
    write_loopback_config();
    start();
    EXPECT_TRUE(state().fms_api.available());
    EXPECT_TRUE(state().weather_update_api.available());
    EXPECT_TRUE(state().ipad.device.api.available());
    EXPECT_THAT(simhost::log_lines(), ::testing::Not(::testing::Contains(::testing::HasSubstr("is not available"))));
}

TEST_F(LifecycleTest, BindFailureIsLoggedAndStartGoesOn) {
    // Another socket holds the port without SO_REUSEADDR, so our bind must fail.
    platform::SocketHandle holder = platform::udp_open();
    ASSERT_NE(holder, platform::kInvalidSocket);
    // Bound before start, so the holder has the port first and the plug-in is the one refused.
    ASSERT_TRUE(platform::udp_bind_any(holder, 47913));
    write_config("destination = 127.0.0.1\nport = 47913\n");
    start();
    EXPECT_THAT(
        start_lines(),
        ElementsAre(using_line(), kEnvelopeLine, "[Corvisk] Failed to bind UDP socket for iPad beacon listening.",
                    "[Corvisk] UDP telemetry destination 127.0.0.1:47913 at 20 Hz; beacon listening enabled.",
                    "[Corvisk] Telemetry: to tablets that announce themselves, else to 127.0.0.1:47913 at 20 Hz.",
                    "[Corvisk] iPad display uses the SR22 aircraft attachment with a custom avionics texture.",
                    "[Corvisk] Plugin started."));
    // A failed bind ends only the receiving side; the socket stays open because sending does not
    // need that port.
    EXPECT_TRUE(udp_socket_open());
    // A raw handle with no owner, so it is closed by hand to free the port.
    platform::udp_close(holder);
}

// Stands in for a second simulator on the same machine, with the other socket playing its part.
TEST_F(LifecycleTest, TwoInstancesMayShareThePortWithReuseAddress) {
    platform::SocketHandle other = platform::udp_open();
    // The option must be set before the bind to have an effect on it. Sharing also takes the
    // option on both sockets, so the test covers the plug-in's own use of it.
    ASSERT_TRUE(platform::udp_set_reuse_address(other, true));
    ASSERT_TRUE(platform::udp_bind_any(other, 47914));
    write_config("destination = 127.0.0.1\nport = 47914\n");
    start();
    // Only the bind message matters here, so the rest of the start log is left unchecked.
    EXPECT_THAT(simhost::log_lines(),
                ::testing::Not(::testing::Contains("[Corvisk] Failed to bind UDP socket for iPad beacon listening.")));
    platform::udp_close(other);
}

}  // namespace
}  // namespace corvisk::testing
