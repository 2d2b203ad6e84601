/*
 * Attaches a widget to a window as a window-modal dialog and later gives it back its earlier
 * parent, flags and modality. beginSheet() records that state in the sheet's WindowAttributes,
 * while the window's own attributes hold the attached sheet and the queue of waiting ones.
 * endSheet() undoes the attachment, calls the completion and then starts the next queued sheet, so
 * a window shows its sheets one after another.
 */
#include "Sheets.h"

#include "WindowAttributes_p.h"

#include <Platform/UI/Logging.h>
#include <Platform/UI/Threading/MainThreadChecker.h>

#include <QWidget>

#include <exception>

namespace platform
{

using detail::WindowAttributes;

void beginSheet(QWidget *window, QWidget *sheet, SheetCompletion completion)
{
    checkMainThread("beginSheet");
    if (!window || !sheet)
        return;
    window = window->window();
    // A window cannot be its own sheet, and a sheet already attached somewhere keeps its place and
    // completion.
    if (sheet == window || sheetParent(sheet))
        return;
    WindowAttributes *windowAttributes = WindowAttributes::of(window);
    if (windowAttributes->attachedSheet) {
        // One sheet at a time: this one begins when the earlier one ends.
        windowAttributes->queuedSheets.append({sheet, std::move(completion)});
        return;
    }
    WindowAttributes *sheetAttributes = WindowAttributes::of(sheet);
    sheetAttributes->sheetOriginalParent = sheet->parentWidget();
    sheetAttributes->sheetOriginalFlags = sheet->windowFlags();
    sheetAttributes->sheetOriginalModality = sheet->windowModality();
    sheetAttributes->sheetParent = window;
    sheetAttributes->sheetCompletion = std::move(completion);
    windowAttributes->attachedSheet = sheet;

    const bool wasVisible = sheet->isVisible();
    if (wasVisible) {
        // The flag marks this hide as part of attaching, since a sheet hidden by other means
        // counts as ended.
        sheetAttributes->endingSheet = true;
        sheet->hide();
        sheetAttributes->endingSheet = false;
    }
    // Only the window type bits are replaced by Qt::Dialog; other flags stay. setParent() leaves
    // the widget hidden, hence the show() below.
    sheet->setParent(window, (sheetAttributes->sheetOriginalFlags & ~Qt::WindowType_Mask) | Qt::Dialog);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->ensurePolished();
    if (!sheet->testAttribute(Qt::WA_Resized))
        sheet->adjustSize();
    // Where a sheet drops from: the top of the window's content, centred.
    const QRect content = window->geometry();
    // A window at x 100 and 800 wide puts a 400 wide sheet at 100 + (800 - 400) / 2 = 300.
    sheet->move(content.x() + (content.width() - sheet->width()) / 2, content.y());
    sheet->show();
    sheet->raise();
    sheet->activateWindow();
}

void endSheet(QWidget *sheet, int response)
{
    checkMainThread("endSheet");
    WindowAttributes *sheetAttributes = WindowAttributes::of(sheet, false);
    if (!sheetAttributes || !sheetAttributes->sheetParent)
        return;
    QPointer<QWidget> window = sheetAttributes->sheetParent;
    // Taken out before the hide, so a nested endSheet() finds it empty and the completion runs
    // once at most.
    SheetCompletion completion = std::exchange(sheetAttributes->sheetCompletion, {});

    sheetAttributes->endingSheet = true;
    sheet->hide();
    sheet->setWindowModality(sheetAttributes->sheetOriginalModality);
    // The earlier parent is weakly held: if it was deleted meanwhile, the sheet comes back without
    // a parent.
    sheet->setParent(sheetAttributes->sheetOriginalParent, sheetAttributes->sheetOriginalFlags);
    sheetAttributes->endingSheet = false;
    sheetAttributes->sheetParent = nullptr;

    WindowAttributes *windowAttributes = WindowAttributes::of(window, false);
    if (windowAttributes && windowAttributes->attachedSheet == sheet)
        windowAttributes->attachedSheet = nullptr;
    if (window && window->isVisible())
        window->activateWindow();

    if (completion) {
        // A std::exception stops here, so the queued sheets below still get their turn.
        try {
            completion(response);
        } catch (const std::exception &error) {
            qCCritical(lcPlatformUI, "A sheet's completion failed: %s", error.what());
        }
    }

    // The completion may have closed the window or begun another sheet.
    windowAttributes = WindowAttributes::of(window, false);
    // Entries whose sheet was deleted while waiting are skipped. A sheet that begins becomes the
    // attached one, which ends the loop.
    while (windowAttributes && !windowAttributes->attachedSheet && !windowAttributes->queuedSheets.isEmpty()) {
        auto next = windowAttributes->queuedSheets.takeFirst();
        if (next.sheet)
            beginSheet(window, next.sheet, std::move(next.completion));
    }
}

QWidget *sheetParent(const QWidget *sheet)
{
    const WindowAttributes *attributes = WindowAttributes::of(sheet, false);
    return attributes ? attributes->sheetParent.data() : nullptr;
}

QWidget *attachedSheet(const QWidget *window)
{
    const WindowAttributes *attributes = WindowAttributes::of(window, false);
    return attributes ? attributes->attachedSheet.data() : nullptr;
}

} // namespace platform
