#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/Core/Errors/Error.h>

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace platform
{

class Document;

/**
 * The questions documents ask people and the errors they show: whether to save an untitled document before
 * it closes, what to do when the file changed on disk while the document holds edits, where to save, and a
 * failed read or save. The document controller holds one; tests install a scripted one. Main thread only.
 */
class PLATFORMUI_EXPORT DocumentInteraction
{
public:
    enum class SaveChoice {
        save,
        dontSave,
        cancel,
    };
    enum class OutsideChangeChoice {
        /** Write the document's contents over the other application's. */
        overwrite,
        /** Drop the document's edits and read the file as it is now. */
        revert,
        /** Neither: the save does not happen and the document keeps its edits. */
        cancel,
    };

    virtual ~DocumentInteraction();

    /** "Do you want to save the changes made to the document …?" with Save…, Don't Save and Cancel. */
    virtual SaveChoice askToSaveChanges(Document &document) = 0;
    /** The file was changed by another application since the document last read or wrote it. */
    virtual OutsideChangeChoice askAboutOutsideChange(Document &document) = 0;
    /**
     * A save panel for `document` offering `typeNames` (their document types' filters); answers the chosen
     * file and, in `chosenType`, the type to write, or nothing when the user cancelled.
     */
    virtual std::optional<QUrl> runSavePanel(Document &document, const QStringList &typeNames, QString *chosenType) = 0;
    /** Shows `error` (its description, failure reason and recovery suggestion), attached to the document's window when it has one. */
    virtual void presentError(Document *document, const Error &error) = 0;
};

/** The interaction of a desktop application: message boxes and file dialogs over the document's window. */
class PLATFORMUI_EXPORT DialogDocumentInteraction : public DocumentInteraction
{
public:
    SaveChoice askToSaveChanges(Document &document) override;
    OutsideChangeChoice askAboutOutsideChange(Document &document) override;
    std::optional<QUrl> runSavePanel(Document &document, const QStringList &typeNames, QString *chosenType) override;
    void presentError(Document *document, const Error &error) override;
};

} // namespace platform
