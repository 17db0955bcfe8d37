// The viewer preferences: the record of "ZunVorkel_Fx_Ocellar.prf" in the
// module's folder. Its live words are the settings themselves (the menus
// toggle them in place); the others are copied in and out when the file is
// read or written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace ocellar {

inline constexpr char kPrefsFileName[] = "ZunVorkel_Fx_Ocellar.prf";
inline constexpr char kPrefsTag[] = "VORKEL VUX PREF STRUCT";
inline constexpr char kPrefsEndTag[] = "END STRUCT     ";
inline constexpr std::size_t kPrefsFileBytes = 1536;

struct ViewerPrefsRecord {
    char tag[32];
    char lastFolder[512];           // 32: live
    std::int32_t viewerRect[4];     // 544
    char fireWireName[128];         // 560
    std::int32_t fireWireDevice;    // 688
    std::int32_t dvOutputFormat;    // 692: 1 NTSC, 2 PAL
    std::int32_t fireWireAdvance;   // 696: 0 to 30
    char analogVideoName[128];      // 700
    std::int32_t analogVideoDevice; // 828
    char analogAudioName[128];      // 832
    std::int32_t analogAudioDevice; // 960
    std::int32_t customDvType;      // 964
    std::int32_t customMuteAudio;   // 968
    char customVideoCodec[260];     // 972
    char customAudioCodec[260];     // 1232
    std::int32_t editModeAudio;     // 1492: live
    std::int32_t viewerVisibleAsDefault;  // 1496: live
    std::int32_t dvDecoderResolution;     // 1500: live, 1001 half, 1000 full
    std::int32_t overlaySize[2];          // 1504
    std::int32_t overlayWasOn;            // 1512
    std::int32_t waitForVerticalBlank;    // 1516: live
    std::int32_t ignoreVideoWhenRemote;   // 1520: live
    std::int32_t fireWireWasOn;           // 1524
    std::int32_t extendedWasOn;           // 1528
    std::int32_t keepSourceAspect;        // 1532
    char endTag[16];                      // 1536: in memory only
};
static_assert(sizeof(ViewerPrefsRecord) == 1552);
static_assert(offsetof(ViewerPrefsRecord, viewerRect) == 544);
static_assert(offsetof(ViewerPrefsRecord, fireWireDevice) == 688);
static_assert(offsetof(ViewerPrefsRecord, analogVideoName) == 700);
static_assert(offsetof(ViewerPrefsRecord, analogAudioDevice) == 960);
static_assert(offsetof(ViewerPrefsRecord, customVideoCodec) == 972);
static_assert(offsetof(ViewerPrefsRecord, customAudioCodec) == 1232);
static_assert(offsetof(ViewerPrefsRecord, editModeAudio) == 1492);
static_assert(offsetof(ViewerPrefsRecord, overlaySize) == 1504);
static_assert(offsetof(ViewerPrefsRecord, keepSourceAspect) == 1532);
static_assert(offsetof(ViewerPrefsRecord, endTag) == kPrefsFileBytes);

extern ViewerPrefsRecord viewerPrefs;

// The module's own settings that the record copies.
struct ViewerSettings {
    std::string fireWireName;
    std::int32_t fireWireDevice = 0;
    std::int32_t dvOutputFormat = 1;
    std::string analogVideoName;
    std::int32_t analogVideoDevice = 0;
    std::string analogAudioName;
    std::int32_t analogAudioDevice = 0;
    std::int32_t customDvType = 2;
    std::int32_t customMuteAudio = 0;
    std::string customVideoCodec;
    std::string customAudioCodec;
    std::int32_t overlayWidth = 360;
    std::int32_t overlayHeight = 240;
    std::int32_t keepSourceAspect = 1;
};
extern ViewerSettings viewerSettings;

// The module's folder, with its trailing backslash.
extern std::string moduleFolder;

void EncodeViewerPrefs(const ViewerPrefsRecord& record, std::uint8_t* out);  // 1552 bytes
void DecodeViewerPrefs(const std::uint8_t* in, ViewerPrefsRecord& record);
void SetDefaultViewerPrefs();
void ReadViewerPrefs();
std::int32_t WriteViewerPrefs();

}  // namespace ocellar
