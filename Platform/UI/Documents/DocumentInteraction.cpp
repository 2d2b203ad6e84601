#include <Platform/UI/Documents/DocumentInteraction.h>

#include <Platform/UI/Application/Application.h>
#include <Platform/UI/Documents/Document.h>
#include <Platform/UI/Documents/DocumentController.h>

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace platform
{

DocumentInteraction::~DocumentInteraction() = default;

namespace
{

QWidget *dialogParent(Document *document)
{
    QWidget *window = document ? document->windowForSheet() : nullptr;
    return window ? window : Application::mainWindow();
}

} // namespace

DocumentInteraction::SaveChoice DialogDocumentInteraction::askToSaveChanges(Document &document)
{
    QMessageBox box(dialogParent(&document));
    box.setIcon(QMessageBox::Warning);
    box.setText(u"Do you want to save the changes made to the document “%1”?"_s.arg(document.displayName()));
    box.setInformativeText(u"Your changes will be lost if you don’t save them."_s);
    QPushButton *save = box.addButton(u"Save…"_s, QMessageBox::AcceptRole);
    QPushButton *dontSave = box.addButton(u"Don’t Save"_s, QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(save);
    box.exec();
    if (box.clickedButton() == save)
        return SaveChoice::save;
    if (box.clickedButton() == dontSave)
        return SaveChoice::dontSave;
    return SaveChoice::cancel;
}

DocumentInteraction::OutsideChangeChoice DialogDocumentInteraction::askAboutOutsideChange(Document &document)
{
    QMessageBox box(dialogParent(&document));
    box.setIcon(QMessageBox::Warning);
    box.setText(u"The file for “%1” has been changed by another application."_s.arg(document.displayName()));
    box.setInformativeText(u"Do you want to keep this version and overwrite the other one, or revert to the version on disk and lose your changes?"_s);
    QPushButton *overwrite = box.addButton(u"Save Anyway"_s, QMessageBox::AcceptRole);
    QPushButton *revert = box.addButton(u"Revert"_s, QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(overwrite);
    box.exec();
    if (box.clickedButton() == overwrite)
        return OutsideChangeChoice::overwrite;
    if (box.clickedButton() == revert)
        return OutsideChangeChoice::revert;
    return OutsideChangeChoice::cancel;
}

std::optional<QUrl> DialogDocumentInteraction::runSavePanel(Document &document, const QStringList &typeNames, QString *chosenType)
{
    DocumentController *controller = document.documentController();
    QFileDialog panel(dialogParent(&document));
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    for (const QString &type : typeNames)
        filters.append(controller ? controller->nameFilter(type) : type);
    panel.setNameFilters(filters);
    if (!typeNames.isEmpty() && controller)
        if (const auto type = controller->documentType(typeNames.first()))
            panel.setDefaultSuffix(type->preferredExtension());
    panel.selectFile(document.fileURL() ? document.fileURL()->fileName() : document.displayName());
    if (panel.exec() != QDialog::Accepted || panel.selectedUrls().isEmpty())
        return std::nullopt;
    const qsizetype index = filters.indexOf(panel.selectedNameFilter());
    if (chosenType)
        *chosenType = typeNames.value(index < 0 ? 0 : index);
    return panel.selectedUrls().first();
}

void DialogDocumentInteraction::presentError(Document *document, const Error &error)
{
    QMessageBox box(dialogParent(document));
    box.setIcon(QMessageBox::Warning);
    box.setText(error.localizedDescription());
    QStringList details;
    if (!error.localizedFailureReason().isEmpty())
        details.append(error.localizedFailureReason());
    if (!error.localizedRecoverySuggestion().isEmpty())
        details.append(error.localizedRecoverySuggestion());
    box.setInformativeText(details.join(u' '));
    box.exec();
}

} // namespace platform
