/*
 * Hands a replay's GIF on in two forms: as a temporary file, through a completion, and as the data
 * of a drag. Both rely on the implementing class to make the GIF and fix the file name before
 * asking for it.
 */
#include "CompletionReplayControlling.h"

#include <VantrelUI/Replay/ReplayAnimationMimeData.h>
#include <VantrelUI/Replay/ReplayTemporaryFiles.h>

#include <QPointer>

CompletionReplayControlling::~CompletionReplayControlling() = default;

void CompletionReplayControlling::writeAnimationToTemporaryFile(std::function<void(const std::optional<QUrl> &)> completion)
{
    // The name is taken now because the completion may come later, when the spoiler setting could
    // have changed. The callback holds no pointer to this object.
    const QString name = animationFileName(isSpoilerFree());
    animationData([name, completion = std::move(completion)](const std::optional<QByteArray> &data) {
        if (!data) {
            completion(std::nullopt);
            return;
        }
        completion(::writeTemporaryAnimationFile(*data, name));
    });
}

ReplayAnimationTransfer::ReplayAnimationTransfer(CompletionReplayControlling *controller, bool spoilerFree)
    : replayController(controller)
    , fileName(controller ? controller->animationFileName(spoilerFree) : QString())
{
}

QMimeData *ReplayAnimationTransfer::makeMimeData() const
{
    CompletionReplayControlling *controller = replayController;
    // A replay that is a QObject is watched, so a receiver asking after its window went gets nothing.
    const QPointer<QObject> guard(dynamic_cast<QObject *>(controller));
    // Remembered because an empty guard is ambiguous later: it may mean a replay that never was a
    // QObject, or one that has been destroyed.
    const bool guarded = !guard.isNull();
    return ReplayAnimationMimeData::madeBeforeDrag(
        [controller, guard, guarded]() -> std::optional<QByteArray> {
            if (!controller || (guarded && !guard))
                return std::nullopt;
            return controller->animationDataNow();
        },
        fileName);
}
