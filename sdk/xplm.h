/* Our own declarations of the part of the X-Plane plug-in API (XPLM) that
 * Corvisk calls, written from the SDK's published reference. Only names,
 * signatures and record layouts are given; the simulator (or simhost)
 * provides the definitions. */
#ifndef CORVISK_SDK_XPLM_H
#define CORVISK_SDK_XPLM_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#if defined(XPLM_BUILDING_HOST)
#define XPLM_API __declspec(dllexport)
#else
#define XPLM_API __declspec(dllimport)
#endif
#define PLUGIN_API __declspec(dllexport)
#else
#define XPLM_API __attribute__((visibility("default")))
#define PLUGIN_API __attribute__((visibility("default")))
#endif

/* Functions newer than the first X-Plane 12 release (SDK 4.0, 12.04: the weather query; SDK 4.1,
 * 12.1.0: FMS flight plans and avionics devices; SDK 4.2, 12.3.0: weather updates). A DLL that imports a function its host lacks does not load,
 * so the plug-in resolves these with XPLMFindSymbol and calls them through the pointer types
 * declared here; only the host (simhost) declares them as functions. */
#if defined(XPLM_HOST_IMPLEMENTATION)
#define XPLM_NEWER_FUNCTION(result, name, params) \
    typedef result(*name##_f) params;             \
    XPLM_API result name params;
#else
#define XPLM_NEWER_FUNCTION(result, name, params) typedef result(*name##_f) params;
#endif

/* ---- Data access ---- */
typedef void* XPLMDataRef;
typedef int XPLMDataTypeID;
enum {
    xplmType_Unknown = 0,
    xplmType_Int = 1,
    xplmType_Float = 2,
    xplmType_Double = 4,
    xplmType_FloatArray = 8,
    xplmType_IntArray = 16,
    xplmType_Data = 32
};

XPLM_API XPLMDataRef XPLMFindDataRef(const char* inDataRefName);
XPLM_API int XPLMCanWriteDataRef(XPLMDataRef inDataRef);
XPLM_API int XPLMIsDataRefGood(XPLMDataRef inDataRef);
XPLM_API XPLMDataTypeID XPLMGetDataRefTypes(XPLMDataRef inDataRef);
XPLM_API int XPLMGetDatai(XPLMDataRef inDataRef);
XPLM_API void XPLMSetDatai(XPLMDataRef inDataRef, int inValue);
XPLM_API float XPLMGetDataf(XPLMDataRef inDataRef);
XPLM_API void XPLMSetDataf(XPLMDataRef inDataRef, float inValue);
XPLM_API double XPLMGetDatad(XPLMDataRef inDataRef);
XPLM_API void XPLMSetDatad(XPLMDataRef inDataRef, double inValue);
XPLM_API int XPLMGetDatavi(XPLMDataRef inDataRef, int* outValues, int inOffset, int inMax);
XPLM_API void XPLMSetDatavi(XPLMDataRef inDataRef, int* inValues, int inoffset, int inCount);
XPLM_API int XPLMGetDatavf(XPLMDataRef inDataRef, float* outValues, int inOffset, int inMax);
XPLM_API void XPLMSetDatavf(XPLMDataRef inDataRef, float* inValues, int inoffset, int inCount);

/* ---- Utilities ---- */
typedef void* XPLMCommandRef;
XPLM_API void XPLMDebugString(const char* inString);
XPLM_API void XPLMGetSystemPath(char* outSystemPath);
XPLM_API XPLMCommandRef XPLMFindCommand(const char* inName);
XPLM_API void XPLMCommandOnce(XPLMCommandRef inCommand);
/* Commands a plug-in makes and handles: a press calls the handlers with Begin, a hold with
 * Continue, the release with End. A handler returns 1 to let the command go on to the rest. */
typedef int XPLMCommandPhase;
enum { xplm_CommandBegin = 0, xplm_CommandContinue = 1, xplm_CommandEnd = 2 };
typedef int (*XPLMCommandCallback_f)(XPLMCommandRef inCommand, XPLMCommandPhase inPhase, void* inRefcon);
/* The existing command when the name is taken. */
XPLM_API XPLMCommandRef XPLMCreateCommand(const char* inName, const char* inDescription);
XPLM_API void XPLMRegisterCommandHandler(XPLMCommandRef inCommand, XPLMCommandCallback_f inHandler, int inBefore,
                                         void* inRefcon);
XPLM_API void XPLMUnregisterCommandHandler(XPLMCommandRef inCommand, XPLMCommandCallback_f inHandler, int inBefore,
                                           void* inRefcon);
/* The address of an SDK function by name, or NULL when this simulator lacks it. */
XPLM_API void* XPLMFindSymbol(const char* inString);
/* The simulator's and the SDK's versions as three-or-more-digit numbers (12.04: 12040; SDK 4.2:
 * 420), and the host application. */
typedef int XPLMHostApplicationID;
XPLM_API void XPLMGetVersions(int* outXPlaneVersion, int* outXPLMVersion, XPLMHostApplicationID* outHostID);

/* ---- Menus ---- */
typedef void* XPLMMenuID;
typedef int XPLMMenuCheck;
enum { xplm_Menu_NoCheck = 0, xplm_Menu_Unchecked = 1, xplm_Menu_Checked = 2 };
typedef void (*XPLMMenuHandler_f)(void* inMenuRef, void* inItemRef);
XPLM_API XPLMMenuID XPLMFindPluginsMenu(void);
/* NULL when the menu cannot be made; the name must not be empty, even for a submenu. */
XPLM_API XPLMMenuID XPLMCreateMenu(const char* inName, XPLMMenuID inParentMenu, int inParentItem,
                                   XPLMMenuHandler_f inHandler, void* inMenuRef);
XPLM_API void XPLMDestroyMenu(XPLMMenuID inMenuID);
/* The new item's index, negative when the menu is not one. */
XPLM_API int XPLMAppendMenuItem(XPLMMenuID inMenu, const char* inItemName, void* inItemRef, int inDeprecatedAndIgnored);
/* The items below move up by one. */
XPLM_API void XPLMRemoveMenuItem(XPLMMenuID inMenu, int inIndex);
XPLM_API void XPLMCheckMenuItem(XPLMMenuID inMenu, int inIndex, XPLMMenuCheck inCheck);

/* ---- Processing ---- */
typedef float (*XPLMFlightLoop_f)(float inElapsedSinceLastCall, float inElapsedTimeSinceLastFlightLoop, int inCounter,
                                  void* inRefcon);
XPLM_API void XPLMRegisterFlightLoopCallback(XPLMFlightLoop_f inFlightLoop, float inInterval, void* inRefcon);
XPLM_API void XPLMUnregisterFlightLoopCallback(XPLMFlightLoop_f inFlightLoop, void* inRefcon);

/* ---- Planes ---- */
XPLM_API void XPLMPlaceUserAtLocation(double latitudeDegrees, double longitudeDegrees, float elevationMetersMSL,
                                      float headingDegreesTrue, float speedMetersPerSecond);

/* ---- Navigation ---- */
typedef int XPLMNavType;
enum {
    xplm_Nav_Unknown = 0,
    xplm_Nav_Airport = 1,
    xplm_Nav_NDB = 2,
    xplm_Nav_VOR = 4,
    xplm_Nav_ILS = 8,
    xplm_Nav_Localizer = 16,
    xplm_Nav_GlideSlope = 32,
    xplm_Nav_OuterMarker = 64,
    xplm_Nav_MiddleMarker = 128,
    xplm_Nav_InnerMarker = 256,
    xplm_Nav_Fix = 512,
    xplm_Nav_DME = 1024,
    xplm_Nav_LatLon = 2048,
    xplm_Nav_TACAN = 4096
};
typedef int XPLMNavRef;
#define XPLM_NAV_NOT_FOUND -1
typedef int XPLMNavFlightPlan;
enum {
    xplm_Fpl_Pilot_Primary = 0,
    xplm_Fpl_CoPilot_Primary = 1,
    xplm_Fpl_Pilot_Approach = 2,
    xplm_Fpl_CoPilot_Approach = 3,
    xplm_Fpl_Pilot_Temporary = 4,
    xplm_Fpl_CoPilot_Temporary = 5
};

XPLM_API XPLMNavRef XPLMFindNavAid(const char* inNameFragment, const char* inIDFragment, float* inLat, float* inLon,
                                   int* inFrequency, XPLMNavType inType);
/* The database walk: the entry after a reference (XPLM_NAV_NOT_FOUND after the last or for an
   invalid one), and the first and last entry of exactly one type (like-typed entries are grouped). */
XPLM_API XPLMNavRef XPLMGetNextNavAid(XPLMNavRef inNavAidRef);
XPLM_API XPLMNavRef XPLMFindFirstNavAidOfType(XPLMNavType inType);
XPLM_API XPLMNavRef XPLMFindLastNavAidOfType(XPLMNavType inType);
XPLM_API void XPLMGetNavAidInfo(XPLMNavRef inRef, XPLMNavType* outType, float* outLatitude, float* outLongitude,
                                float* outHeight, int* outFrequency, float* outHeading, char* outID, char* outName,
                                char* outReg);
XPLM_NEWER_FUNCTION(int, XPLMCountFMSFlightPlanEntries, (XPLMNavFlightPlan inFlightPlan))
XPLM_NEWER_FUNCTION(int, XPLMGetDisplayedFMSFlightPlanEntry, (XPLMNavFlightPlan inFlightPlan))
XPLM_NEWER_FUNCTION(int, XPLMGetDestinationFMSFlightPlanEntry, (XPLMNavFlightPlan inFlightPlan))
XPLM_NEWER_FUNCTION(void, XPLMSetDisplayedFMSFlightPlanEntry, (XPLMNavFlightPlan inFlightPlan, int inIndex))
XPLM_NEWER_FUNCTION(void, XPLMSetDestinationFMSFlightPlanEntry, (XPLMNavFlightPlan inFlightPlan, int inIndex))
XPLM_NEWER_FUNCTION(void, XPLMSetDirectToFMSFlightPlanEntry, (XPLMNavFlightPlan inFlightPlan, int inIndex))
XPLM_NEWER_FUNCTION(void, XPLMGetFMSFlightPlanEntryInfo,
                    (XPLMNavFlightPlan inFlightPlan, int inIndex, XPLMNavType* outType, char* outID, XPLMNavRef* outRef,
                     int* outAltitude, float* outLat, float* outLon))
XPLM_NEWER_FUNCTION(void, XPLMSetFMSFlightPlanEntryInfo,
                    (XPLMNavFlightPlan inFlightPlan, int inIndex, XPLMNavRef inRef, int inAltitude))
XPLM_NEWER_FUNCTION(void, XPLMSetFMSFlightPlanEntryLatLon,
                    (XPLMNavFlightPlan inFlightPlan, int inIndex, float inLat, float inLon, int inAltitude))
XPLM_NEWER_FUNCTION(void, XPLMSetFMSFlightPlanEntryLatLonWithId,
                    (XPLMNavFlightPlan inFlightPlan, int inIndex, float inLat, float inLon, int inAltitude,
                     const char* inId, unsigned int inIdLength))
XPLM_NEWER_FUNCTION(void, XPLMClearFMSFlightPlanEntry, (XPLMNavFlightPlan inFlightPlan, int inIndex))
XPLM_NEWER_FUNCTION(void, XPLMLoadFMSFlightPlan, (int inDevice, const char* inBuffer, unsigned int inBufferLen))
XPLM_NEWER_FUNCTION(unsigned int, XPLMSaveFMSFlightPlan, (int inDevice, char* inBuffer, unsigned int inBufferLen))

/* ---- Weather (XPLM 4.2 record layout; XPLMGetWeatherAtLocation is in every X-Plane 12) ---- */
#define XPLM_NUM_WIND_LAYERS 13
#define XPLM_NUM_CLOUD_LAYERS 3
#define XPLM_NUM_TEMPERATURE_LAYERS 13
#define XPLM_WIND_UNDEFINED_LAYER -1

typedef struct {
    float alt_msl;
    float speed;
    float direction;
    float gust_speed;
    float shear;
    float turbulence;
} XPLMWeatherInfoWinds_t;

typedef struct {
    float cloud_type;
    float coverage;
    float alt_top;
    float alt_base;
} XPLMWeatherInfoClouds_t;

typedef struct {
    int structSize;
    float temperature_alt;
    float dewpoint_alt;
    float pressure_alt;
    float precip_rate_alt;
    float wind_dir_alt;
    float wind_spd_alt;
    float turbulence_alt;
    float wave_height;
    float wave_length;
    int wave_dir;
    float wave_speed;
    float visibility;
    float precip_rate;
    float thermal_climb;
    float pressure_sl;
    XPLMWeatherInfoWinds_t wind_layers[XPLM_NUM_WIND_LAYERS];
    XPLMWeatherInfoClouds_t cloud_layers[XPLM_NUM_CLOUD_LAYERS];
    float temp_layers[XPLM_NUM_TEMPERATURE_LAYERS];
    float dewp_layers[XPLM_NUM_TEMPERATURE_LAYERS];
    float troposphere_alt;
    float troposphere_temp;
    float age;
    float radius_nm;
    float max_altitude_msl_ft;
} XPLMWeatherInfo_t;

XPLM_NEWER_FUNCTION(int, XPLMGetWeatherAtLocation,
                    (double latitude, double longitude, double altitude_m, XPLMWeatherInfo_t* out_info))
/* Before SDK 4.2 (X-Plane 12.3.0) the record ends before temp_layers: version 1, 424 bytes. */
#define XPLM_WEATHER_INFO_V1_SIZE 424
XPLM_NEWER_FUNCTION(void, XPLMBeginWeatherUpdate, (void))
XPLM_NEWER_FUNCTION(void, XPLMEndWeatherUpdate, (int isIncremental, int updateImmediately))
XPLM_NEWER_FUNCTION(void, XPLMSetWeatherAtLocation,
                    (double latitude, double longitude, double altitude_m, const XPLMWeatherInfo_t* in_info))
XPLM_NEWER_FUNCTION(void, XPLMSetWeatherAtAirport, (const char* airport_id, const XPLMWeatherInfo_t* in_info))

/* ---- Graphics ---- */
XPLM_API void XPLMSetGraphicsState(int inEnableFog, int inNumberTexUnits, int inEnableLighting,
                                   int inEnableAlphaTesting, int inEnableAlphaBlending, int inEnableDepthTesting,
                                   int inEnableDepthWriting);
XPLM_API void XPLMBindTexture2d(int inTextureNum, int inTextureUnit);
XPLM_API void XPLMGenerateTextureNumbers(int* outTextureIDs, int inCount);

/* ---- Avionics devices ---- */
typedef void* XPLMAvionicsID;
typedef int XPLMMouseStatus;
enum { xplm_MouseDown = 1, xplm_MouseDrag = 2, xplm_MouseUp = 3 };
typedef int XPLMCursorStatus;
enum { xplm_CursorDefault = 0, xplm_CursorHidden = 1, xplm_CursorArrow = 2, xplm_CursorCustom = 3 };
typedef int XPLMKeyFlags;

typedef void (*XPLMAvionicsScreenCallback_f)(void* inRefcon);
/* The pop-up's bezel, with the ambient light's red, green and blue to tint it by. */
typedef void (*XPLMAvionicsBezelCallback_f)(float inAmbiantR, float inAmbiantG, float inAmbiantB, void* inRefcon);
typedef int (*XPLMAvionicsMouse_f)(int x, int y, XPLMMouseStatus inMouse, void* inRefcon);
typedef int (*XPLMAvionicsMouseWheel_f)(int x, int y, int wheel, int clicks, void* inRefcon);
typedef XPLMCursorStatus (*XPLMAvionicsCursor_f)(int x, int y, void* inRefcon);
typedef int (*XPLMAvionicsKeyboard_f)(char inKey, XPLMKeyFlags inFlags, char inVirtualKey, void* inRefCon,
                                      int losingFocus);
typedef float (*XPLMAvionicsBrightness_f)(float inRheoValue, float inAmbiantBrightness, float inBusVoltsRatio,
                                          void* inRefcon);

typedef struct {
    int structSize;
    int screenWidth;
    int screenHeight;
    int bezelWidth;
    int bezelHeight;
    int screenOffsetX;
    int screenOffsetY;
    int drawOnDemand;
    XPLMAvionicsBezelCallback_f bezelDrawCallback;
    XPLMAvionicsScreenCallback_f drawCallback;
    XPLMAvionicsMouse_f bezelClickCallback;
    XPLMAvionicsMouse_f bezelRightClickCallback;
    XPLMAvionicsMouseWheel_f bezelScrollCallback;
    XPLMAvionicsCursor_f bezelCursorCallback;
    XPLMAvionicsMouse_f screenTouchCallback;
    XPLMAvionicsMouse_f screenRightTouchCallback;
    XPLMAvionicsMouseWheel_f screenScrollCallback;
    XPLMAvionicsCursor_f screenCursorCallback;
    XPLMAvionicsKeyboard_f keyboardCallback;
    XPLMAvionicsBrightness_f brightnessCallback;
    const char* deviceID;
    const char* deviceName;
    void* refcon;
} XPLMCreateAvionics_t;

XPLM_NEWER_FUNCTION(XPLMAvionicsID, XPLMCreateAvionicsEx, (XPLMCreateAvionics_t * inParams))
XPLM_NEWER_FUNCTION(void, XPLMDestroyAvionics, (XPLMAvionicsID inHandle))
XPLM_NEWER_FUNCTION(int, XPLMIsAvionicsBound, (XPLMAvionicsID inHandle))
XPLM_NEWER_FUNCTION(void, XPLMAvionicsNeedsDrawing, (XPLMAvionicsID inHandle))
XPLM_NEWER_FUNCTION(void, XPLMSetAvionicsPopupVisible, (XPLMAvionicsID inHandle, int inVisible))
XPLM_NEWER_FUNCTION(int, XPLMIsAvionicsPopupVisible, (XPLMAvionicsID inHandle))

/* ---- Entry points every plug-in exports ---- */
PLUGIN_API int XPluginStart(char* outName, char* outSig, char* outDesc);
PLUGIN_API void XPluginStop(void);
PLUGIN_API int XPluginEnable(void);
PLUGIN_API void XPluginDisable(void);
PLUGIN_API void XPluginReceiveMessage(int inFromWho, int inMessage, void* inParam);

#ifdef __cplusplus
}
#endif

#if defined(__cplusplus) && (defined(_WIN64) || defined(__x86_64__) || defined(__aarch64__))
static_assert(sizeof(XPLMCreateAvionics_t) == 152, "avionics record must match the simulator's layout");
static_assert(offsetof(XPLMWeatherInfo_t, temp_layers) == XPLM_WEATHER_INFO_V1_SIZE, "version 1 of the weather record");
static_assert(sizeof(XPLMWeatherInfo_t) == 548, "weather record must match the simulator's layout");
#endif

#endif
