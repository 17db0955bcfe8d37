// The built-in F-key layouts, made from the desktop size, the window-frame
// measures and the skin's sizes: slots 0 and 1 the working arrangement, 2 the
// effect patch views, 3 to 5 enlarged MultiTrack rows over the lists, 6 to 8
// the MultiTrack beside, over or above the mixer and show control. The list,
// SoundFile and patch views keep one rectangle in every slot.
#include <algorithm>

#include "app/fkey_fields.h"
#include "app/fkey_layouts.h"
#include "app/interface_kit.h"
#include "app/main_window.h"
#include "app/skin_drawing.h"
#include "app/startup.h"
#include "app/view_management.h"
#include "mixer/mixer_views.h"
#include "views/multitrack.h"

namespace {

// Sizes the skin gives; the fallbacks serve while no skin is loaded.
std::int32_t orDefault(std::int32_t value, std::int32_t fallback) { return value > 0 ? value : fallback; }

struct Frame {
    std::int32_t width, height;     // desktop
    std::int32_t top, bottom;       // the main window's client area on the screen
    std::int32_t left;              // right of the mixer column
    std::int32_t fullStripWidth, fullFrame, fullFullHeight;
    std::int32_t rowUnit, mtChrome;  // MultiTrack row height and everything but the rows
    std::int32_t rowHeight;          // the current row height, kept in most slots
};

Frame measure() {
    Frame f{};
    f.width = desktopWidth;
    f.height = desktopHeight;
    f.top = thickFrameHeight / 2 + systemMenuBarHeight + mainClientHeight;
    f.bottom = f.height - thickFrameHeight / 2;
    f.left = orDefault(zoomMixerStripWidth, 120) + dlgFrameWidth;
    f.fullStripWidth = orDefault(fullMixerStripWidth, 80);
    f.fullFrame = thickFrameWidth;
    // The Full mixer's own whole height, so that a shortened one scrolls to its strip's foot and no further.
    f.fullFullHeight = orDefault(fullMixerLimits.maxHeight, 700);
    f.rowUnit = 40;
    f.mtChrome = orDefault(mtView.rowsTopY, 60) + thickFrameHeight;
    f.rowHeight = orDefault(mtView.rowHeight, f.rowUnit);
    return f;
}

struct Place {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
};

void put(FKeyLayoutSet& s, std::int32_t* shown, std::int32_t* x, std::int32_t* y, std::int32_t* w, std::int32_t* h,
         std::int32_t k, const Place& p, bool visible) {
    shown[k] = visible ? kFKeyShown : 0;
    x[k] = p.x, y[k] = p.y, w[k] = p.w, h[k] = p.h;
    (void)s;
}

#define ZV_PUT(view, k, place, visible) \
    put(s, s.view##Shown, s.view##X, s.view##Y, s.view##Width, s.view##Height, k, place, visible)

void makeSlot(FKeyLayoutSet& s, std::int32_t k, const Frame& f) {
    const std::int32_t span = f.bottom - f.top;
    const std::int32_t rightWidth = f.width - f.left;

    // The column at the left edge: the Exploded mixer, the hidden Zoom mixer
    // on the same place, the hidden Wide mixer at its foot.
    const Place column{0, f.top, f.left, span};
    ZV_PUT(explodedMixer, k, column, true);
    // The Zoom mixer's sizing frame is wider than the Exploded mixer's dialog
    // frame: its column holds one whole strip, or it would show none.
    const std::int32_t zoomWidth =
        std::max(f.left, zoomMixerView.stripOriginX + orDefault(zoomMixerStripWidth, 120) + thickFrameWidth);
    ZV_PUT(zoomMixer, k, (Place{0, f.top, zoomWidth, span}), false);
    ZV_PUT(wideMixer, k, (Place{0, f.bottom - 200, f.left, 200}), false);
    s.zoomMixerScrollY[k] = 4293;
    s.zoomMixerFirstStrip[k] = 0;
    s.explodedMixerScrollY[k] = 4293;
    s.explodedMixerChannel[k] = 0;

    // The Full mixer at the bottom right, shortened with its lower part shown
    // when its full height does not fit.
    const std::int32_t strips = f.width < 1440 ? 2 : f.width < 1600 ? 4 : 8;
    const std::int32_t fullWidth = strips * f.fullStripWidth + f.fullFrame;
    const std::int32_t fullHeight = std::min(f.fullFullHeight, span * 2 / 3);
    Place full{f.width - fullWidth, f.bottom - fullHeight, fullWidth, fullHeight};
    s.fullMixerScrollY[k] = f.fullFullHeight - fullHeight;
    s.fullMixerFirstStrip[k] = 0;

    const std::int32_t mtWidth = rightWidth - fullWidth;
    const std::int32_t rows0 = f.height < 800 ? 4 : f.height < 1080 ? 6 : 8;
    const Place mt0{f.left, f.top, mtWidth, f.mtChrome + rows0 * f.rowHeight};

    const std::int32_t below = mt0.y + mt0.h;
    const std::int32_t sfHeight = f.height < 1024 ? (f.bottom - below) / 2 : 340;
    const Place soundFile{f.left, below, mtWidth, sfHeight};
    const std::int32_t listsTop = below + sfHeight;
    const std::int32_t listsHeight = std::max(f.bottom - listsTop, 100);
    const Place regions{f.left, listsTop, 300, listsHeight};
    const Place library1{regions.x + 300 + 4, listsTop, 250, listsHeight};
    const Place library2{library1.x + 250 + 4, listsTop, 250, listsHeight};
    const Place gallery{library2.x + 250 + 4, listsTop, full.x - (library2.x + 250 + 4), listsHeight};
    const bool galleryFits = gallery.w >= 150;

    // The patch views: FX Choices in the lower half right of the column, the
    // pre and post patches stacked beside it.
    const std::int32_t half = span / 2;
    const Place fxChoices{f.left, f.top + half, std::min(350, rightWidth / 3), half};
    const Place fxPre{fxChoices.x + fxChoices.w, fxChoices.y, 300, half / 2};
    const Place fxPost{fxPre.x, fxPre.y + fxPre.h, 300, half - half / 2};

    Place mt = mt0;
    std::int32_t rowHeight = f.rowHeight;
    bool fullShown = true;
    bool listsShown = false;
    bool soundFileShown = false;
    bool fxShown = false;
    bool showCtrlShown = false;
    Place showCtrl{50, 40, 1000, 300};
    Place ctrlTrack{mt0.x + mtWidth, f.top, fullWidth, full.y - f.top};
    bool ctrlShown = ctrlTrack.h >= 100;

    switch (k) {
    case 0:
    case 1:
        listsShown = soundFileShown = true;
        break;
    case 2: {
        fxShown = true;
        const std::int32_t room = f.width - (fxPre.x + fxPre.w) - f.fullFrame;
        const std::int32_t fit = std::min(66, room / f.fullStripWidth);
        fullShown = fit >= 1;
        if (fullShown) full = {fxPre.x + fxPre.w, fxChoices.y, fit * f.fullStripWidth + f.fullFrame, half};
        break;
    }
    case 3:
    case 4:
    case 5: {
        listsShown = true;
        const std::int32_t rows = k == 3 ? 4 : k == 4 ? 2 : 1;
        const std::int32_t room = listsTop - f.top - f.mtChrome;
        rowHeight = std::max(f.rowUnit, room / rows / f.rowUnit * f.rowUnit);
        mt.h = f.mtChrome + rows * rowHeight;
        break;
    }
    case 6:
        mt.h = span;
        break;
    case 7: {
        const std::int32_t rows = std::clamp((span - f.mtChrome) / f.rowHeight, 1, 68) / 2;
        mt.h = f.mtChrome + std::max(rows, 1) * f.rowHeight;
        const Place space{f.left, mt.y + mt.h, mtWidth, f.bottom - (mt.y + mt.h)};
        showCtrlShown = true;
        showCtrl = space;
        if (!ctrlShown) {
            showCtrl.w = space.w / 2;
            ctrlTrack = {space.x + space.w / 2, space.y, space.w - space.w / 2, space.h};
            ctrlShown = true;
        }
        break;
    }
    case 8: {
        const std::int32_t fit = std::min(66, (rightWidth - f.fullFrame) / f.fullStripWidth);
        full = {f.left, full.y, fit * f.fullStripWidth + f.fullFrame, full.h};
        mt.h = full.y - f.top;
        ctrlTrack.h = 0;
        ctrlShown = false;
        break;
    }
    default: break;
    }
    if (!ctrlShown && k != 7) ctrlTrack = {50, ctrlTrack.y, 600, 300};

    s.mainState[k] = 0;
    s.mainX[k] = 0, s.mainY[k] = 0, s.mainWidth[k] = f.width, s.mainHeight[k] = f.height;
    ZV_PUT(multiTrack, k, mt, true);
    s.multiTrackRowHeight[k] = rowHeight;
    ZV_PUT(fullMixer, k, full, fullShown);
    ZV_PUT(soundFile, k, soundFile, soundFileShown);
    ZV_PUT(regions, k, regions, listsShown);
    put(s, s.libraryShown[0], s.libraryX[0], s.libraryY[0], s.libraryWidth[0], s.libraryHeight[0], k, library1,
        listsShown);
    put(s, s.libraryShown[1], s.libraryX[1], s.libraryY[1], s.libraryWidth[1], s.libraryHeight[1], k, library2,
        listsShown);
    ZV_PUT(automationGallery, k, gallery, listsShown && galleryFits && k != 2 && k < 6);
    ZV_PUT(fxChoices, k, fxChoices, fxShown);
    ZV_PUT(fxPrePatches, k, fxPre, fxShown);
    ZV_PUT(fxPostPatches, k, fxPost, fxShown);
    ZV_PUT(fxFinalResPatches, k, (Place{40, 40, 300, 300}), false);
    ZV_PUT(record, k, (Place{100, f.top, 600, 300}), false);
    s.recordFirstMeter[k] = 0;
    ZV_PUT(recordRemote, k, (Place{100, f.top, 300, 100}), false);
    ZV_PUT(ctrlTrack, k, ctrlTrack, ctrlShown);
    ZV_PUT(showCtrl, k, showCtrl, showCtrlShown);
    s.focusView[k] = k <= 6 ? kViewMultiTrack : k == 7 ? kViewShowCtrl : kViewFullMixer;
}

#undef ZV_PUT

// Slot 0 of every 13-slot field (each Library row too) into slots 9 to 12.
struct SlotZeroCopier {
    void operator()(std::size_t, std::int32_t (&slots)[kFKeySlots]) const {
        for (std::int32_t k = 9; k < kFKeySlots; ++k) slots[k] = slots[0];
    }
    void operator()(std::size_t offset, std::int32_t (&rows)[6][kFKeySlots]) const {
        for (auto& row : rows) (*this)(offset, row);
    }
    template <typename T>
    void operator()(std::size_t, T&) const {}
};

}  // namespace

void SetDefaultFKeyLayouts(std::int32_t alternate) {
    FKeyLayoutSet& s = fkeyLayouts[alternate != 0 ? kFKeyAlternateSet : kFKeyNormalSet];
    const Frame f = measure();
    for (std::int32_t k = 0; k <= 8; ++k) makeSlot(s, k, f);
    fkeyFirstRecall = 1;
}

void CopyDefaultFKeySlots(std::int32_t alternate) {
    FKeyLayoutSet& s = fkeyLayouts[alternate != 0 ? kFKeyAlternateSet : kFKeyNormalSet];
    VisitFKeyFields(s, SlotZeroCopier{});
}
