/*
 * Asks a document's questions and shows its errors in blocking dialogs, and turns the button or
 * file chosen into the answer the caller acts on. The two three-way questions share one helper
 * whose 0, 1 or 2 each maps to its own enum, with anything unexpected read as Cancel. The save
 * panel is built from the type names passed in, and the document's controller, when it has one,
 * supplies their filters and the default suffix.
 */
#include <Platform/UI/Documents/DocumentInteraction.h>

#include <Platform/UI/Application/Application.h>
#include <Platform/UI/Documents/Document.h>
#include <Platform/UI/Documents/DocumentController.h>
#include <Platform/UI/Panels/SavePanel.h>

#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace platform
{

DocumentInteraction::~DocumentInteraction() = default;

namespace
{

// A null document, or one without a window, falls back to the main window, which is why
// presentError() can be given no document.
QWidget *dialogParent(Document *document)
{
    QWidget *window = document ? document->windowForSheet() : nullptr;
    return window ? window : Application::mainWindow();
}

/**
 * Asks a warning question with a default first answer, a destructive second one and Cancel; answers 0 or 1 for
 * the first two, 2 for Cancel (or the window closed).
 */
int askWithTwoAnswersOrCancel(Document &document, const QString &text, const QString &informativeText, const QString &first, const QString &second)
{
    QMessageBox box(dialogParent(&document));
    box.setIcon(QMessageBox::Warning);
    box.setText(text);
    box.setInformativeText(informativeText);
    QPushButton *firstButton = box.addButton(first, QMessageBox::AcceptRole);
    QPushButton *secondButton = box.addButton(second, QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(firstButton);
    box.exec();
    // Buttons are compared by pointer, so the answer has to be worked out while the box, which
    // owns them, still exists. Closing the box counts as its Cancel button and gives 2.
    if (box.clickedButton() == firstButton)
        return 0;
    return box.clickedButton() == secondButton ? 1 : 2;
}

} // namespace

DocumentInteraction::SaveChoice DialogDocumentInteraction::askToSaveChanges(Document &document)
{
    switch (askWithTwoAnswersOrCancel(document, u"Do you want to save the changes made to the document “%1”?"_s.arg(document.displayName()),
        u"Your changes will be lost if you don’t save them."_s, u"Save…"_s, u"Don’t Save"_s)) {
    case 0:
        return SaveChoice::save;
    case 1:
        return SaveChoice::dontSave;
    default:
        return SaveChoice::cancel;
    }
}

DocumentInteraction::OutsideChangeChoice DialogDocumentInteraction::askAboutOutsideChange(Document &document)
{
    switch (askWithTwoAnswersOrCancel(document, u"The file for “%1” has been changed by another application."_s.arg(document.displayName()),
        u"Do you want to keep this version and overwrite the other one, or revert to the version on disk and lose your changes?"_s, u"Save Anyway"_s,
        u"Revert"_s)) {
    case 0:
        return OutsideChangeChoice::overwrite;
    case 1:
        return OutsideChangeChoice::revert;
    default:
        return OutsideChangeChoice::cancel;
    }
}

std::optional<QUrl> DialogDocumentInteraction::runSavePanel(Document &document, const QStringList &typeNames, QString *chosenType)
{
    DocumentController *controller = document.documentController();
    SavePanel panel(dialogParent(&document));
    QStringList filters;
    // Filters keep the order of the type names, since the type chosen is found further down by the
    // filter's position. Without a controller the bare type name stands in as the filter.
    for (const QString &type : typeNames)
        filters.append(controller ? controller->nameFilter(type) : type);
    panel.setNameFilters(filters);
    // The first type offered is the default one, so its preferred extension becomes the suffix.
    if (!typeNames.isEmpty() && controller)
        if (const auto type = controller->documentType(typeNames.first()))
            panel.setDefaultSuffix(type->preferredExtension());
    // A document with a file is saved beside it by default; others where the user last chose a file.
    panel.setDirectory(document.fileURL() && document.fileURL()->isLocalFile() ? QFileInfo(document.fileURL()->toLocalFile()).absolutePath()
                                                                               : DocumentController::panelFolder());
    panel.selectFile(document.fileURL() ? document.fileURL()->fileName() : document.displayName());
    // An accepted panel without a file is treated like a cancelled one, and chosenType is then
    // left untouched.
    if (panel.exec() != QDialog::Accepted || panel.chosenFile().isEmpty())
        return std::nullopt;
    const QUrl chosen = QUrl::fromLocalFile(panel.chosenFile());
    DocumentController::notePanelFolder(chosen);
    // With three types offered and the second filter selected, the index is 1 and the second type
    // name is answered. A filter not in the list gives -1 and falls back to the first type; with
    // no types at all the answer is an empty string.
    const qsizetype index = filters.indexOf(panel.selectedNameFilter());
    if (chosenType)
        *chosenType = typeNames.value(index < 0 ? 0 : index);
    return chosen;
}

void DialogDocumentInteraction::presentError(Document *document, const Error &error)
{
    QMessageBox box(dialogParent(document));
    box.setIcon(QMessageBox::Warning);
    box.setText(error.localizedDescription());
    // Empty parts are left out before joining, so a missing reason or suggestion leaves no stray
    // space.
    QStringList details;
    if (!error.localizedFailureReason().isEmpty())
        details.append(error.localizedFailureReason());
    if (!error.localizedRecoverySuggestion().isEmpty())
        details.append(error.localizedRecoverySuggestion());
    box.setInformativeText(details.join(u' '));
    box.exec();
}

} // namespace platform
