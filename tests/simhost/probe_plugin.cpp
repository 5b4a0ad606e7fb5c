// A minimal plug-in for testing corvisk-simhost: it logs each entry point and tick, registers a
// flight loop, fires a command, writes a dataref and places the user, so every verb of the control
// protocol has something to show; at start it logs which newer functions XPLMFindSymbol answers,
// and loads ROOT/probe-route.fms into the FMS when there is one. When ROOT/probe-weather.txt names
// a point ("LAT LON ALT_M"), it sends one weather update at start and asks for the weather at that
// point on every tick. When ROOT/probe-device.txt exists, it makes an avionics device,
// "Probe_Screen", drawn as the plug-in draws its screen, and asks for a redraw on every tick; its
// screen has touch, wheel and brightness callbacks unless the file says "bare", and the Plugins
// menu gets "Probe" with "Show screen" (toggles the screen's pop-up, checked while shown) and
// "Ping", and the command "probe/ping" a handler that logs each phase.
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif
#include <GL/gl.h>
#include <GL/glext.h>

#include "xplm.h"

namespace {

// Every function each X-Plane 12 exports, referenced so that loading fails outright if the host
// lacks one.
[[gnu::used]] void* const kImports[] = {
    reinterpret_cast<void*>(&XPLMFindDataRef),
    reinterpret_cast<void*>(&XPLMCanWriteDataRef),
    reinterpret_cast<void*>(&XPLMIsDataRefGood),
    reinterpret_cast<void*>(&XPLMGetDataRefTypes),
    reinterpret_cast<void*>(&XPLMGetDatai),
    reinterpret_cast<void*>(&XPLMSetDatai),
    reinterpret_cast<void*>(&XPLMGetDataf),
    reinterpret_cast<void*>(&XPLMSetDataf),
    reinterpret_cast<void*>(&XPLMGetDatad),
    reinterpret_cast<void*>(&XPLMSetDatad),
    reinterpret_cast<void*>(&XPLMGetDatavi),
    reinterpret_cast<void*>(&XPLMSetDatavi),
    reinterpret_cast<void*>(&XPLMGetDatavf),
    reinterpret_cast<void*>(&XPLMSetDatavf),
    reinterpret_cast<void*>(&XPLMDebugString),
    reinterpret_cast<void*>(&XPLMGetSystemPath),
    reinterpret_cast<void*>(&XPLMFindCommand),
    reinterpret_cast<void*>(&XPLMCommandOnce),
    reinterpret_cast<void*>(&XPLMCreateCommand),
    reinterpret_cast<void*>(&XPLMRegisterCommandHandler),
    reinterpret_cast<void*>(&XPLMUnregisterCommandHandler),
    reinterpret_cast<void*>(&XPLMFindPluginsMenu),
    reinterpret_cast<void*>(&XPLMCreateMenu),
    reinterpret_cast<void*>(&XPLMDestroyMenu),
    reinterpret_cast<void*>(&XPLMAppendMenuItem),
    reinterpret_cast<void*>(&XPLMRemoveMenuItem),
    reinterpret_cast<void*>(&XPLMCheckMenuItem),
    reinterpret_cast<void*>(&XPLMFindSymbol),
    reinterpret_cast<void*>(&XPLMRegisterFlightLoopCallback),
    reinterpret_cast<void*>(&XPLMUnregisterFlightLoopCallback),
    reinterpret_cast<void*>(&XPLMPlaceUserAtLocation),
    reinterpret_cast<void*>(&XPLMFindNavAid),
    reinterpret_cast<void*>(&XPLMGetNextNavAid),
    reinterpret_cast<void*>(&XPLMFindFirstNavAidOfType),
    reinterpret_cast<void*>(&XPLMFindLastNavAidOfType),
    reinterpret_cast<void*>(&XPLMGetNavAidInfo),
    reinterpret_cast<void*>(&XPLMGetVersions),
    reinterpret_cast<void*>(&XPLMSetGraphicsState),
    reinterpret_cast<void*>(&XPLMBindTexture2d),
    reinterpret_cast<void*>(&XPLMGenerateTextureNumbers),
};

// The functions newer than the first X-Plane 12, which a plug-in resolves by name at start.
constexpr const char* kNewerFunctions[] = {
    "XPLMGetWeatherAtLocation",
    "XPLMCountFMSFlightPlanEntries",
    "XPLMGetDisplayedFMSFlightPlanEntry",
    "XPLMGetDestinationFMSFlightPlanEntry",
    "XPLMSetDisplayedFMSFlightPlanEntry",
    "XPLMSetDestinationFMSFlightPlanEntry",
    "XPLMSetDirectToFMSFlightPlanEntry",
    "XPLMGetFMSFlightPlanEntryInfo",
    "XPLMSetFMSFlightPlanEntryInfo",
    "XPLMSetFMSFlightPlanEntryLatLon",
    "XPLMSetFMSFlightPlanEntryLatLonWithId",
    "XPLMClearFMSFlightPlanEntry",
    "XPLMLoadFMSFlightPlan",
    "XPLMSaveFMSFlightPlan",
    "XPLMBeginWeatherUpdate",
    "XPLMEndWeatherUpdate",
    "XPLMSetWeatherAtLocation",
    "XPLMSetWeatherAtAirport",
    "XPLMCreateAvionicsEx",
    "XPLMDestroyAvionics",
    "XPLMIsAvionicsBound",
    "XPLMAvionicsNeedsDrawing",
};

XPLMDataRef g_clock = nullptr;
XPLMDataRef g_latitude = nullptr;
XPLMDataRef g_director = nullptr;
XPLMCommandRef g_heading = nullptr;
bool g_registered = false;

void log_text(const char* text) { XPLMDebugString(text); }

struct WeatherPoint {
    bool active = false;
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude_m = 0.0;
};
WeatherPoint g_weather;

// What a plug-in passes for "nothing set": temperatures below absolute zero, undefined winds.
XPLMWeatherInfo_t neutral_weather() {
    XPLMWeatherInfo_t info;
    std::memset(&info, 0, sizeof info);
    info.structSize = sizeof info;
    info.temperature_alt = -999.0f;
    info.dewpoint_alt = -999.0f;
    for (XPLMWeatherInfoWinds_t& layer : info.wind_layers) {
        layer.speed = -1.0f;
        layer.gust_speed = -1.0f;
    }
    for (int i = 0; i < XPLM_NUM_TEMPERATURE_LAYERS; ++i) info.temp_layers[i] = info.dewp_layers[i] = -999.0f;
    info.troposphere_temp = -999.0f;
    info.radius_nm = 30.0f;
    info.max_altitude_msl_ft = 25000.0f;
    return info;
}

// One update: a location report south-east of San Francisco and a report for KSFO.
void send_weather_update() {
    auto begin = reinterpret_cast<XPLMBeginWeatherUpdate_f>(XPLMFindSymbol("XPLMBeginWeatherUpdate"));
    auto at_location = reinterpret_cast<XPLMSetWeatherAtLocation_f>(XPLMFindSymbol("XPLMSetWeatherAtLocation"));
    auto at_airport = reinterpret_cast<XPLMSetWeatherAtAirport_f>(XPLMFindSymbol("XPLMSetWeatherAtAirport"));
    auto end = reinterpret_cast<XPLMEndWeatherUpdate_f>(XPLMFindSymbol("XPLMEndWeatherUpdate"));
    if (!begin || !at_location || !at_airport || !end) return;
    XPLMWeatherInfo_t location = neutral_weather();
    location.temperature_alt = 21.5f;
    location.dewpoint_alt = 11.0f;
    location.pressure_alt = 100900.0f;
    location.visibility = 4828.032f;
    location.wind_layers[0] = {0.0f, 6.5f, 250.0f, 9.0f, 0.0f, 0.0f};
    location.cloud_layers[0] = {2.0f, 0.625f, 1800.0f, 900.0f};
    location.radius_nm = 25.0f;
    XPLMWeatherInfo_t airport = neutral_weather();
    airport.temperature_alt = 18.0f;
    airport.pressure_alt = 101500.0f;
    airport.visibility = 8000.0f;
    airport.radius_nm = 10.0f;
    begin();
    at_location(37.5, -122.25, 12.0, &location);
    at_airport("KSFO", &airport);
    end(0, 1);
    log_text("probe: weather update sent with 2 reports\n");
}

void log_weather_answer() {
    XPLMWeatherInfo_t info = neutral_weather();
    auto get_weather = reinterpret_cast<XPLMGetWeatherAtLocation_f>(XPLMFindSymbol("XPLMGetWeatherAtLocation"));
    if (!get_weather) return;
    const int detailed = get_weather(g_weather.latitude, g_weather.longitude, g_weather.altitude_m, &info);
    char text[400];
    std::snprintf(
        text, sizeof text, "probe: weather %d temp=%g dew=%g qnh=%g pressure=%g vis=%g wind=%g/%g cloud0=%g/%g-%g\n",
        detailed, static_cast<double>(info.temperature_alt), static_cast<double>(info.dewpoint_alt),
        static_cast<double>(info.pressure_sl), static_cast<double>(info.pressure_alt),
        static_cast<double>(info.visibility), static_cast<double>(info.wind_dir_alt),
        static_cast<double>(info.wind_spd_alt), static_cast<double>(info.cloud_layers[0].coverage),
        static_cast<double>(info.cloud_layers[0].alt_base), static_cast<double>(info.cloud_layers[0].alt_top));
    log_text(text);
}

// ---- The avionics device ----

constexpr int kScreenWidth = 960;
constexpr int kScreenHeight = 666;
XPLMAvionicsID g_device = nullptr;
int g_texture = 0;
int g_draws = 0;

// A 2x2 picture, top row first: dark red, dark green / dark blue, olive.
constexpr unsigned char kPicture[16] = {200, 0, 0, 255, 0, 200, 0, 255, 0, 0, 200, 255, 200, 200, 0, 255};

void upload_picture() {
    XPLMGenerateTextureNumbers(&g_texture, 1);
    XPLMBindTexture2d(g_texture, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kPicture);
}

// As the plug-in draws its screen: the picture stretched over it, its top row at the top; the
// line logged first tells the host's state as the callback found it.
void draw_screen(void*) {
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    char text[200];
    std::snprintf(text, sizeof text, "probe: draw %d viewport=%d,%d,%d,%d cull=%d scissor=%d blend=%d", ++g_draws,
                  viewport[0], viewport[1], viewport[2], viewport[3], glIsEnabled(GL_CULL_FACE) ? 1 : 0,
                  glIsEnabled(GL_SCISSOR_TEST) ? 1 : 0, glIsEnabled(GL_BLEND) ? 1 : 0);
    if (g_texture == 0) upload_picture();
    XPLMSetGraphicsState(0, 1, 0, 0, 0, 0, 0);
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST);
    if (scissor) glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glClear(GL_COLOR_BUFFER_BIT);
    XPLMBindTexture2d(g_texture, 0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0.0f, 0.0f);
    glVertex2f(0.0f, kScreenHeight);
    glTexCoord2f(0.0f, 1.0f);
    glVertex2f(0.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex2f(kScreenWidth, kScreenHeight);
    glTexCoord2f(1.0f, 1.0f);
    glVertex2f(kScreenWidth, 0.0f);
    glEnd();
    if (scissor) glEnable(GL_SCISSOR_TEST);
    const unsigned error = glGetError();
    char line[260];
    std::snprintf(line, sizeof line, "%s error=%u\n", text, error);
    log_text(line);
}

// Pointer callbacks log what they were given (on Windows also where the system cursor is) and
// answer with a value of their own, so the host's forwarding shows both ways.
void log_pointer(const char* kind, int x, int y, const char* detail) {
    char text[200];
    std::snprintf(text, sizeof text, "probe: %s %d,%d %s", kind, x, y, detail);
#if defined(_WIN32)
    POINT cursor{};
    if (GetCursorPos(&cursor)) {
        std::snprintf(text + std::strlen(text), sizeof text - std::strlen(text), " cursor=%ld,%ld", cursor.x, cursor.y);
    }
#endif
    std::strncat(text, "\n", sizeof text - std::strlen(text) - 1);
    log_text(text);
}

int touch(int x, int y, XPLMMouseStatus status, void*) {
    char detail[32];
    std::snprintf(detail, sizeof detail, "status=%d", status);
    log_pointer("touch", x, y, detail);
    return 1;
}

int right_touch(int x, int y, XPLMMouseStatus status, void*) {
    char detail[32];
    std::snprintf(detail, sizeof detail, "status=%d", status);
    log_pointer("rtouch", x, y, detail);
    return 2;
}

int scroll(int x, int y, int wheel, int clicks, void*) {
    char detail[48];
    std::snprintf(detail, sizeof detail, "wheel=%d clicks=%d", wheel, clicks);
    log_pointer("scroll", x, y, detail);
    return 3;
}

float brightness(float rheostat, float ambient, float bus_volts, void*) {
    char text[120];
    std::snprintf(text, sizeof text, "probe: brightness rheostat=%g ambient=%g bus=%g\n", static_cast<double>(rheostat),
                  static_cast<double>(ambient), static_cast<double>(bus_volts));
    log_text(text);
    return 0.625f;
}

void create_menu_and_command();

void create_device(const char* root) {
    char path[1200];
    std::snprintf(path, sizeof path, "%sprobe-device.txt", root);
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return;
    char kind[16] = {};
    const bool bare = std::fscanf(file, "%15s", kind) == 1 && std::strcmp(kind, "bare") == 0;
    std::fclose(file);
    auto create = reinterpret_cast<XPLMCreateAvionicsEx_f>(XPLMFindSymbol("XPLMCreateAvionicsEx"));
    auto needs_drawing = reinterpret_cast<XPLMAvionicsNeedsDrawing_f>(XPLMFindSymbol("XPLMAvionicsNeedsDrawing"));
    if (!create || !needs_drawing) return;
    XPLMCreateAvionics_t params;
    std::memset(&params, 0, sizeof params);
    params.structSize = sizeof params;
    params.screenWidth = kScreenWidth;
    params.screenHeight = kScreenHeight;
    params.bezelWidth = 1168;
    params.bezelHeight = 818;
    params.screenOffsetX = 59;
    params.screenOffsetY = 61;
    params.drawOnDemand = 1;
    params.drawCallback = draw_screen;
    if (!bare) {
        params.screenTouchCallback = touch;
        params.screenRightTouchCallback = right_touch;
        params.screenScrollCallback = scroll;
        params.brightnessCallback = brightness;
    }
    params.deviceID = "Probe_Screen";
    params.deviceName = "Probe Screen";
    g_device = create(&params);
    log_text(g_device ? "probe: device Probe_Screen created\n" : "probe: device creation failed\n");
    if (g_device) needs_drawing(g_device);
    create_menu_and_command();
}

// ---- The menu and the command ----

XPLMMenuID g_menu = nullptr;
int g_menu_item = -1;
XPLMCommandRef g_ping = nullptr;
char g_show_ref[] = "show";
char g_ping_ref[] = "ping";

void menu_picked(void*, void* item_ref) {
    if (item_ref == g_ping_ref) {
        log_text("probe: menu ping\n");
        return;
    }
    auto set_visible = reinterpret_cast<XPLMSetAvionicsPopupVisible_f>(XPLMFindSymbol("XPLMSetAvionicsPopupVisible"));
    auto is_visible = reinterpret_cast<XPLMIsAvionicsPopupVisible_f>(XPLMFindSymbol("XPLMIsAvionicsPopupVisible"));
    if (!g_device || !set_visible || !is_visible) return;
    set_visible(g_device, !is_visible(g_device));
    const int shown = is_visible(g_device);
    XPLMCheckMenuItem(g_menu, 0, shown ? xplm_Menu_Checked : xplm_Menu_Unchecked);
    char text[60];
    std::snprintf(text, sizeof text, "probe: menu show popup=%d\n", shown);
    log_text(text);
}

int ping_handler(XPLMCommandRef, XPLMCommandPhase phase, void*) {
    char text[60];
    std::snprintf(text, sizeof text, "probe: command probe/ping phase=%d\n", phase);
    log_text(text);
    return 1;
}

void create_menu_and_command() {
    XPLMMenuID plugins = XPLMFindPluginsMenu();
    g_menu_item = XPLMAppendMenuItem(plugins, "Probe", nullptr, 0);
    g_menu = XPLMCreateMenu("Probe", plugins, g_menu_item, menu_picked, nullptr);
    XPLMAppendMenuItem(g_menu, "Show screen", g_show_ref, 0);
    XPLMAppendMenuItem(g_menu, "Ping", g_ping_ref, 0);
    XPLMCheckMenuItem(g_menu, 0, xplm_Menu_Unchecked);
    g_ping = XPLMCreateCommand("probe/ping", "Ping the probe");
    XPLMRegisterCommandHandler(g_ping, ping_handler, 1, nullptr);
}

void release_menu_and_command() {
    if (g_ping) XPLMUnregisterCommandHandler(g_ping, ping_handler, 1, nullptr);
    g_ping = nullptr;
    if (g_menu) XPLMDestroyMenu(g_menu);
    g_menu = nullptr;
    if (g_menu_item >= 0) XPLMRemoveMenuItem(XPLMFindPluginsMenu(), g_menu_item);
    g_menu_item = -1;
}

void request_redraw() {
    auto needs_drawing = reinterpret_cast<XPLMAvionicsNeedsDrawing_f>(XPLMFindSymbol("XPLMAvionicsNeedsDrawing"));
    if (g_device && needs_drawing) needs_drawing(g_device);
}

// At stop, as the plug-in releases its texture: the host's context must still be current.
void release_device() {
    if (g_texture != 0) {
        const GLuint texture = static_cast<GLuint>(g_texture);
        const int live = glIsTexture(texture) ? 1 : 0;
        glDeleteTextures(1, &texture);
        char text[80];
        std::snprintf(text, sizeof text, "probe: texture %d live=%d after delete=%d\n", g_texture, live,
                      glIsTexture(texture) ? 1 : 0);
        log_text(text);
        g_texture = 0;
    }
    auto destroy = reinterpret_cast<XPLMDestroyAvionics_f>(XPLMFindSymbol("XPLMDestroyAvionics"));
    if (g_device && destroy) destroy(g_device);
    g_device = nullptr;
}

void read_weather_point(const char* root) {
    char path[1200];
    std::snprintf(path, sizeof path, "%sprobe-weather.txt", root);
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return;
    g_weather.active =
        std::fscanf(file, "%lf %lf %lf", &g_weather.latitude, &g_weather.longitude, &g_weather.altitude_m) == 3;
    std::fclose(file);
}

float probe_loop(float elapsed, float, int counter, void*) {
    char text[160];
    // Two calls for one line: the host must pass texts through unchanged, not line by line.
    std::snprintf(text, sizeof text, "probe: tick %d elapsed=%.4f", counter, static_cast<double>(elapsed));
    log_text(text);
    if (g_clock) {
        std::snprintf(text, sizeof text, " clock=%.0f", XPLMGetDatad(g_clock));
    } else {
        std::snprintf(text, sizeof text, " clock=none");
    }
    log_text(text);
    std::snprintf(text, sizeof text, " lat=%.9f\n", XPLMGetDatad(g_latitude));
    log_text(text);
    XPLMCommandOnce(g_heading);
    XPLMSetDatai(g_director, counter);
    if (counter == 2) XPLMPlaceUserAtLocation(47.5, 8.25, 600.0f, 90.0f, 30.0f);
    // The weather set calls belong in a flight-loop callback: the first one sends the update.
    if (g_weather.active && counter == 1) send_weather_update();
    if (g_weather.active) log_weather_answer();
    request_redraw();
    return 0.25f;
}

// One line: how many newer functions the host answers, which it does not, and whether it answers
// an imported one with the very address the import bound to.
void log_newer_functions() {
    constexpr int kTotal = sizeof kNewerFunctions / sizeof kNewerFunctions[0];
    int found = 0;
    char missing[1024] = {};
    for (const char* name : kNewerFunctions) {
        if (XPLMFindSymbol(name)) {
            ++found;
        } else {
            if (missing[0]) std::strncat(missing, ",", sizeof missing - std::strlen(missing) - 1);
            std::strncat(missing, name, sizeof missing - std::strlen(missing) - 1);
        }
    }
    void* const imported = XPLMFindSymbol("XPLMDebugString");
    const char* imported_answer = !imported                                               ? "null"
                                  : imported == reinterpret_cast<void*>(&XPLMDebugString) ? "same"
                                                                                          : "different";
    char text[1200];
    std::snprintf(text, sizeof text, "probe: newer functions %d/%d missing=%s imported=%s\n", found, kTotal,
                  missing[0] ? missing : "none", imported_answer);
    log_text(text);
}

// Loads the route file as a plug-in loads a route, and logs what the read-back gives: its size
// (with the terminator) and whether it names the approach.
void load_route(const char* root) {
    char path[1200];
    std::snprintf(path, sizeof path, "%sprobe-route.fms", root);
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return;
    static char text[16384];
    const std::size_t length = std::fread(text, 1, sizeof text, file);
    std::fclose(file);
    auto load = reinterpret_cast<XPLMLoadFMSFlightPlan_f>(XPLMFindSymbol("XPLMLoadFMSFlightPlan"));
    auto save = reinterpret_cast<XPLMSaveFMSFlightPlan_f>(XPLMFindSymbol("XPLMSaveFMSFlightPlan"));
    if (!load || !save) return;
    load(0, text, static_cast<unsigned int>(length));
    static char back[32768];
    const unsigned int saved = save(0, back, sizeof back);
    char line[200];
    std::snprintf(line, sizeof line, "probe: route loaded %zu bytes, read back %u, approach %s\n", length, saved,
                  saved != 0 && std::strstr(back, "\nAPP ") ? "named" : "absent");
    log_text(line);
}

void register_loop() {
    if (g_registered) return;
    XPLMRegisterFlightLoopCallback(probe_loop, -1.0f, nullptr);
    g_registered = true;
}

void unregister_loop() {
    if (!g_registered) return;
    XPLMUnregisterFlightLoopCallback(probe_loop, nullptr);
    g_registered = false;
}

}  // namespace

PLUGIN_API int XPluginStart(char* outName, char* outSig, char* outDesc) {
    std::strcpy(outName, "Simhost Probe");
    std::strcpy(outSig, "com.corvisk.simhost.probe");
    std::strcpy(outDesc, "Exercises corvisk-simhost.");
    char text[1200];
    char root[1024] = {};
    XPLMGetSystemPath(root);
    std::snprintf(text, sizeof text, "probe: start imports=%zu root=%s\n", sizeof kImports / sizeof kImports[0], root);
    log_text(text);
    log_newer_functions();
    g_clock = XPLMFindDataRef("corvisk/host/monotonic_ns");
    g_latitude = XPLMFindDataRef("sim/flightmodel/position/latitude");
    g_director = XPLMFindDataRef("sim/cockpit2/autopilot/flight_director_mode");
    g_heading = XPLMFindCommand("sim/autopilot/heading");
    load_route(root);
    read_weather_point(root);
    create_device(root);
    register_loop();
    return 1;
}

PLUGIN_API void XPluginStop(void) {
    unregister_loop();
    release_menu_and_command();
    release_device();
    log_text("probe: stop\n");
}

PLUGIN_API int XPluginEnable(void) {
    register_loop();
    log_text("probe: enable\n");
    return 1;
}

PLUGIN_API void XPluginDisable(void) {
    unregister_loop();
    log_text("probe: disable\n");
}

PLUGIN_API void XPluginReceiveMessage(int, int, void*) {}
