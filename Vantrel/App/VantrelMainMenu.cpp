#include "VantrelMainMenu.h"

#include <KTUIKit/Application/KTMainMenu.h>
#include <Platform/UI/Responders/ActionBinding.h>

#include <QAction>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace
{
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
    auto *menu = new QMenu(title, ktMainMenu());
    ktMainMenu()->addMenu(menu);
    return menu;
}

QString plainTitle(QString title)
{
    return title.remove(u'&');
}
} // namespace

QMenu *vantrelTopLevelMenu(const QString &title)
{
    for (QAction *item : ktMainMenu()->actions())
        if (item->menu() && plainTitle(item->text()) == title)
            return item->menu();
    return nullptr;
}

void buildVantrelMainMenu()
{
    if (!ktMainMenu()->actions().isEmpty())
        return;

    QMenu *application = addMenu(QObject::tr("&Vantrel"));
    addItem(application, QObject::tr("About Vantrel"), u"orderFrontStandardAboutPanel:"_s);
    addItem(application, QObject::tr("Acknowledgements"), u"showAcknowledgements:"_s);

    QMenu *file = addMenu(QObject::tr("&File"));
    addItem(file, QObject::tr("Open…"), u"openDocument:"_s, {QKeySequence::Open});
    addItem(file, QObject::tr("Open as New…"), u"openAsNew:"_s, {QKeySequence(u"Ctrl+Shift+O"_s)});
    file->addSeparator();
    addItem(file, QObject::tr("Close"), u"performClose:"_s, {QKeySequence::Close});
    addItem(file, QObject::tr("Save"), u"saveDocument:"_s, {QKeySequence::Save});
    addItem(file, QObject::tr("Duplicate"), u"duplicateDocument:"_s);
    addItem(file, QObject::tr("Revert to Saved"), u"revertDocumentToSaved:"_s);
    addItem(file, QObject::tr("Export as Across Lite…"), u"exportAsAcrossLite:"_s);
    file->addSeparator();
    addItem(file, QObject::tr("Page Setup…"), u"runPageLayout:"_s, {QKeySequence(u"Ctrl+Shift+P"_s)});
    addItem(file, QObject::tr("Print…"), u"printDocument:"_s, {QKeySequence::Print});
    file->addSeparator();
    addItem(file, QObject::tr("Quit Vantrel"), u"terminate:"_s, {QKeySequence::Quit});

    QMenu *edit = addMenu(QObject::tr("&Edit"));
    addItem(edit, QObject::tr("Undo"), u"undo:"_s, {QKeySequence::Undo});
    addItem(edit, QObject::tr("Redo"), u"redo:"_s, {QKeySequence::Redo});
    edit->addSeparator();
    addItem(edit, QObject::tr("Cut"), u"cut:"_s, {QKeySequence::Cut});
    addItem(edit, QObject::tr("Copy"), u"copy:"_s, {QKeySequence::Copy});
    addItem(edit, QObject::tr("Paste"), u"paste:"_s, {QKeySequence::Paste});
    addItem(edit, QObject::tr("Copy Clue"), u"copyClue:"_s);
    addItem(edit, QObject::tr("Select All"), u"selectAll:"_s, {QKeySequence::SelectAll});

    QMenu *puzzle = addMenu(QObject::tr("&Puzzle"));
    addItem(puzzle, QObject::tr("Check Letter"), u"checkCurrentLetter:"_s);
    addItem(puzzle, QObject::tr("Check Word"), u"checkCurrentWord:"_s);
    addItem(puzzle, QObject::tr("Check Puzzle"), u"checkEntirePuzzle:"_s);
    puzzle->addSeparator();
    addItem(puzzle, QObject::tr("Reveal Letter"), u"revealCurrentLetter:"_s);
    addItem(puzzle, QObject::tr("Reveal Word"), u"revealCurrentWord:"_s);
    addItem(puzzle, QObject::tr("Reveal Incorrect Letters"), u"revealIncorrectLetters:"_s);
    addItem(puzzle, QObject::tr("Reveal Puzzle"), u"revealEntirePuzzle:"_s);
    puzzle->addSeparator();
    addItem(puzzle, QObject::tr("Enter Several Letters"), u"beginSpecialAnswerEntry:"_s, {QKeySequence(u"Ctrl+Return"_s)});
    addItem(puzzle, QObject::tr("Switch Direction"), u"togglePuzzleFocusDirection:"_s);
    addItem(puzzle, QObject::tr("Next Word"), u"changeFocusToNextWord:"_s);
    addItem(puzzle, QObject::tr("Previous Word"), u"changeFocusToPreviousWord:"_s);
    puzzle->addSeparator();
    addItem(puzzle, QObject::tr("Show Notes"), u"showNote:"_s);
    addItem(puzzle, QObject::tr("Look Up Clue…"), u"showOneAcrossLookupWindow:"_s);
    addItem(puzzle, QObject::tr("Show Completion"), u"showCompletionPanel:"_s);
    addItem(puzzle, QObject::tr("Replay Solving"), u"replaySolving:"_s);
    addItem(puzzle, QObject::tr("Reset Timer"), u"resetPuzzleTimer:"_s);
    puzzle->addSeparator();
    addItem(puzzle, QObject::tr("Start Puzzle Over…"), u"clearPuzzle:"_s);

    QMenu *view = addMenu(QObject::tr("&View"));
    // Ctrl+"=" zooms in as well: on most keyboards "+" needs Shift.
    addItem(view, QObject::tr("Zoom In"), u"zoomIn:"_s, {QKeySequence::ZoomIn, QKeySequence(u"Ctrl+="_s)});
    addItem(view, QObject::tr("Zoom Out"), u"zoomOut:"_s, {QKeySequence::ZoomOut});
    view->addSeparator();
    addItem(view, QObject::tr("Show/Hide Puzzle Timer"), u"togglePuzzleTimer:"_s, {QKeySequence(u"Ctrl+T"_s)});
    addItem(view, QObject::tr("Full Screen"), u"toggleFullScreen:"_s, {QKeySequence::FullScreen});

    QMenu *window = addMenu(QObject::tr("&Window"));
    addItem(window, QObject::tr("Minimize"), u"performMiniaturize:"_s, {QKeySequence(u"Ctrl+M"_s)});
    addItem(window, QObject::tr("Zoom"), u"performZoom:"_s);

    QMenu *help = addMenu(QObject::tr("&Help"));
    ktMarkAsHelpMenu(help);
    addItem(help, QObject::tr("Vantrel Support"), u"openSupportPageInBrowser:"_s);
}

void installMainMenuBar(QWidget *window)
{
    if (!window || !window->layout() || window->findChild<KTMainMenuBar *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    auto *bar = new KTMainMenuBar(window);
    window->layout()->setMenuBar(bar);
}
