/*
 * Decides which type a puzzle file opens as, limits open panels to the readable puzzle formats,
 * and runs Open as New. Both panel overrides replace the caller's types and set the name filters
 * before the base class takes over. Open as New works in two passes: it opens every chosen file
 * and collects the names of those with entries, then asks if needed and only afterwards clears.
 * The file panel and the question are replaceable functions, with defaults set in the constructor.
 */
#include "PuzzleDocumentController.h"

#include <Vantrel/App/VantrelStrings.h>
#include <VantrelFoundation/Archive/PuzzleLibraryLayout.h>
#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>
#include <VantrelFoundation/Model/CrosswordPuzzle.h>
#include <VantrelUI/Document/PuzzleDocument.h>
#include <VantrelUI/VantrelUIBundle.h>

#include <KTUIKit/Alerts/KTDefaultAlerts.h>
#include <Platform/UI/Application/Application.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace
{
// Only non-blank answers in white squares count, so a grid holding nothing but spaces does not
// lead to a question.
bool holdsEntries(const CrosswordPuzzle &puzzle)
{
    const auto answers = puzzle.userEnteredAnswers();
    for (auto it = answers.cbegin(); it != answers.cend(); ++it)
        if (puzzle.isWhiteSquare(it.key()) && !it.value().trimmed().isEmpty())
            return true;
    return false;
}
} // namespace

PuzzleDocumentController::PuzzleDocumentController(QObject *parent)
    : platform::DocumentController(parent)
{
    for (const auto &type : PuzzleDocument::documentTypes())
        registerDocumentType(type);
    m_openAsNewPanel = [this] {
        QFileDialog panel(platform::Application::mainWindow(), VantrelUILocalizedString(u"Open as New"_s));
        panel.setAcceptMode(QFileDialog::AcceptOpen);
        panel.setFileMode(QFileDialog::ExistingFiles);
        panel.setDirectory(PuzzleLibraryLayout::defaultLibraryFolder().toLocalFile());
        // Goes through this class's override, which sets the name filters on the panel before it
        // is shown.
        if (runModalOpenPanel(panel, readableTypeNames()) != QDialog::Accepted)
            return QList<QUrl>();
        return panel.selectedUrls();
    };
    // The names go one to a line below the message, so a single question covers all the puzzles
    // concerned.
    m_clearConfirmation = [](const QStringList &names) {
        const QString message
            = VantrelUILocalizedString(
                  u"Are you sure you want to start this puzzle over? All of the answers you have entered so far will be discarded. This cannot be undone."_s)
            + u"\n\n"_s + names.join(u'\n');
        // Only the result 1000 lets the clearing go on; every other result counts as a refusal.
        return KTRunSimpleChoicePanel(
                   VantrelUILocalizedString(u"Start Puzzle Over"_s), message, VantrelUILocalizedString(u"Start Over"_s), VantrelUILocalizedString(u"Cancel"_s))
            == 1000;
    };
}

PuzzleDocumentController::~PuzzleDocumentController() = default;

// Tries the sources in turn: a base type that is a known puzzle format, the file extension, a base
// type that is not a puzzle, and, when the base class found no type at all, the contents of a
// local file. The first two need no reading of the file here.
std::optional<QString> PuzzleDocumentController::typeForContentsOfURL(const QUrl &url, platform::Error *error)
{
    // The base class's error is held back in a local, since a later step may still find a type. It
    // reaches the caller only when all of them have failed.
    platform::Error baseError;
    const std::optional<QString> baseType = platform::DocumentController::typeForContentsOfURL(url, &baseError);
    const CrosswordFormat byExtension = CrosswordFormat::fromPathExtension(QFileInfo(url.path()).suffix());
    if (baseType) {
        if (CrosswordFormat::fromUTI(*baseType) != CrosswordFormat::unknown)
            return baseType;
        // A generic base type gives way to a known extension, but is still returned when the
        // extension says nothing, so documents of other types keep their type.
        return byExtension != CrosswordFormat::unknown ? byExtension.uti() : baseType;
    }
    if (byExtension != CrosswordFormat::unknown)
        return byExtension.uti();
    // A name that says nothing (an Across Lite file saved without its extension, which the desktop recognises by
    // its magic and hands to us) leaves it to the file's first bytes.
    if (url.isLocalFile())
        if (const auto byContents = CrosswordPuzzle::formatOfLocalFile(url))
            if (const auto uti = PuzzleReaderRegistry::preferredTypeIdentifier(*byContents))
                return uti;
    if (error) {
        *error = baseError;
        // Plain JSON and XML are not puzzles to the desktop, so puzzles in those forms carry names of their own.
        const QString extension = QFileInfo(url.path()).suffix().toLower();
        // The suffix was lower-cased above, so "Grid.JSON" gets the suggestion too. Other
        // extensions keep the base error as it is.
        if (extension == u"json"_s || extension == u"xml"_s)
            *error = error->withUserInfoValue(platform::Error::LocalizedRecoverySuggestionKey,
                VantrelLocalizedString(
                    u"NYT JSON and Uclick XML puzzle files are opened when their names end in “.nytjson” or “.uclickxml”: rename the file to open it."_s));
    }
    return std::nullopt;
}

QStringList PuzzleDocumentController::readableTypeNames()
{
    QStringList names;
    for (const auto &type : CrosswordFormat::readableUTTypes())
        names.append(type.identifier());
    return names;
}

void PuzzleDocumentController::applyPanelTypes(QFileDialog &panel) const
{
    // Whatever types the caller offered, the panel shows the readable puzzle formats and nothing else.
    QStringList patterns;
    QStringList filters;
    for (const auto &type : CrosswordFormat::readableUTTypes()) {
        QStringList own;
        for (const QString &extension : type.fileExtensions())
            own.append(u"*."_s + extension);
        own.removeDuplicates();
        filters.append(type.description() + u" ("_s + own.join(u' ') + u')');
        patterns.append(own);
    }
    // Formats may share an extension, which the combined filter should list once.
    patterns.removeDuplicates();
    filters.removeDuplicates();
    // Added after the duplicates are gone, so that the combined filter stands first in the list.
    filters.prepend(VantrelUILocalizedString(u"Puzzles"_s) + u" ("_s + patterns.join(u' ') + u')');
    panel.setNameFilters(filters);
}

int PuzzleDocumentController::runModalOpenPanel(QFileDialog &panel, const QStringList &types)
{
    Q_UNUSED(types);
    applyPanelTypes(panel);
    return platform::DocumentController::runModalOpenPanel(panel, readableTypeNames());
}

void PuzzleDocumentController::beginOpenPanel(QFileDialog &panel, const QStringList &types, std::function<void(int result)> completion)
{
    Q_UNUSED(types);
    applyPanelTypes(panel);
    platform::DocumentController::beginOpenPanel(panel, readableTypeNames(), std::move(completion));
}

void PuzzleDocumentController::setOpenAsNewPanel(OpenAsNewPanel panel)
{
    m_openAsNewPanel = std::move(panel);
}

void PuzzleDocumentController::setClearConfirmation(ClearConfirmation confirmation)
{
    m_clearConfirmation = std::move(confirmation);
}

void PuzzleDocumentController::openAsNew()
{
    // With no panel function set, the command does nothing, just as when the user cancels.
    const QList<QUrl> urls = m_openAsNewPanel ? m_openAsNewPanel() : QList<QUrl>();
    if (!urls.isEmpty())
        openAsNew(urls);
}

void PuzzleDocumentController::openAsNew(const QList<QUrl> &urls)
{
    // Clearing in place is what the command means, and autosave then writes the empty grid over the file (an
    // Across Lite file keeps no history). So every chosen file is opened first, and when any holds entries the
    // user is asked once, naming them; Cancel leaves everything as it was, new documents closed again.
    struct Opened
    {
        // Becomes null if the document is deleted before the later loops reach it, for instance
        // while the question is on screen.
        QPointer<platform::Document> document;
        // Marks documents the user already had open: a refusal must not close them, and they need
        // no new windows.
        bool wasOpen = false;
    };
    QList<Opened> opened;
    QStringList withEntries;
    for (const QUrl &url : urls) {
        // Windows for newly opened documents are left to the last loop, after the question has
        // been answered.
        const OpenResult result = openDocument(url, false);
        if (!result.document) {
            if (result.error)
                presentError(nullptr, *result.error);
            // A file that fails to open is reported and skipped; the remaining files still go
            // through.
            continue;
        }
        opened.append({result.document, result.documentWasAlreadyOpen});
        auto *document = qobject_cast<PuzzleDocument *>(result.document);
        if (document && document->puzzleModelObject() && holdsEntries(*document->puzzleModelObject()))
            withEntries.append(document->displayName());
    }
    // Without entries nothing is asked. With entries but no confirmation function set, the whole
    // batch is treated as refused, so no answers are lost unasked.
    if (!withEntries.isEmpty() && !(m_clearConfirmation && m_clearConfirmation(withEntries))) {
        for (const Opened &entry : std::as_const(opened))
            if (entry.document && !entry.wasOpen)
                entry.document->close();
        return;
    }
    for (const Opened &entry : std::as_const(opened)) {
        // The cast gives null both for a document deleted meanwhile and for one that is not a
        // puzzle; neither is cleared.
        auto *document = qobject_cast<PuzzleDocument *>(entry.document.data());
        if (!document)
            continue;
        // The user has already agreed for the whole batch, so the variant that does not ask again
        // is used. Clearing comes before the windows are made, so new ones first appear with the
        // emptied puzzle.
        document->clearPuzzleWithoutConfirmation();
        if (!entry.wasOpen) {
            document->makeWindowControllers();
            document->showWindows();
        }
    }
}
