#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <VantrelFoundation/Formats/Registry/CrosswordFormat.h>

#include <Platform/UI/Documents/Document.h>
#include <Platform/UI/Documents/DocumentType.h>

#include <QList>

#include <functional>
#include <memory>

class CrosswordPuzzle;
class PuzzleClue;
class PuzzleDocumentPrivate;

/**
 * The document of one puzzle file: the puzzle read from it (`puzzleModelObject()`), saved back in place in the
 * file's own format (native document or Across Lite) as the platform's autosave writes it.
 *
 * Files of a foreign format (NYT JSON, Uclick XML) are never edited in place: the document reads them, becomes
 * untitled with the Across Lite type, counts as edited and files the bytes into the library under the
 * "Imported Puzzles" source (once: a puzzle whose content hash the library already holds a file for is not
 * filed again); the puzzle then knows its library copy through `localPuzzleURL()`, where its progress is kept.
 *
 * Every solving step applied to the puzzle and every status change marks the document edited; reading asks
 * the library (when there is one) to reconcile the puzzle with its stored solving history.
 *
 * Main thread only, like every document.
 */
class VANTRELUI_EXPORT PuzzleDocument : public platform::Document
{
    Q_OBJECT
public:
    /**
     * Loads the images of a puzzle's overlays: given a fresh puzzle carrying the URL map and the data map, fills
     * its data map and then calls `done` on the main thread (or never, when it gives up). The application
     * installs the downloader's; until then nothing is loaded and the entries stay out.
     */
    using OverlayImageLoader = std::function<void(std::shared_ptr<CrosswordPuzzle> carrier, std::function<void()> done)>;

    explicit PuzzleDocument(QObject *parent = nullptr);
    ~PuzzleDocument() override;

    /** The document types of the readable puzzle formats (native and Across Lite written, the others read). */
    static QList<platform::DocumentType> documentTypes();
    /** Installs the overlay image loader (empty: the one that loads nothing). */
    static void setOverlayImageLoader(OverlayImageLoader loader);

    /** @name The puzzle
     * @{ */
    std::shared_ptr<CrosswordPuzzle> puzzleModelObject() const;
    /**
     * Adopts `puzzle` (which may be null): the old puzzle's observation and delegate end; the new one is
     * observed, gets the document as step delegate and scripting container, is reconciled with the library,
     * the window titles follow and, when the document has windows, it is reported open.
     */
    void setPuzzleModelObject(std::shared_ptr<CrosswordPuzzle> puzzle);
    /** A new puzzle from bytes of the type identifier. \throws PuzzleDocumentError (unrecognized format) on any failure. */
    static std::shared_ptr<CrosswordPuzzle> loadPuzzleModel(const QByteArray &data, const QString &utiType);
    /** The puzzle's clues, empty without a puzzle. */
    QList<std::shared_ptr<PuzzleClue>> allClues() const;
    bool isPrintingAsDiagramless() const;
    void setIsPrintingAsDiagramless(bool diagramless);
    /** @} */

    /** @name Reading and writing
     * @{ */
    void read(const QByteArray &data, const QString &typeName) override;
    QByteArray data(const QString &typeName) override;
    bool autosavesInPlace() const override { return true; }
    /** The puzzle's title without surrounding straight quotes; the platform's name when that leaves nothing. */
    QString displayName() const override;
    std::optional<platform::Error> revertToContentsOfURL(const QUrl &url, const QString &typeName) override;
    /** A library puzzle is duplicated as if untitled, so the copy is not tied to the library folder. */
    platform::Document *duplicate(platform::Error *error = nullptr) override;
    /**
     * Asks for a file through a save panel offering only the Across Lite type and writes the puzzle there as
     * Across Lite, atomically; the document's file, type and edited state stay as they were. A failure is
     * shown as "Export Failed" with the system's description.
     */
    void exportAsAcrossLite();
    /** @} */

    void close() override;

Q_SIGNALS:
    void puzzleModelObjectChanged();

private:
    friend class PuzzleDocumentPrivate;
    std::unique_ptr<PuzzleDocumentPrivate> const d;
};
