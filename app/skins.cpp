// Skins: finding and loading the skin libraries (a Shades file, with the
// built-in skin standing in for the bitmaps it may lack), every bitmap in its
// fixed order, the metrics the views derive from the bitmap sizes, and the
// Shades menu that switches skins at run time. A load builds a whole new set
// beside the one in use and swaps only when every bitmap is there, so a
// failed switch leaves the old skin in place.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/fkey_layouts.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/options_menu.h"
#include "app/preferences.h"
#include "app/program_folders.h"
#include "app/program_resources.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "app/view_management.h"
#include "engine/recording.h"
#include "mixer/mixer_views.h"
#include "platform/dialogs/message_box.h"
#include "platform/gfx/bitmap.h"
#include "platform/gfx/brush_pen.h"
#include "platform/ui/cursor.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "views/multitrack.h"
#include "views/soundfile.h"

// The live set is this table and the two library handles below. LoadSkin replaces the three
// together and UnloadSkin clears them together, so code that keeps a copy of a handle must fetch
// it again after either call.
SkinBitmaps skinBitmaps;
SkinLibraryH skinLibrary = 0;
SkinLibraryH fallbackLibrary = 0;
char skinPath[260] = {};
void (*skinRequestProbe)(const char*, std::int32_t) = nullptr;

// The metrics from here down are 0 until the first successful load, and deriveMetrics rewrites
// them on each later one.
std::int32_t titleBarHeight = 0;
std::int32_t mainClientHeight = 0;
std::int32_t mainMinWindowHeight = 0;
plat::Rect fxBufferChangeZone;
ViewSizeLimits fullMixerLimits;
ViewSizeLimits zoomMixerLimits;
ViewSizeLimits explodedMixerLimits;
ViewSizeLimits wideMixerLimits;
ViewSizeLimits recordWindowLimits;
std::int32_t zoomMixerStripHeight = 0;
std::int32_t mtMasterRowHeight = 0;
std::int32_t mtMinWindowHeight = 0;
std::int32_t mtMinWindowWidth = 0;
std::int32_t recordMeterHeight = 0;
std::int32_t sfClientTop = 0;
std::int32_t sfMinWindowWidth = 0;
std::int32_t sfTimelineHeight = 0;
std::int32_t listViewClientTop[kListViewCount] = {};

namespace {

// One code covers each way a load can fail, from a library that does not open to a single absent
// bitmap.
constexpr std::int32_t kSkinLoadFailed = 4;
constexpr std::int32_t kShadesFilterIndex = 13;

// Regions, FX Choices, FX Pre, FX Post, FX F-Res, Library, Automation
// Gallery, Control Track, Show Control, File view.
constexpr skin::Named kListViewClientNames[kListViewCount] = {
    skin::Audio_Reg_Client_Y,        skin::Audio_FXChoices_Client_Y,  skin::Audio_FXPrePatches_Client_Y,
    skin::Audio_FXPstPatches_Client_Y, skin::Audio_FXFResPatches_Client_Y, skin::Audio_Library_Client_Y,
    skin::Audio_AutoGallery_Client_Y, skin::Audio_CtrlTrack_Client_Y, skin::Audio_ShowCtrl_Client_Y,
    skin::Audio_FileV_Client_Y};

// The MultiTrack's track-header bitmaps are copied row by row into its back
// buffer, so they come as sections like the mixer's.
bool isDibNamed(std::int32_t n) {
    // A named bitmap whose rows are to be read through BitmapDescription::bits has to be listed
    // here, since the others are requested with asDib false.
    switch (n) {
    case skin::Audio_MT_In_Track:
    case skin::Audio_MT_Rtn_Track:
    case skin::Audio_MT_Out_Track:
    case skin::Audio_MT_Mstr_Track:
    case skin::Audio_MT_Video_Track:
    case skin::Audio_MT_Control_Track: return true;
    default: return false;
    }
}

// What one load produces and one destroySet call releases. There is no destructor and a copy
// duplicates just the handle values, so ownership is a matter of care: a set that is given up must
// go through destroySet, and a set whose handles were copied to the globals must not.
struct SkinSet {
    SkinBitmaps bitmaps;
    SkinLibraryH skin = 0;
    SkinLibraryH fallback = 0;
};

// The description is cleared before the query, so a null handle or a failed query leaves zero
// sizes and null bits instead of values from an earlier bitmap.
void describe(plat::BitmapH bitmap, BitmapDescription& d) {
    plat::BitmapInfo info;
    d = BitmapDescription{};
    if (bitmap == 0 || !plat::getBitmapInfo(bitmap, info)) return;
    d.type = info.type;
    d.width = info.width;
    d.height = info.height;
    d.widthBytes = info.widthBytes;
    d.planes = info.planes;
    d.bitsPixel = info.bitsPixel;
    d.bits = info.bits;
}

// One bitmap from the skin library, else (for the set a Shades file may
// lack) from the fallback library.
bool request(const SkinSet& set, const char* name, bool asDib, bool mayFallBack, plat::BitmapH& out) {
    // The probe is told before the attempt, so it also sees requests that fail. A bitmap taken
    // from the fallback library shows up twice, first with 0 and then with 1.
    if (skinRequestProbe != nullptr) skinRequestProbe(name, 0);
    out = LoadSkinBitmap(set.skin, name, asDib);
    // With the built-in skin loaded by itself set.fallback is 0, so a missing bitmap fails at once
    // even when it is marked as replaceable.
    if (out == 0 && mayFallBack && set.fallback != 0) {
        if (skinRequestProbe != nullptr) skinRequestProbe(name, 1);
        out = LoadSkinBitmap(set.fallback, name, asDib);
    }
    return out != 0;
}

// Must visit each array of SkinBitmaps that owns handles, because destroySet deletes just what is
// visited here; a new array left out would leak its bitmaps at each skin change. The dirXPropPage
// handles are left out on purpose: they repeat entries of named and would be deleted twice.
void forEachHandle(SkinBitmaps& b, void (*f)(plat::BitmapH&)) {
    for (auto& view : b.moduleStrips)
        for (plat::BitmapH& h : view) f(h);
    for (plat::BitmapH& h : b.sprites) f(h);
    for (plat::BitmapH& h : b.meters) f(h);
    for (plat::BitmapH& h : b.mixerClientY) f(h);
    for (plat::BitmapH& h : b.ledSmall) f(h);
    for (plat::BitmapH& h : b.ledMedium) f(h);
    for (auto& look : b.textures)
        for (plat::BitmapH& h : look) f(h);
    for (plat::BitmapH& h : b.named) f(h);
}

// Also fits a set that loadBitmaps abandoned halfway, since slots not yet reached are still 0 and
// are skipped. It clears the set it is given and not the globals the handles may have been copied
// from.
void destroySet(SkinSet& set) {
    forEachHandle(set.bitmaps, [](plat::BitmapH& h) {
        if (h != 0) plat::deleteObject(h);
        h = 0;
    });
    // Clears what forEachHandle does not reach: the descriptions and the plug-in page copies,
    // which would otherwise still name deleted bitmaps.
    set.bitmaps = SkinBitmaps{};
    FreeSkinLibrary(set.skin);
    FreeSkinLibrary(set.fallback);
    set.skin = 0;
    set.fallback = 0;
}

// Stops at the first bitmap that cannot be had and leaves the set partly filled, so the caller has
// to pass it to destroySet. The order of the loops is the order skinRequestProbe reports, so
// rearranging them changes what a test sees.
bool loadBitmaps(SkinSet& set) {
    SkinBitmaps& b = set.bitmaps;
    // The kind is the outer loop although the table is indexed by view first: the requests run
    // Full, Zoom and Wide input, then the three returns, then the three outputs.
    for (int kind = 0; kind < 3; ++kind)
        for (int view = 0; view < 3; ++view)
            if (!request(set, skin::kModuleStripNames[view][kind], true, false, b.moduleStrips[view][kind]))
                return false;
    for (int i = 0; i < skin::kSpriteCount; ++i)
        if (!request(set, skin::kSpriteNames[i], true, true, b.sprites[i])) return false;
    for (int i = 0; i < skin::kMeterCount; ++i)
        if (!request(set, skin::kMeterNames[i], true, false, b.meters[i])) return false;
    for (int i = 0; i < 2; ++i)
        if (!request(set, skin::kMixerClientNames[i], false, false, b.mixerClientY[i])) return false;
    for (int view = 0; view < 3; ++view)
        for (int kind = 0; kind < 3; ++kind) describe(b.moduleStrips[view][kind], b.moduleStripInfo[view][kind]);
    for (int i = 0; i < skin::kSpriteCount; ++i) describe(b.sprites[i], b.spriteInfo[i]);
    for (int i = 0; i < skin::kMeterCount; ++i) describe(b.meters[i], b.meterInfo[i]);
    for (int i = 0; i < 2; ++i) describe(b.mixerClientY[i], b.mixerClientYInfo[i]);

    // The longest name built here, such as "MTEntry_Texture_Auto_20", takes 23 characters and the
    // terminator.
    char name[48];
    // Small and medium glyphs alternate: S_0, M_0, S_1, M_1 and so on. No description is kept for
    // them, so SkinBitmaps holds no size for a glyph.
    for (unsigned i = 0; i < skin::kLedGlyphCount; ++i) {
        std::snprintf(name, sizeof name, skin::kLedSmallFormat, i);
        if (!request(set, name, false, false, b.ledSmall[i])) return false;
        std::snprintf(name, sizeof name, skin::kLedMediumFormat, i);
        if (!request(set, name, false, false, b.ledMedium[i])) return false;
    }
    // All three looks of one number are requested before the next number. Slot 0 asks for number
    // 01, hence i + 1.
    for (unsigned i = 0; i < skin::kTextureCount; ++i) {
        for (int look = 0; look < 3; ++look) {
            std::snprintf(name, sizeof name, skin::kTextureFormats[look], i + 1);
            if (!request(set, name, true, false, b.textures[look][i])) return false;
            describe(b.textures[look][i], b.textureInfo[look][i]);
        }
    }
    // One index serves four tables: the name, the section choice, the fallback flag and the slot.
    // They agree because all follow the order of skin::Named.
    for (int n = 0; n < skin::kNamedCount; ++n)
        if (!request(set, skin::kNamedNames[n], isDibNamed(n), skin::kNamedFallback[n], b.named[n])) return false;
    for (int n = 0; n < skin::kNamedCount; ++n) describe(b.named[n], b.namedInfo[n]);

    // These are second references to bitmaps that named owns, valid just as long as those are. The
    // sizes come from namedInfo, so this block must stay after the loop that describes the named
    // bitmaps.
    b.dirXPropPageClientY = b.named[skin::Audio_DirX_PropPage_Client_Y];
    b.dirXPropPageBtnBarY = b.named[skin::Audio_DirX_PropPage_Btn_Bar_Y];
    b.dirXPropPageBypass = b.named[skin::Audio_DirX_PropPage_Bypass];
    b.dirXPropPageClientWidth = b.namedInfo[skin::Audio_DirX_PropPage_Client_Y].width;
    b.dirXPropPageClientHeight = b.namedInfo[skin::Audio_DirX_PropPage_Client_Y].height;
    b.dirXPropPageBtnBarWidth = b.namedInfo[skin::Audio_DirX_PropPage_Btn_Bar_Y].width;
    b.dirXPropPageBtnBarHeight = b.namedInfo[skin::Audio_DirX_PropPage_Btn_Bar_Y].height;
    return true;
}

// The views take every size from here; nothing else knows a skin's geometry.
void deriveMetrics() {
    // Reads the live table, also through SkinHeight and SkinWidth, so it has to run after LoadSkin
    // has put the new set in place. Besides the globals above it writes geometry straight into the
    // mixer, MultiTrack, record and SoundFile views.
    const SkinBitmaps& b = skinBitmaps;
    const auto H = [](skin::Named n) { return SkinHeight(n); };
    const auto W = [](skin::Named n) { return SkinWidth(n); };
    // Set first because most of the origins and heights below add it.
    titleBarHeight = H(skin::JUX_TitleBar_Beg);
    mainClientHeight = H(skin::JUX_TitleBar_Main_Beg);
    mainMinWindowHeight = systemMenuBarHeight + thickFrameHeight + H(skin::JUX_TitleBar_Main_Beg);
    // With a mode bitmap 40 wide and 20 high the zone becomes {14, 2, 52, 20}.
    fxBufferChangeZone = {14, 2, W(skin::JUX_TitleBar_Main_Net_Mode_View) + 12, H(skin::JUX_TitleBar_Main_Net_Mode_View)};

    // The input strip, kind 0, gives the size for its whole view; the return and output strips are
    // not consulted.
    const BitmapDescription& fullInput = b.moduleStripInfo[0][0];
    const BitmapDescription& zoomInput = b.moduleStripInfo[1][0];
    const BitmapDescription& wideInput = b.moduleStripInfo[2][0];
    fullMixerStripWidth = fullInput.width;
    zoomMixerStripWidth = zoomInput.width;
    zoomMixerStripHeight = zoomInput.height;
    // Strips start below the title strip and the view's client bitmap: heights of 20 and 30 give
    // an origin of 50.
    fullMixerView.stripOriginY = b.mixerClientYInfo[0].height + titleBarHeight;
    const std::int32_t zoomOriginY = b.mixerClientYInfo[1].height + titleBarHeight;
    zoomMixerView.stripOriginY = zoomOriginY;
    explodedMixerView.stripOriginY = zoomOriginY;
    wideMixerView.stripOriginY = zoomOriginY;

    const std::int32_t fullY = fullMixerView.stripOriginY;
    // The narrowest Full mixer still shows two strips, where the other mixers settle for one. With
    // a frame of 4, strips of 60 and stripOriginX 10 the minimum width is 4 + 120 + 10 = 134.
    fullMixerLimits = {thickFrameWidth + 2 * fullInput.width + fullMixerView.stripOriginX,
                       fullY + thickFrameHeight + 200, fullY + thickFrameWidth + fullInput.height};
    zoomMixerLimits = {zoomMixerView.stripOriginX + thickFrameWidth + zoomInput.width,
                       zoomOriginY + thickFrameHeight + 350, zoomOriginY + thickFrameWidth + zoomInput.height};
    // This window is measured with the dialog frame sizes, where the other mixers use the thick
    // frame.
    explodedMixerLimits = {explodedMixerView.stripOriginX + dlgFrameWidth + zoomInput.width,
                           zoomOriginY + dlgFrameHeight + 350, zoomOriginY + dlgFrameWidth + zoomInput.height};
    wideMixerLimits = {wideMixerView.stripOriginX + wideInput.width + thickFrameWidth,
                       zoomOriginY + thickFrameHeight + 350, zoomOriginY + thickFrameHeight + wideInput.height};

    // rowHeight is set to the skin's own track height here, which discards any other value it
    // held; OpenShadesFile saves it beforehand and puts it back.
    mtView.rowsTopY = H(skin::Audio_MT_Client_Y) + titleBarHeight;
    mtView.rowHeight = H(skin::Audio_MT_In_Track);
    mtView.frameInsetX = W(skin::Audio_MT_Client_X);
    mtMasterRowHeight = H(skin::Audio_MT_Mstr_Track);
    mtMinWindowHeight = H(skin::Audio_MT_In_Track) + H(skin::Audio_MT_Mstr_Track) + mtView.rowsTopY + thickFrameHeight;
    // The height the horizontal button bar needs, which may exceed that of one track plus the
    // master row.
    const std::int32_t barNeeds = H(skin::Audio_MT_Btn_Bar_X) + thickFrameHeight + titleBarHeight;
    // The minimum grows by whole rows until the bar fits: from 150 with rows of 40 and a need of
    // 220 it goes to 190 and then 230. Without the test a row height of 0 would make the loop run
    // forever.
    if (mtView.rowHeight > 0)
        while (mtMinWindowHeight < barNeeds) mtMinWindowHeight += mtView.rowHeight;
    mtMinWindowWidth = W(skin::Audio_MT_Btn_Bar_Y) + W(skin::Audio_MT_Client_X) + thickFrameWidth;

    recordView.clientY = titleBarHeight;
    recordView.meterWidth = W(skin::Audio_Record_Meter);
    recordMeterHeight = H(skin::Audio_Record_Meter);
    // Used as both minimum and maximum below, so the limits leave the record window a single
    // height.
    const std::int32_t recordHeight = H(skin::Audio_Record_Meter) + thickFrameHeight + titleBarHeight;
    recordWindowLimits = {recordView.clientX + W(skin::Audio_Record_Meter) + thickFrameWidth, recordHeight,
                          recordHeight};

    sfClientTop = H(skin::Audio_SF_Client_Y) + titleBarHeight;
    sfView.waveLeft = W(skin::Audio_SF_Client_X);
    sfMinWindowWidth = W(skin::Audio_SF_Btn_Bar_Y) + W(skin::Audio_SF_Client_X) + thickFrameWidth;
    // Taken from the MultiTrack's master track bitmap, so changing that bitmap also changes the
    // SoundFile timeline.
    sfTimelineHeight = H(skin::Audio_MT_Mstr_Track);

    for (int i = 0; i < kListViewCount; ++i) listViewClientTop[i] = H(kListViewClientNames[i]) + titleBarHeight;
}

// What the Shades menu remembers between uses.
char shadesFolder[260] = {};
// Handed to the file dialog as its starting name. A reset empties it but keeps shadesFolder, so
// the next dialog still opens in the last folder used.
char shadesFileName[260] = {};

}  // namespace

// Null and "" mean different things: null reads prefs.skinFile, while "" skips the preferences and
// goes straight to the built-in skin. If prefs.skinFile is itself empty, both end in the same
// branch.
std::int32_t LoadSkin(const char* path) {
    char chosen[260];
    std::snprintf(chosen, sizeof chosen, "%s", path != nullptr ? path : prefs.skinFile);
    char builtIn[260];
    ProgramFolderPath(builtIn, kBuiltInSkinFile);

    SkinSet staged;
    if (chosen[0] != '\0') {
        staged.skin = LoadSkinLibrary(chosen);
        if (staged.skin == 0) {
            // A Shades file that cannot be read gives way to the built-in skin.
            staged.skin = LoadSkinLibrary(builtIn);
            if (staged.skin == 0) return kSkinLoadFailed;
        } else {
            // The built-in library is opened beside the Shades file before it is known whether
            // anything is lacking, so even a complete Shades file cannot be loaded without it.
            staged.fallback = LoadSkinLibrary(builtIn);
            if (staged.fallback == 0) {
                destroySet(staged);
                return kSkinLoadFailed;
            }
        }
    } else {
        staged.skin = LoadSkinLibrary(builtIn);
        if (staged.skin == 0) return kSkinLoadFailed;
    }
    if (!loadBitmaps(staged)) {
        destroySet(staged);
        return kSkinLoadFailed;
    }

    // Gathers the live handles so that destroySet can release them; on the first load they are all
    // 0. From the destroySet call until the assignments below, the globals still hold deleted
    // handles, so nothing that draws may be put in between.
    SkinSet old;
    old.bitmaps = skinBitmaps;
    old.skin = skinLibrary;
    old.fallback = fallbackLibrary;
    destroySet(old);
    // Ownership passes to the globals by plain copy. staged must not be destroyed after this
    // point, as that would delete the bitmaps now in use.
    skinBitmaps = staged.bitmaps;
    skinLibrary = staged.skin;
    fallbackLibrary = staged.fallback;
    std::snprintf(skinPath, sizeof skinPath, "%s", chosen);
    deriveMetrics();
    return 0;
}

// A Shades file that cannot be opened at all does not reach the message, because LoadSkin has
// already turned to the built-in skin. The second attempt is skipped when the preferences name no
// file, since the first one was then for the built-in skin already.
std::int32_t LoadStartupSkin() {
    if (LoadSkin() == 0) return 0;
    // The Shades file opened but cannot dress the program. At start-up there
    // is no earlier skin to keep, so the built-in one serves; the preferences
    // keep the file's name for the next start.
    if (prefs.skinFile[0] == '\0' || LoadSkin("") != 0) return kSkinLoadFailed;
    char text[400];
    std::snprintf(text, sizeof text, "%s\n%s", prefs.skinFile, kMsgShadesFileUnusable);
    plat::messageBox(0, text, "WARNING!", plat::kMbOk | plat::kMbIconExclamation | plat::kMbTopmost | plat::kMbTaskModal);
    return 0;
}

// The globals are zeroed after the release, so a second call finds no bitmap to delete. skinPath
// and the derived metrics keep their values.
void UnloadSkin() {
    SkinSet live;
    live.bitmaps = skinBitmaps;
    live.skin = skinLibrary;
    live.fallback = fallbackLibrary;
    destroySet(live);
    skinBitmaps = SkinBitmaps{};
    skinLibrary = 0;
    fallbackLibrary = 0;
}

// Compares just the part after the last separator, so "C:\Skins\CONTEMPORARY.SHD" matches. An
// empty skinPath does not.
bool IsContemporarySkin() {
    const char* name = skinPath;
    for (const char* p = skinPath; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    constexpr const char* kContemporary = "contemporary.shd";
    std::size_t i = 0;
    // Folds A to Z by hand and compares other characters as they are, so the result does not
    // depend on the locale.
    for (; name[i] != '\0' && kContemporary[i] != '\0'; ++i) {
        const char c = name[i] >= 'A' && name[i] <= 'Z' ? char(name[i] - 'A' + 'a') : name[i];
        if (c != kContemporary[i]) return false;
    }
    // Both strings must end together; otherwise "Contemporary.shd.bak" or a bare "Contemporary"
    // would pass as a match.
    return name[i] == '\0' && kContemporary[i] == '\0';
}

// A reset leaves newPath empty, which LoadSkin takes as the built-in skin. Otherwise the path
// comes from the file dialog, and leaving that without a choice returns before the brushes or the
// skin are touched.
void OpenShadesFile(std::int32_t reset) {
    char newPath[260] = {};
    if (reset != 0) {
        shadesFileName[0] = '\0';
    } else {
        std::snprintf(titleBuffer, sizeof titleBuffer, "%s", "Open Shades File");
        const char* folder = shadesFolder[0] != '\0' ? shadesFolder : skinFolder;
        if (ShowOpenFileDialog(shadesFileName, folder, commonFileFilters, kShadesFilterIndex, ".shd", nullptr,
                               mainHwnd, 1) == 0)
            return;
        std::snprintf(newPath, sizeof newPath, "%s", dialogFilePath);
        const std::size_t split = std::strlen(newPath);
        // Splits after the last backslash: "C:\Skins\Blue.shd" gives nameAt 9, the folder
        // "C:\Skins\" with its backslash, and the name "Blue.shd". Without a backslash the folder
        // is empty and the whole text is the name. Both are remembered even if the load then
        // fails.
        const char* name = std::strrchr(newPath, '\\');
        const std::size_t nameAt = name != nullptr ? static_cast<std::size_t>(name - newPath + 1) : 0;
        std::snprintf(shadesFolder, sizeof shadesFolder, "%.*s", static_cast<int>(nameAt), newPath);
        std::snprintf(shadesFileName, sizeof shadesFileName, "%s", newPath + (nameAt <= split ? nameAt : split));
    }

    plat::setCursor(plat::loadCursor(plat::kCursorWait));
    // Saved because deriveMetrics, called by LoadSkin, overwrites the row height.
    const std::int32_t rowHeight = mtView.rowHeight;
    // The marked area is erased while the old geometry still holds, and DrawMtMarkedArea draws it
    // again at the end with the new one.
    EraseMtMarkedArea();

    // The pattern brushes are made from skin bitmaps, so they go before LoadSkin can delete those.
    DeletePatternBrushes();
    // "" asks for the built-in skin itself, never the preferences' Shades file.
    const std::int32_t loaded = LoadSkin(newPath);
    // Runs whatever the result, since the brushes are gone either way; after a failed load they
    // are made again from the skin still in place.
    CreatePatternBrushes();

    if (loaded == 0) {
        RebuildMixerStripViews();
        // Keeps the track height in use before the switch. A saved value of 0 is ignored, so the
        // new skin's height stands.
        if (rowHeight > 0) mtView.rowHeight = rowHeight;
        plat::Rect place;
        // Passes the window's present rectangle back to the layout, which reapplies the new
        // metrics at the same place. A window that is not open is skipped.
        if (mtView.hwnd != 0 && plat::getWindowRect(mtView.hwnd, place)) LayoutMultiTrackWindow(&place);
        RedrawMultiTrack();
        if (sfView.hwnd != 0 && plat::getWindowRect(sfView.hwnd, place)) LayoutSoundFileWindow(&place);
        RedrawSoundFileWaveform(1);
    }
    // Outside the success branch because the background brush is a new one even when the old skin
    // stays.
    if (mainHwnd != 0) plat::invalidateRect(mainHwnd, nullptr, true);
    UpdateAllViews();
    DrawMtMarkedArea(0);
    plat::setCursor(plat::loadCursor(plat::kCursorArrow));
    UpdateShadesMenuText();
}
