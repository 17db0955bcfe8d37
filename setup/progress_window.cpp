// The progress window: "Standby..." with a line of text and a bar per disk.
#include "platform/gfx/brush_pen.h"
#include "platform/gfx/dc.h"
#include "platform/gfx/lines_rects.h"
#include "platform/gfx/text.h"
#include "platform/ui/messages.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "setup/setup.h"

std::int32_t progressBarLeft = 0;
std::int32_t progressBarEnd = 0;
ProgressBarLayout progressBar;
std::string progressText;

namespace {

constexpr std::int32_t kBarMaxWidth = 500;
plat::DcH progressDc = 0;
plat::BrushH faceBrush = 0;
plat::BrushH frameBrush = 0;
std::int32_t blocksLeft = 0;
bool barShown = false;

plat::Rect client() {
    plat::Rect r;
    plat::getClientRect(progressWindow, r);
    return r;
}

// The inside of the frame ends one pixel past the planned bar.
std::int32_t insideRight() { return progressBarLeft + progressBar.width + 1; }

void fillSolid(const plat::Rect& r, plat::Color c) {
    const plat::BrushH b = plat::createSolidBrush(c);
    plat::fillRect(progressDc, r, b);
    plat::deleteObject(b);
}

void drawLines(std::int32_t from, std::int32_t to) {
    const std::int32_t bottom = client().bottom;
    if (to > insideRight()) to = insideRight();
    if (to > from) fillSolid({from, bottom - 16, to, bottom - 6}, plat::rgb(0, 0, 0));
}

void drawFrame() {
    const std::int32_t bottom = client().bottom;
    const plat::Rect frame{progressBarLeft - 2, bottom - 18, progressBarLeft + progressBar.width + 2, bottom - 4};
    plat::fillRect(progressDc, frame, frameBrush);
    fillSolid({frame.left, frame.top, frame.right, frame.top + 1}, plat::rgb(64, 64, 64));
    fillSolid({frame.left, frame.top, frame.left + 1, frame.bottom}, plat::rgb(64, 64, 64));
    fillSolid({frame.left, frame.bottom - 1, frame.right, frame.bottom}, plat::rgb(255, 255, 255));
    fillSolid({frame.right - 1, frame.top, frame.right, frame.bottom}, plat::rgb(255, 255, 255));
    drawLines(progressBarLeft, progressBarEnd);
}

}  // namespace

ProgressBarLayout LayoutProgressBar(std::uint64_t totalBytes) {
    const std::uint64_t blocks = (totalBytes + kCopyBlock - 1) / kCopyBlock;
    ProgressBarLayout bar;
    if (blocks == 0) {
        bar = {kBarMaxWidth, 1, kBarMaxWidth};
    } else if (blocks < std::uint64_t(kBarMaxWidth)) {
        bar.pixelsPerStep = kBarMaxWidth / std::int32_t(blocks);
        bar.blocksPerStep = 1;
        bar.width = std::int32_t(blocks) * bar.pixelsPerStep;
    } else {
        bar.pixelsPerStep = 1;
        bar.blocksPerStep = std::int32_t(blocks / kBarMaxWidth + 1);
        bar.width = std::int32_t(blocks / std::uint64_t(bar.blocksPerStep));
    }
    return bar;
}

void RedrawProgressWindow() {
    if (progressWindow == 0 || progressDc == 0) return;
    const plat::Rect c = client();
    const plat::Rect area{c.left, c.top, c.right, c.bottom - 18};
    plat::fillRect(progressDc, area, faceBrush);
    std::int32_t y = 8;
    std::size_t from = 0;
    while (from <= progressText.size() && !progressText.empty()) {
        std::size_t to = progressText.find('\n', from);
        if (to == std::string::npos) to = progressText.size();
        plat::Rect line{c.left + 2, y, c.right - 2, c.bottom - 20};
        plat::drawText(progressDc, std::string_view(progressText).substr(from, to - from), line,
                       plat::kDtCenter | plat::kDtSingleLine | plat::kDtPathEllipsis | plat::kDtNoPrefix);
        y += 18;
        from = to + 1;
    }
    if (barShown) drawFrame();
}

void SetProgressText(const std::string& text) {
    progressText = text;
    RedrawProgressWindow();
}

void ClearProgressText() { SetProgressText(std::string()); }

void ShowProgressWindow() {
    if (progressWindow == 0) {
        plat::Rect main;
        plat::getClientRect(setupMainWindow, main);
        progressWindow = plat::createWindow(0, "JUXSETUP32MSG", "Standby...",
                                            plat::kStylePopup | plat::kStyleCaption | plat::kStyleVisible,
                                            (layoutWidth - 520) / 2, (main.height() - 100) / 2, 520, 100,
                                            setupMainWindow, 0, setupInstance, nullptr);
    }
    if (progressWindow == 0) {
        aborted = 1;
        return;
    }
    plat::bringWindowToTop(progressWindow);
    progressDc = plat::getDC(progressWindow);
    plat::setBkMode(progressDc, plat::kBkTransparent);
    plat::selectObject(progressDc, setupFont);
    faceBrush = plat::createSolidBrush(plat::rgb(192, 192, 192));
    frameBrush = plat::createSolidBrush(plat::rgb(128, 128, 128));
    barShown = false;
    plat::updateWindow(progressWindow);
    plat::fillRect(progressDc, client(), faceBrush);
    SetProgressText("Preparing Disk For Install");
    const std::uint64_t total = SumSourceSizes();
    if (aborted != 0) return;
    ClearProgressText();
    progressBar = LayoutProgressBar(total);
    progressBarLeft = (client().width() - progressBar.width) / 2;
    progressBarEnd = progressBarLeft;
    blocksLeft = progressBar.blocksPerStep;
    barShown = true;
    drawFrame();
}

void CloseProgressWindow() {
    if (progressWindow == 0) return;
    if (progressDc != 0) plat::releaseDC(progressWindow, progressDc);
    progressDc = 0;
    for (plat::BrushH* b : {&faceBrush, &frameBrush}) {
        if (*b != 0) plat::deleteObject(*b);
        *b = 0;
    }
    barShown = false;
    plat::destroyWindow(progressWindow);
    progressWindow = 0;
}

void AdvanceProgressBar() {
    if (progressDc == 0 || --blocksLeft > 0) return;
    drawLines(progressBarEnd, progressBarEnd + progressBar.pixelsPerStep);
    progressBarEnd += progressBar.pixelsPerStep;
    if (progressBarEnd > insideRight()) progressBarEnd = insideRight();
    blocksLeft = progressBar.blocksPerStep;
}

void CompleteProgressBar() {
    if (progressDc == 0) return;
    drawLines(progressBarEnd, insideRight());
    progressBarEnd = insideRight();
}
