#pragma once

#include <VantrelUI/Replay/ReplayDuration.h>
#include <VantrelUI/vantrelui_export.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QMimeData;

/**
 * What the completion sidebar asks of the replay beside it: its options and its animated GIF. The replay's
 * content controller implements it. Main thread only; the completions run on the main thread, later or at once.
 */
class VANTRELUI_EXPORT CompletionReplayControlling
{
public:
    virtual ~CompletionReplayControlling();

    virtual ReplayDuration replayDuration() const = 0;
    /** A playing replay goes on playing at the new speed. */
    virtual void setReplayDuration(ReplayDuration duration) = 0;
    virtual bool isSpoilerFree() const = 0;
    /** Stored in the user defaults. */
    virtual void setSpoilerFree(bool spoilerFree) = 0;
    /** Whether the ending badge shows the solving time: the user's stored choice, else the default. */
    virtual bool showsSolvingTime() const = 0;
    /** Stores the user's choice. */
    virtual void setShowsSolvingTime(bool shows) = 0;
    /** What showsSolvingTime() answers while the user has made no choice. */
    virtual bool defaultShowsSolvingTime() const = 0;
    virtual void setDefaultShowsSolvingTime(bool shows) = 0;
    /** A GIF for the present options is already made. */
    virtual bool hasPreparedAnimation() const = 0;
    /** The GIF's file name for a spoiler setting. */
    virtual QString animationFileName(bool spoilerFree) const = 0;
    /** Calls `completion` with the GIF for the present options, made if need be; nothing when none can be. */
    virtual void animationData(std::function<void(const std::optional<QByteArray> &)> completion) = 0;
    /** The GIF for the present options at once, for a receiver that waits (a drop). */
    virtual std::optional<QByteArray> animationDataNow() = 0;
    /** Puts the GIF on the clipboard; `completion` (may be empty) hears whether it did. */
    virtual void copyAnimationToPasteboard(std::function<void(bool)> completion = {}) = 0;
    /** Runs the save panel. */
    virtual void saveAnimationToFile() = 0;

    /**
     * Writes the GIF for the present options to a new temporary file named for the present spoiler setting and
     * calls `completion` with its URL; nothing when there is no GIF or the file cannot be written.
     */
    void writeAnimationToTemporaryFile(std::function<void(const std::optional<QUrl> &)> completion);
};

/**
 * The payload of a drag of the replay's GIF: the file name proposed when the drag began (from the spoiler setting
 * then) and the replay whose GIF, for the options in effect then, the drag carries.
 */
struct VANTRELUI_EXPORT ReplayAnimationTransfer
{
    CompletionReplayControlling *replayController = nullptr;
    QString fileName;

    ReplayAnimationTransfer(CompletionReplayControlling *controller, bool spoilerFree);
    /**
     * The drag's data ("text/uri-list" with the temporary file, and "image/gif"): the GIF is made now, before the
     * drag starts, the file when a receiver asks for it. The replay must outlive the drag (the window that owns it
     * does); the caller owns the result.
     */
    QMimeData *makeMimeData() const;
};
