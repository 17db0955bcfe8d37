// F-key window layouts: which views are shown, where, and how scrolled. Two
// sets of 13 slots (slot 0 the start-up layout, 1-12 the keys F1-F12), the
// alternate set chosen by Alt; each set is saved as the image of its record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"

// Defines the record that holds one set of window layouts, and declares the calls that store,
// recall, save and load it. The record keeps one array per property, so a single layout is not a
// contiguous block but the same index read across the arrays. Window state enters a slot through
// StoreFKeyLayout and leaves it through ApplyFKeyLayout, while the encode and decode pair converts
// between a record and its byte image. The two records and the flags beside them are globals
// shared by whoever includes this header. Field order and size are part of the file format, so the
// assertions stop the build when either one moves.
inline constexpr std::int32_t kFKeySlots = 13;
// The two set numbers are also the indexes into fkeyLayouts, so they must stay 0 and 1 in the
// order in which that array holds its records.
inline constexpr std::int32_t kFKeyNormalSet = 0;
inline constexpr std::int32_t kFKeyAlternateSet = 1;
// A shown field is not a boolean: 0 means hidden, but so do 1 and any other value except 5.
// Testing such a field for nonzero would open windows that the layout keeps closed.
inline constexpr std::int32_t kFKeyShown = 5;  // only this value counts as shown
inline constexpr std::int32_t kFKeyMaximized = 16777216;
// Equals the offset of endTag: the 6568 bytes of the record less the 32 of the tag. Use this count
// for the file image, because sizeof(FKeyLayoutSet) would take in the end tag as well.
inline constexpr std::size_t kFKeyFileBytes = 6536;  // all but the end tag

// Every field after the head holds element k for slot k; the Library fields
// hold one row of slots per Library window (only rows 0 and 1 are used).
struct FKeyLayoutSet {
    // The literal is padded with spaces to 31 characters, and its terminating zero fills byte 32.
    // A longer text would not compile, and a shorter one would change the bytes at the head of the
    // image.
    char tag[32] = "ZUNVORKEL F-KEY STRUCT         ";
    // Sits directly after the tag at offset 32. Being four bytes wide, it leaves the slot arrays
    // aligned at offset 36 with no padding in between.
    std::uint32_t version = 10;
    // The first slot array. Slot k lies at byte 36 + 4 * k, so F3 is at 48 and F12, the last one,
    // at 84. The next array starts at 88.
    std::int32_t focusView[kFKeySlots] = {};
    std::int32_t mainState[kFKeySlots] = {};
    std::int32_t mainX[kFKeySlots] = {};
    std::int32_t mainY[kFKeySlots] = {};
    // The default width and height are 0, so a record that has not been filled in describes no
    // usable window. FitLayoutRect raises such a size to at least one pixel before it reaches a
    // window.
    std::int32_t mainWidth[kFKeySlots] = {};
    std::int32_t mainHeight[kFKeySlots] = {};
    // The full mixer takes seven arrays, two more than the plain views with only a shown flag and
    // a rectangle. The scroll position and first strip come between the flag and the rectangle, so
    // the X array is not next to the shown array here.
    std::int32_t fullMixerShown[kFKeySlots] = {};
    std::int32_t fullMixerScrollY[kFKeySlots] = {};
    // How many strips fit depends on the window's size, so a first strip stored for one width may
    // not suit another. RechooseFirstVisible exists for that change in count.
    std::int32_t fullMixerFirstStrip[kFKeySlots] = {};
    std::int32_t fullMixerX[kFKeySlots] = {};
    std::int32_t fullMixerY[kFKeySlots] = {};
    std::int32_t fullMixerWidth[kFKeySlots] = {};
    std::int32_t fullMixerHeight[kFKeySlots] = {};
    std::int32_t zoomMixerShown[kFKeySlots] = {};
    std::int32_t zoomMixerScrollY[kFKeySlots] = {};
    std::int32_t zoomMixerFirstStrip[kFKeySlots] = {};
    std::int32_t zoomMixerX[kFKeySlots] = {};
    std::int32_t zoomMixerY[kFKeySlots] = {};
    std::int32_t zoomMixerWidth[kFKeySlots] = {};
    std::int32_t zoomMixerHeight[kFKeySlots] = {};
    std::int32_t multiTrackShown[kFKeySlots] = {};
    std::int32_t multiTrackX[kFKeySlots] = {};
    std::int32_t multiTrackY[kFKeySlots] = {};
    std::int32_t multiTrackWidth[kFKeySlots] = {};
    std::int32_t multiTrackHeight[kFKeySlots] = {};
    // The row height follows the rectangle, whereas the extra fields of the mixers and the record
    // view come before theirs. Moving it to match them would shift the four rectangle arrays in
    // the file.
    std::int32_t multiTrackRowHeight[kFKeySlots] = {};
    std::int32_t regionsShown[kFKeySlots] = {};
    std::int32_t regionsX[kFKeySlots] = {};
    std::int32_t regionsY[kFKeySlots] = {};
    std::int32_t regionsWidth[kFKeySlots] = {};
    std::int32_t regionsHeight[kFKeySlots] = {};
    std::int32_t fxChoicesShown[kFKeySlots] = {};
    std::int32_t fxChoicesX[kFKeySlots] = {};
    std::int32_t fxChoicesY[kFKeySlots] = {};
    std::int32_t fxChoicesWidth[kFKeySlots] = {};
    std::int32_t fxChoicesHeight[kFKeySlots] = {};
    std::int32_t fxPrePatchesShown[kFKeySlots] = {};
    std::int32_t fxPrePatchesX[kFKeySlots] = {};
    std::int32_t fxPrePatchesY[kFKeySlots] = {};
    std::int32_t fxPrePatchesWidth[kFKeySlots] = {};
    std::int32_t fxPrePatchesHeight[kFKeySlots] = {};
    std::int32_t fxPostPatchesShown[kFKeySlots] = {};
    std::int32_t fxPostPatchesX[kFKeySlots] = {};
    std::int32_t fxPostPatchesY[kFKeySlots] = {};
    std::int32_t fxPostPatchesWidth[kFKeySlots] = {};
    std::int32_t fxPostPatchesHeight[kFKeySlots] = {};
    std::int32_t fxFinalResPatchesShown[kFKeySlots] = {};
    std::int32_t fxFinalResPatchesX[kFKeySlots] = {};
    std::int32_t fxFinalResPatchesY[kFKeySlots] = {};
    std::int32_t fxFinalResPatchesWidth[kFKeySlots] = {};
    std::int32_t fxFinalResPatchesHeight[kFKeySlots] = {};
    std::int32_t recordShown[kFKeySlots] = {};
    // Stands between the shown flag and the rectangle, which puts recordX two arrays, or 104
    // bytes, after recordShown instead of the usual 52.
    std::int32_t recordFirstMeter[kFKeySlots] = {};
    std::int32_t recordX[kFKeySlots] = {};
    std::int32_t recordY[kFKeySlots] = {};
    std::int32_t recordWidth[kFKeySlots] = {};
    std::int32_t recordHeight[kFKeySlots] = {};
    std::int32_t recordRemoteShown[kFKeySlots] = {};
    std::int32_t recordRemoteX[kFKeySlots] = {};
    std::int32_t recordRemoteY[kFKeySlots] = {};
    std::int32_t recordRemoteWidth[kFKeySlots] = {};
    std::int32_t recordRemoteHeight[kFKeySlots] = {};
    // This mixer has a vertical scroll position but no first-strip array, so it takes six arrays
    // where the full and zoom mixers take seven. Code that treats the mixers alike has to allow
    // for that.
    std::int32_t wideMixerShown[kFKeySlots] = {};
    std::int32_t wideMixerScrollY[kFKeySlots] = {};
    std::int32_t wideMixerX[kFKeySlots] = {};
    std::int32_t wideMixerY[kFKeySlots] = {};
    std::int32_t wideMixerWidth[kFKeySlots] = {};
    std::int32_t wideMixerHeight[kFKeySlots] = {};
    std::int32_t soundFileShown[kFKeySlots] = {};
    std::int32_t soundFileX[kFKeySlots] = {};
    std::int32_t soundFileY[kFKeySlots] = {};
    std::int32_t soundFileWidth[kFKeySlots] = {};
    std::int32_t soundFileHeight[kFKeySlots] = {};
    // The window row comes first and the slot second. Library row 1 at F3 is libraryShown[1][3],
    // element 1 * 13 + 3 = 16, at byte 3832 + 64 = 3896. Swapping the indexes can still compile
    // but reaches another window's slot, and a slot above 5 used as the row runs past the array.
    // Rows 2 to 5 must stay although they are not used, since they hold 208 bytes in each of the
    // five Library arrays.
    std::int32_t libraryShown[6][kFKeySlots] = {};
    std::int32_t libraryX[6][kFKeySlots] = {};
    std::int32_t libraryY[6][kFKeySlots] = {};
    std::int32_t libraryWidth[6][kFKeySlots] = {};
    std::int32_t libraryHeight[6][kFKeySlots] = {};
    std::int32_t automationGalleryShown[kFKeySlots] = {};
    std::int32_t automationGalleryX[kFKeySlots] = {};
    std::int32_t automationGalleryY[kFKeySlots] = {};
    std::int32_t automationGalleryWidth[kFKeySlots] = {};
    std::int32_t automationGalleryHeight[kFKeySlots] = {};
    std::int32_t ctrlTrackShown[kFKeySlots] = {};
    std::int32_t ctrlTrackX[kFKeySlots] = {};
    std::int32_t ctrlTrackY[kFKeySlots] = {};
    std::int32_t ctrlTrackWidth[kFKeySlots] = {};
    std::int32_t ctrlTrackHeight[kFKeySlots] = {};
    std::int32_t showCtrlShown[kFKeySlots] = {};
    std::int32_t showCtrlX[kFKeySlots] = {};
    std::int32_t showCtrlY[kFKeySlots] = {};
    std::int32_t showCtrlWidth[kFKeySlots] = {};
    std::int32_t showCtrlHeight[kFKeySlots] = {};
    std::int32_t explodedMixerShown[kFKeySlots] = {};
    std::int32_t explodedMixerScrollY[kFKeySlots] = {};
    // Takes the place that the first strip has in the full and zoom mixers, so this view also
    // comes to seven arrays, but the stored number is a channel.
    std::int32_t explodedMixerChannel[kFKeySlots] = {};
    std::int32_t explodedMixerX[kFKeySlots] = {};
    std::int32_t explodedMixerY[kFKeySlots] = {};
    std::int32_t explodedMixerWidth[kFKeySlots] = {};
    std::int32_t explodedMixerHeight[kFKeySlots] = {};
    // Padded like the opening tag to 31 characters and a zero. It exists only in memory, past the
    // last byte that belongs to the file.
    char endTag[32] = "ZUNVORKEL END STRUCT           ";
};
// The sum is 32 for the tag, 4 for the version, 125 rows of 13 slots at 52 bytes each, which is
// 6500, and 32 for the end tag. Changing kFKeySlots or adding a field breaks this line.
static_assert(sizeof(FKeyLayoutSet) == 6568);
// The total size alone would not notice two arrays of equal size trading places, which would
// silently swap their meaning in saved files. The offset checks from here on catch that, so a new
// field needs its own check in the same order.
static_assert(offsetof(FKeyLayoutSet, version) == 32);
static_assert(offsetof(FKeyLayoutSet, focusView) == 36);
static_assert(offsetof(FKeyLayoutSet, mainState) == 88);
static_assert(offsetof(FKeyLayoutSet, mainX) == 140);
static_assert(offsetof(FKeyLayoutSet, mainY) == 192);
static_assert(offsetof(FKeyLayoutSet, mainWidth) == 244);
static_assert(offsetof(FKeyLayoutSet, mainHeight) == 296);
// Each 13-slot array adds 52 bytes. The full mixer's seven arrays therefore run from 348 to 712,
// where the zoom mixer begins.
static_assert(offsetof(FKeyLayoutSet, fullMixerShown) == 348);
static_assert(offsetof(FKeyLayoutSet, fullMixerScrollY) == 400);
static_assert(offsetof(FKeyLayoutSet, fullMixerFirstStrip) == 452);
static_assert(offsetof(FKeyLayoutSet, fullMixerX) == 504);
static_assert(offsetof(FKeyLayoutSet, fullMixerY) == 556);
static_assert(offsetof(FKeyLayoutSet, fullMixerWidth) == 608);
static_assert(offsetof(FKeyLayoutSet, fullMixerHeight) == 660);
static_assert(offsetof(FKeyLayoutSet, zoomMixerShown) == 712);
static_assert(offsetof(FKeyLayoutSet, zoomMixerScrollY) == 764);
static_assert(offsetof(FKeyLayoutSet, zoomMixerFirstStrip) == 816);
static_assert(offsetof(FKeyLayoutSet, zoomMixerX) == 868);
static_assert(offsetof(FKeyLayoutSet, zoomMixerY) == 920);
static_assert(offsetof(FKeyLayoutSet, zoomMixerWidth) == 972);
static_assert(offsetof(FKeyLayoutSet, zoomMixerHeight) == 1024);
static_assert(offsetof(FKeyLayoutSet, multiTrackShown) == 1076);
static_assert(offsetof(FKeyLayoutSet, multiTrackX) == 1128);
static_assert(offsetof(FKeyLayoutSet, multiTrackY) == 1180);
static_assert(offsetof(FKeyLayoutSet, multiTrackWidth) == 1232);
static_assert(offsetof(FKeyLayoutSet, multiTrackHeight) == 1284);
static_assert(offsetof(FKeyLayoutSet, multiTrackRowHeight) == 1336);
static_assert(offsetof(FKeyLayoutSet, regionsShown) == 1388);
static_assert(offsetof(FKeyLayoutSet, regionsX) == 1440);
static_assert(offsetof(FKeyLayoutSet, regionsY) == 1492);
static_assert(offsetof(FKeyLayoutSet, regionsWidth) == 1544);
static_assert(offsetof(FKeyLayoutSet, regionsHeight) == 1596);
static_assert(offsetof(FKeyLayoutSet, fxChoicesShown) == 1648);
static_assert(offsetof(FKeyLayoutSet, fxChoicesX) == 1700);
static_assert(offsetof(FKeyLayoutSet, fxChoicesY) == 1752);
static_assert(offsetof(FKeyLayoutSet, fxChoicesWidth) == 1804);
static_assert(offsetof(FKeyLayoutSet, fxChoicesHeight) == 1856);
static_assert(offsetof(FKeyLayoutSet, fxPrePatchesShown) == 1908);
static_assert(offsetof(FKeyLayoutSet, fxPrePatchesX) == 1960);
static_assert(offsetof(FKeyLayoutSet, fxPrePatchesY) == 2012);
static_assert(offsetof(FKeyLayoutSet, fxPrePatchesWidth) == 2064);
static_assert(offsetof(FKeyLayoutSet, fxPrePatchesHeight) == 2116);
static_assert(offsetof(FKeyLayoutSet, fxPostPatchesShown) == 2168);
static_assert(offsetof(FKeyLayoutSet, fxPostPatchesX) == 2220);
static_assert(offsetof(FKeyLayoutSet, fxPostPatchesY) == 2272);
static_assert(offsetof(FKeyLayoutSet, fxPostPatchesWidth) == 2324);
static_assert(offsetof(FKeyLayoutSet, fxPostPatchesHeight) == 2376);
static_assert(offsetof(FKeyLayoutSet, fxFinalResPatchesShown) == 2428);
static_assert(offsetof(FKeyLayoutSet, fxFinalResPatchesX) == 2480);
static_assert(offsetof(FKeyLayoutSet, fxFinalResPatchesY) == 2532);
static_assert(offsetof(FKeyLayoutSet, fxFinalResPatchesWidth) == 2584);
static_assert(offsetof(FKeyLayoutSet, fxFinalResPatchesHeight) == 2636);
static_assert(offsetof(FKeyLayoutSet, recordShown) == 2688);
static_assert(offsetof(FKeyLayoutSet, recordFirstMeter) == 2740);
static_assert(offsetof(FKeyLayoutSet, recordX) == 2792);
static_assert(offsetof(FKeyLayoutSet, recordY) == 2844);
static_assert(offsetof(FKeyLayoutSet, recordWidth) == 2896);
static_assert(offsetof(FKeyLayoutSet, recordHeight) == 2948);
static_assert(offsetof(FKeyLayoutSet, recordRemoteShown) == 3000);
static_assert(offsetof(FKeyLayoutSet, recordRemoteX) == 3052);
static_assert(offsetof(FKeyLayoutSet, recordRemoteY) == 3104);
static_assert(offsetof(FKeyLayoutSet, recordRemoteWidth) == 3156);
static_assert(offsetof(FKeyLayoutSet, recordRemoteHeight) == 3208);
static_assert(offsetof(FKeyLayoutSet, wideMixerShown) == 3260);
static_assert(offsetof(FKeyLayoutSet, wideMixerScrollY) == 3312);
static_assert(offsetof(FKeyLayoutSet, wideMixerX) == 3364);
static_assert(offsetof(FKeyLayoutSet, wideMixerY) == 3416);
static_assert(offsetof(FKeyLayoutSet, wideMixerWidth) == 3468);
static_assert(offsetof(FKeyLayoutSet, wideMixerHeight) == 3520);
static_assert(offsetof(FKeyLayoutSet, soundFileShown) == 3572);
static_assert(offsetof(FKeyLayoutSet, soundFileX) == 3624);
static_assert(offsetof(FKeyLayoutSet, soundFileY) == 3676);
static_assert(offsetof(FKeyLayoutSet, soundFileWidth) == 3728);
static_assert(offsetof(FKeyLayoutSet, soundFileHeight) == 3780);
static_assert(offsetof(FKeyLayoutSet, libraryShown) == 3832);
// The step from libraryShown is 312 bytes, six rows of 52, not the 52 found elsewhere. The five
// Library arrays together take 1560 bytes, from 3832 to 5392.
static_assert(offsetof(FKeyLayoutSet, libraryX) == 4144);
static_assert(offsetof(FKeyLayoutSet, libraryY) == 4456);
static_assert(offsetof(FKeyLayoutSet, libraryWidth) == 4768);
static_assert(offsetof(FKeyLayoutSet, libraryHeight) == 5080);
static_assert(offsetof(FKeyLayoutSet, automationGalleryShown) == 5392);
static_assert(offsetof(FKeyLayoutSet, automationGalleryX) == 5444);
static_assert(offsetof(FKeyLayoutSet, automationGalleryY) == 5496);
static_assert(offsetof(FKeyLayoutSet, automationGalleryWidth) == 5548);
static_assert(offsetof(FKeyLayoutSet, automationGalleryHeight) == 5600);
static_assert(offsetof(FKeyLayoutSet, ctrlTrackShown) == 5652);
static_assert(offsetof(FKeyLayoutSet, ctrlTrackX) == 5704);
static_assert(offsetof(FKeyLayoutSet, ctrlTrackY) == 5756);
static_assert(offsetof(FKeyLayoutSet, ctrlTrackWidth) == 5808);
static_assert(offsetof(FKeyLayoutSet, ctrlTrackHeight) == 5860);
static_assert(offsetof(FKeyLayoutSet, showCtrlShown) == 5912);
static_assert(offsetof(FKeyLayoutSet, showCtrlX) == 5964);
static_assert(offsetof(FKeyLayoutSet, showCtrlY) == 6016);
static_assert(offsetof(FKeyLayoutSet, showCtrlWidth) == 6068);
static_assert(offsetof(FKeyLayoutSet, showCtrlHeight) == 6120);
static_assert(offsetof(FKeyLayoutSet, explodedMixerShown) == 6172);
static_assert(offsetof(FKeyLayoutSet, explodedMixerScrollY) == 6224);
static_assert(offsetof(FKeyLayoutSet, explodedMixerChannel) == 6276);
static_assert(offsetof(FKeyLayoutSet, explodedMixerX) == 6328);
static_assert(offsetof(FKeyLayoutSet, explodedMixerY) == 6380);
static_assert(offsetof(FKeyLayoutSet, explodedMixerWidth) == 6432);
static_assert(offsetof(FKeyLayoutSet, explodedMixerHeight) == 6484);
// Ties the file length to the layout: explodedMixerHeight starts at 6484 and its 52 bytes end at
// 6536. A field added after endTag would escape this check and be caught only by the size check.
static_assert(offsetof(FKeyLayoutSet, endTag) == kFKeyFileBytes);

// Index it with kFKeyNormalSet or kFKeyAlternateSet. The records and the flags below are plain
// objects, not atomics, so using them from several threads needs synchronisation by the callers.
extern FKeyLayoutSet fkeyLayouts[2];  // normal, alternate
extern std::int32_t fkeysBlocked;     // set by every modal window while it is open
extern std::int32_t fkeyLayoutApplying;  // the SoundFile view skips its focus-time update
extern std::int32_t fkeyFirstRecall;     // built-in layouts were made and not yet recalled
// Has room for 259 characters and the terminating zero. It lacks the folder, so it cannot serve as
// a path by itself.
extern char fkeyFileName[260];           // the file name part of the last F-key file named
// Set when the question of "Save Default" was cancelled, so its second
// half (the alternate set) writes nothing either.
extern std::int32_t fkeyDefaultSaveCancelled;
// A recall asks the time displays to redraw every digit; they clear it.
extern std::int32_t timeDisplayFullRedraw;

// The slot must be 0 to 12, as it indexes arrays of 13. No set number is passed, unlike in the
// file functions, so the arguments alone do not tell which set is written.
void StoreFKeyLayout(std::int32_t slot);
// The slot has the same range of 0 to 12. mixerOffset comes from the caller on each recall and has
// no field in the record, so it is not saved with the layout.
void ApplyFKeyLayout(std::int32_t slot, std::int32_t mixerOffset);

// 0 when a file was read and accepted, 1 otherwise; path null asks.
std::int32_t ReadFKeyFile(const char* path, std::int32_t useDefault, std::int32_t alternate);
// Handles one set per call and returns nothing. For "Save Default" the normal set has to go first,
// because a cancelled question is passed on to the alternate set's call through
// fkeyDefaultSaveCancelled.
void WriteFKeyFile(std::int32_t asDefault, std::int32_t alternate);
void ClearDefaultFKeyFiles();
// Where a layout slot of a set puts the main window, inside the desktop.
plat::Rect FKeyMainWindowRect(std::int32_t slot, std::int32_t set = kFKeyNormalSet);
// A stored rectangle as it may reach a window: 64-bit sums, at least one
// pixel, no larger than the virtual desktop and inside it.
plat::Rect FitLayoutRect(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height);

// Works on one set per call, so giving both sets their built-in layouts takes two calls, one with
// each set number.
void SetDefaultFKeyLayouts(std::int32_t alternate);
void CopyDefaultFKeySlots(std::int32_t alternate);
void CaptureFKeySlot0(std::int32_t alternate);
std::int32_t GetFocusedViewId();
// Takes the same kind of number that GetFocusedViewId returns, so the focus can be read before a
// change of windows and put back afterwards.
void FocusViewById(std::int32_t viewId);

// The file's steps, for the menu routines and tests: a kSave* code.
std::int32_t SaveFKeySetTo(const char* path, std::int32_t alternate);
// 0 read, 1 missing, refused or unreadable (after its message).
std::int32_t LoadFKeySetFrom(const char* path, std::int32_t alternate);
// The view slots of one set in the file's byte order (6536 bytes written).
void EncodeFKeyImage(const FKeyLayoutSet& set, std::uint8_t* image);
// Gets a bare pointer without a length and returns nothing, so it has no way to report a short
// image. The caller must have checked the size first.
void DecodeFKeyImage(const std::uint8_t* image, FKeyLayoutSet& set);

// The first visible row or strip after a relayout changed how many fit.
std::int32_t RechooseFirstVisible(std::int32_t first, std::int32_t oldCount, std::int32_t newCount,
                                  std::int32_t hotIndex);
