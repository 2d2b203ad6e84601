/*
 * Moves items to the trash through QFile. The work is done in moveToUserTrash, which throws; the
 * other functions wrap it and reduce the outcome to an optional URL or a bool, so a change there
 * reaches every entry point.
 */
#include <KTFoundation/Files/KTTrash.h>

#include <KTFoundation/Errors/KTErrorUtilities.h>
#include <KTFoundation/Files/KTFilePath_p.h>

#include <Platform/Core/Errors/Error.h>

#include <QFile>

using namespace Qt::StringLiterals;

std::optional<QUrl> moveToUserTrash(const QUrl &url)
{
    const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
    // Testing first lets a missing item get its own error code instead of the general one for a
    // failed move.
    if (!ktfiles::itemExists(path)) {
        throw platform::ErrorException(platform::Error::withDescription(
            KTCocoaErrorDomain, KTTrashNoSuchFileErrorCode, u"The item couldn’t be moved to the Trash because it doesn’t exist."_s)
                                           .withUserInfoValue(platform::Error::URLKey, url));
    }
    QFile file(path);
    if (!file.moveToTrash()) {
        const QString reason = file.errorString().isEmpty() ? u"The item couldn’t be moved to the Trash."_s : file.errorString();
        throw platform::ErrorException(
            platform::Error::withDescription(KTCocoaErrorDomain, KTTrashWriteUnknownErrorCode, reason).withUserInfoValue(platform::Error::URLKey, url));
    }
    // After a successful move the file object names the item inside the trash.
    return QUrl::fromLocalFile(file.fileName());
}

std::optional<QUrl> ktMoveToUserTrash(const QUrl &url)
{
    try {
        return moveToUserTrash(url);
    } catch (const platform::ErrorException &) {
        // Only platform::ErrorException becomes an empty result; an exception of another type
        // passes through to the caller.
        return std::nullopt;
    }
}

std::optional<QUrl> KTMoveToUserTrash(const QUrl &url)
{
    return ktMoveToUserTrash(url);
}

bool KTFileMoveToUserTrash(const QString &path)
{
    // The item's new place in the trash is dropped here; callers that need it must use a URL
    // function.
    return !path.isEmpty() && ktMoveToUserTrash(QUrl::fromLocalFile(path)).has_value();
}
