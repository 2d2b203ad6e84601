/*
 * Holds the state behind a document controller, which window restoration also works on, and the
 * page layout it starts with.
 */
#pragma once

#include <Platform/UI/Documents/DocumentController.h>
#include <Platform/UI/Documents/DocumentInteraction.h>

#include <QLocale>
#include <QPageSize>
#include <QPointer>

namespace platform
{

class Timer;

inline QPageLayout localeDefaultPageLayout()
{
    // Letter where the locale measures in inches, A4 elsewhere.
    const bool letter = QLocale().measurementSystem() == QLocale::ImperialUSSystem;
    return QPageLayout(QPageSize(letter ? QPageSize::Letter : QPageSize::A4), QPageLayout::Portrait, QMarginsF(36, 36, 36, 36), QPageLayout::Point);
}

struct DocumentController::Private
{
    QList<DocumentType> types;
    QList<QPointer<Document>> documents;
    int untitledCount = 0;
    double autosavingDelay = 2.0;
    double autosavingMaximumDelay = 15.0;
    QString autosaveFolder;
    std::shared_ptr<DocumentInteraction> interaction = std::make_shared<DialogDocumentInteraction>();
    QPageLayout defaultPrintInfo = localeDefaultPageLayout();
    QString restorationFilePath;
    // While this timer is valid a write of the restoration state is pending, and further
    // invalidations add no second one.
    std::shared_ptr<Timer> restorationTimer;
    // True while restoreWindows() reopens documents, so that the changes this causes schedule no
    // write.
    bool restoring = false;
};

} // namespace platform
