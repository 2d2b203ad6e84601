/*
 * Builds the application's menus once into the kit's shared main-menu model, and gives windows a
 * menu bar of their own to go with it. An item holds its command as an action name, and the
 * lookups find it again by that name inside a menu picked by title or pointer. The model is the
 * shared state, with a guarded pointer beside it that remembers the Sources menu.
 * buildVantrelMainMenu() has to run before the lookups can find its items; until then they give
 * null.
 */
#include "VantrelMainMenu.h"

#include <KTUIKit/Application/KTMainMenu.h>
#include <Platform/UI/Responders/ActionBinding.h>
#include <Vantrel/App/VantrelStrings.h>

#include <QAction>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QPointer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace
{
// The action name is stored whole, trailing colon included, and vantrelMenuItem() compares it
// exactly: "copy" does not find the item made with "copy:". The item is returned so that a caller
// can adjust it further, as the update item does to start hidden.
QAction *addItem(QMenu *menu, const QString &title, const QString &action, const QList<QKeySequence> &shortcuts = {})
{
    auto *item = menu->addAction(title);
    platform::setItemAction(item, action);
    if (!shortcuts.isEmpty())
        item->setShortcuts(shortcuts);
    return item;
}

QMenu *addMenu(const QString &title)
{
    // Adding a ready-made QMenu to another menu does not hand over its ownership, so the model is
    // made its parent here and deletes it.
    auto *menu = new QMenu(title, ktMainMenu());
    ktMainMenu()->addMenu(menu);
    return menu;
}

// Works on its own copy, so the menu's title keeps its mnemonic: "&File" is compared as "File".
// Every & goes, a doubled one included.
QString plainTitle(QString title)
{
    return title.remove(u'&');
}

// Returned by reference because buildVantrelMainMenu() assigns through it. The QPointer turns null
// if the menu is deleted, so vantrelSourcesMenu() never hands out a dangling pointer.
QPointer<QMenu> &sourcesMenu()
{
    static QPointer<QMenu> menu;
    return menu;
}
} // namespace

QMenu *vantrelSourcesMenu()
{
    return sourcesMenu();
}

// Titles are compared as they are shown, after translation, so a caller has to pass the localized
// text. Entries without a submenu are skipped and the first match wins.
QMenu *vantrelTopLevelMenu(const QString &title)
{
    for (QAction *item : ktMainMenu()->actions())
        if (item->menu() && plainTitle(item->text()) == title)
            return item->menu();
    return nullptr;
}

// Searches the menu's direct items only, without going into submenus, and returns the first match.
// The menu matters: "showWelcomeWindow:" is sent from both Sources and Window.
QAction *vantrelMenuItem(QMenu *menu, const QString &action)
{
    if (menu)
        for (QAction *item : menu->actions())
            if (platform::itemAction(item) == action)
                return item;
    return nullptr;
}

// An unknown title gives a null menu, which the other overload turns into a null item.
QAction *vantrelMenuItem(const QString &title, const QString &action)
{
    return vantrelMenuItem(vantrelTopLevelMenu(title), action);
}

void buildVantrelMainMenu()
{
    // A second call would append every menu again. The test is on the model itself, so anything
    // added to it earlier also stops the build and leaves the Sources pointer unset.
    if (!ktMainMenu()->actions().isEmpty())
        return;

    QMenu *application = addMenu(VantrelLocalizedString(u"&Vantrel"_s));
    addItem(application, VantrelLocalizedString(u"About Vantrel"_s), u"orderFrontStandardAboutPanel:"_s);
    addItem(application, VantrelLocalizedString(u"Acknowledgements"_s), u"showAcknowledgements:"_s);
    // Shown once the delegate has an updater that does something.
    addItem(application, VantrelLocalizedString(u"Check for Updates…"_s), u"checkForUpdate:"_s)->setVisible(false);
    application->addSeparator();
    addItem(application, VantrelLocalizedString(u"Settings…"_s), u"showPreferences:"_s, {QKeySequence(u"Ctrl+,"_s)});

    QMenu *file = addMenu(VantrelLocalizedString(u"&File"_s));
    // A standard key placed in the list becomes the platform's primary binding for it, not the
    // whole set of bindings; sequences written as text are the same choice everywhere.
    addItem(file, VantrelLocalizedString(u"Open…"_s), u"openDocument:"_s, {QKeySequence::Open});
    addItem(file, VantrelLocalizedString(u"Open as New…"_s), u"openAsNew:"_s, {QKeySequence(u"Ctrl+Shift+O"_s)});
    file->addSeparator();
    addItem(file, VantrelLocalizedString(u"Close"_s), u"performClose:"_s, {QKeySequence::Close});
    addItem(file, VantrelLocalizedString(u"Save"_s), u"saveDocument:"_s, {QKeySequence::Save});
    addItem(file, VantrelLocalizedString(u"Duplicate"_s), u"duplicateDocument:"_s);
    addItem(file, VantrelLocalizedString(u"Revert to Saved"_s), u"revertDocumentToSaved:"_s);
    addItem(file, VantrelLocalizedString(u"Export as Across Lite…"_s), u"exportAsAcrossLite:"_s);
    file->addSeparator();
    addItem(file, VantrelLocalizedString(u"Page Setup…"_s), u"runPageLayout:"_s, {QKeySequence(u"Ctrl+Shift+P"_s)});
    addItem(file, VantrelLocalizedString(u"Print…"_s), u"printDocument:"_s, {QKeySequence::Print});
    file->addSeparator();
    addItem(file, VantrelLocalizedString(u"Quit Vantrel"_s), u"terminate:"_s, {QKeySequence::Quit});

    QMenu *edit = addMenu(VantrelLocalizedString(u"&Edit"_s));
    addItem(edit, VantrelLocalizedString(u"Undo"_s), u"undo:"_s, {QKeySequence::Undo});
    addItem(edit, VantrelLocalizedString(u"Redo"_s), u"redo:"_s, {QKeySequence::Redo});
    edit->addSeparator();
    addItem(edit, VantrelLocalizedString(u"Cut"_s), u"cut:"_s, {QKeySequence::Cut});
    addItem(edit, VantrelLocalizedString(u"Copy"_s), u"copy:"_s, {QKeySequence::Copy});
    addItem(edit, VantrelLocalizedString(u"Paste"_s), u"paste:"_s, {QKeySequence::Paste});
    // The grid calls it "Clear Word" while it has the focus.
    addItem(edit, VantrelLocalizedString(u"Clear"_s), u"clear:"_s);
    addItem(edit, VantrelLocalizedString(u"Copy Clue"_s), u"copyClue:"_s);
    addItem(edit, VantrelLocalizedString(u"Select All"_s), u"selectAll:"_s, {QKeySequence::SelectAll});

    QMenu *puzzle = addMenu(VantrelLocalizedString(u"&Puzzle"_s));
    addItem(puzzle, VantrelLocalizedString(u"Check Letter"_s), u"checkCurrentLetter:"_s);
    addItem(puzzle, VantrelLocalizedString(u"Check Word"_s), u"checkCurrentWord:"_s);
    addItem(puzzle, VantrelLocalizedString(u"Check Puzzle"_s), u"checkEntirePuzzle:"_s);
    puzzle->addSeparator();
    addItem(puzzle, VantrelLocalizedString(u"Reveal Letter"_s), u"revealCurrentLetter:"_s);
    addItem(puzzle, VantrelLocalizedString(u"Reveal Word"_s), u"revealCurrentWord:"_s);
    addItem(puzzle, VantrelLocalizedString(u"Reveal Incorrect Letters"_s), u"revealIncorrectLetters:"_s);
    addItem(puzzle, VantrelLocalizedString(u"Reveal Puzzle"_s), u"revealEntirePuzzle:"_s);
    puzzle->addSeparator();
    addItem(puzzle, VantrelLocalizedString(u"Enter Several Letters"_s), u"beginSpecialAnswerEntry:"_s, {QKeySequence(u"Ctrl+Return"_s)});
    addItem(puzzle, VantrelLocalizedString(u"Switch Direction"_s), u"changeOrientationBasedOnUserAction:"_s);
    addItem(puzzle, VantrelLocalizedString(u"Next Word"_s), u"changeFocusToNextWord:"_s);
    addItem(puzzle, VantrelLocalizedString(u"Previous Word"_s), u"changeFocusToPreviousWord:"_s);
    puzzle->addSeparator();
    addItem(puzzle, VantrelLocalizedString(u"Show Notes"_s), u"showNote:"_s);
    addItem(puzzle, VantrelLocalizedString(u"Look Up Clue…"_s), u"showOneAcrossLookupWindow:"_s);
    addItem(puzzle, VantrelLocalizedString(u"Show Completion"_s), u"showCompletionPanel:"_s);
    addItem(puzzle, VantrelLocalizedString(u"Replay Solving"_s), u"replaySolving:"_s);
    addItem(puzzle, VantrelLocalizedString(u"Reset Timer"_s), u"resetPuzzleTimer:"_s);
    puzzle->addSeparator();
    addItem(puzzle, VantrelLocalizedString(u"Start Puzzle Over…"_s), u"clearPuzzle:"_s);

    QMenu *view = addMenu(VantrelLocalizedString(u"&View"_s));
    // Ctrl+"=" zooms in as well: on most keyboards "+" needs Shift.
    addItem(view, VantrelLocalizedString(u"Zoom In"_s), u"zoomIn:"_s, {QKeySequence::ZoomIn, QKeySequence(u"Ctrl+="_s)});
    addItem(view, VantrelLocalizedString(u"Zoom Out"_s), u"zoomOut:"_s, {QKeySequence::ZoomOut});
    view->addSeparator();
    addItem(view, VantrelLocalizedString(u"Show/Hide Puzzle Timer"_s), u"togglePuzzleTimer:"_s, {QKeySequence(u"Ctrl+T"_s)});
    addItem(view, VantrelLocalizedString(u"Full Screen"_s), u"toggleFullScreen:"_s, {QKeySequence::FullScreen});

    // The sources' items go above these three when the application has its sources.
    QMenu *sources = addMenu(VantrelLocalizedString(u"&Sources"_s));
    // Added first, so that source items inserted before this separator stay divided from the two
    // fixed commands below it.
    sources->addSeparator();
    addItem(sources, VantrelLocalizedString(u"Show Welcome Window"_s), u"showWelcomeWindow:"_s);
    addItem(sources, VantrelLocalizedString(u"Edit Sources…"_s), u"showSourcesPrefs:"_s);
    // Kept as a pointer, the menu can be reached whatever language its title is in, which a search
    // by title cannot do.
    sourcesMenu() = sources;

    QMenu *window = addMenu(VantrelLocalizedString(u"&Window"_s));
    addItem(window, VantrelLocalizedString(u"Minimize"_s), u"performMiniaturize:"_s, {QKeySequence(u"Ctrl+M"_s)});
    addItem(window, VantrelLocalizedString(u"Zoom"_s), u"performZoom:"_s);
    window->addSeparator();
    // The same action as in the Sources menu, but only this item has the shortcut: Qt treats one
    // sequence on two active actions as ambiguous and triggers neither.
    addItem(window, VantrelLocalizedString(u"Welcome to Vantrel"_s), u"showWelcomeWindow:"_s, {QKeySequence(u"Ctrl+Shift+1"_s)});

    QMenu *help = addMenu(VantrelLocalizedString(u"&Help"_s));
    ktMarkAsHelpMenu(help);
    addItem(help, VantrelLocalizedString(u"Vantrel Support"_s), u"openSupportPageInBrowser:"_s);
}

void installMainMenuBar(QWidget *window)
{
    // A window may be passed here each time it is shown, so an existing bar ends the call. Only
    // direct children count; a bar deeper inside the window does not.
    if (!window || !window->layout() || window->findChild<KTMainMenuBar *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    // The window as parent is what lets the check above find this bar on the next call.
    auto *bar = new KTMainMenuBar(window);
    window->layout()->setMenuBar(bar);
}
