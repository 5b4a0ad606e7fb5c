// A plug-in that links a function newer than the first X-Plane 12 directly, as a careless plug-in
// would: on a release without it, the simulator must refuse to load it.
#include <cstring>

#include "xplm.h"

extern "C" XPLM_API void XPLMBeginWeatherUpdate(void);

PLUGIN_API int XPluginStart(char* outName, char* outSig, char* outDesc) {
    std::strcpy(outName, "Newer Link Probe");
    std::strcpy(outSig, "com.corvisk.simhost.newerlink");
    std::strcpy(outDesc, "Links XPLMBeginWeatherUpdate directly.");
    XPLMDebugString("newer-link probe: started\n");
    return 1;
}
PLUGIN_API void XPluginStop(void) {}
PLUGIN_API int XPluginEnable(void) { return 1; }
PLUGIN_API void XPluginDisable(void) {}
PLUGIN_API void XPluginReceiveMessage(int, int, void*) {}
// Referenced, so the link keeps the undefined symbol.
[[gnu::used]] void (*const kLinked)(void) = &XPLMBeginWeatherUpdate;
