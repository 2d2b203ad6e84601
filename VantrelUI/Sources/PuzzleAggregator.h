#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <VantrelUI/Sources/PuzzleAggregatorDelegate.h>
#include <VantrelUI/Sources/PuzzleAggregatorLegacy.h>

#include <VantrelFoundation/Archive/PuzzleArchive.h>

#include <KTFoundation/Dates/KTCalendarDate.h>
#include <KTUIKit/Alerts/KTPresentationContext.h>

#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

/**
 * The application's one source aggregator: it owns the source list (its base), creates the puzzle archive of
 * the solving folder and publishes it as PuzzleArchive::shared(), answers source look-ups and edits, and is
 * where puzzle downloads are asked for.
 *
 * This build downloads nothing: downloadPuzzle() tells the user so and reports an error to the delegate, and
 * the factory-source list is the shipped "DefaultPuzzleSources.plist" (no updates from the network). Made once
 * at launch with make(), before the archive's database is activated; main thread only.
 */
class VANTRELUI_EXPORT PuzzleAggregator : public PuzzleAggregatorLegacy, public std::enable_shared_from_this<PuzzleAggregator>
{
public:
    /** What downloadPuzzle() tells the user in this build. */
    static inline const QString downloadsUnavailableMessage = QStringLiteral("Downloading puzzles isn't available in this version of Vantrel.");

    /**
     * The list from \a propertyListConfiguration (the saved form, as propertyListConfiguration() gives it), and
     * the archive of the library folder \a userPuzzlesParentFolder, published as the process-wide archive.
     */
    [[nodiscard]] static std::shared_ptr<PuzzleAggregator> make(const QVariantList &propertyListConfiguration, const QUrl &userPuzzlesParentFolder);
    ~PuzzleAggregator() override;

    /** @name What the application hands the aggregator after making it
     * @{ */
    /** Not owned; the delegate clears itself (setProgressDelegate(nullptr)) before it goes. */
    PuzzleAggregatorDelegate *progressDelegate() const { return m_progressDelegate; }
    void setProgressDelegate(PuzzleAggregatorDelegate *delegate) { m_progressDelegate = delegate; }
    /** Where the aggregator's alerts appear; none: application-modally. */
    const std::optional<KTPresentationContext> &presentationContext() const { return m_presentationContext; }
    void setPresentationContext(const std::optional<KTPresentationContext> &context) { m_presentationContext = context; }
    QWidget *downloadPanel() const { return m_downloadPanel; }
    void setDownloadPanel(QWidget *panel) { m_downloadPanel = panel; }
    QLineEdit *sourceField() const { return m_sourceField; }
    void setSourceField(QLineEdit *field) { m_sourceField = field; }
    QProgressBar *progressIndicator() const { return m_progressIndicator; }
    void setProgressIndicator(QProgressBar *indicator) { m_progressIndicator = indicator; }
    /** @} */

    const std::shared_ptr<PuzzleArchive> &puzzleArchive() const { return m_puzzleArchive; }

    /** @name Look-ups and edits (each walks the current list)
     * @{ */
    /** The first member with exactly this identifier. */
    std::shared_ptr<PuzzleSourceUI> puzzleSource(const QString &uniqueIdentifier) const;
    /** The members without a group, in list order. */
    SourceList topLevelPuzzleSources() const;
    /** For each of the group's child identifiers in order, the first member with it; unknown ones skipped. */
    SourceList childSources(const PuzzleSource &group) const;
    /** Takes the order of \a order when it holds exactly the current members; posts once when something moved. */
    void rearrangePuzzleSources(const SourceList &order);
    /** Removes the source (the same object) when it is in the list. Its downloads are not touched. */
    void removePuzzleSource(const std::shared_ptr<PuzzleSourceUI> &source, bool notifying);
    /** The Imported Puzzles source; null when the list lacks it. */
    std::shared_ptr<PuzzleSourceUI> unsortedPuzzleSource() const;
    /** The archive's puzzles of the source. \throws what the archive throws. */
    QList<PuzzleArchive::PuzzleInfo> puzzleInfos(const std::shared_ptr<PuzzleSource> &source) const;
    /** @} */

    /** The factory sources this version can use, from the shipped list, then the Imported Puzzles source. */
    static QVariantList defaultPuzzleSourceDicts();
    /**
     * Whether \a source is one of the shipped sources (those of defaultPuzzleSourceDicts(), the Imported Puzzles
     * source among them), by unique identifier; false for no source. The user may switch such a source on and
     * off and move it, but not edit, duplicate or remove it.
     */
    static bool isFenwaryFactorySource(const PuzzleSource *source);

    /** @name Downloads (unavailable in this build)
     * @{ */
    /**
     * Sets the progress indicator to its end, tells the user downloads are unavailable (an alert in the
     * presentation context) and, once the alert is dismissed, reports PuzzleAggregatorErrorDownloadFailed to the
     * delegate on a later turn of the main queue.
     */
    void downloadPuzzle(const std::shared_ptr<PuzzleSourceUI> &source, const std::optional<KTCalendarDate> &date);
    void downloadPuzzle(const std::shared_ptr<PuzzleSourceUI> &source, const std::optional<KTCalendarDate> &date, const std::optional<QString> &username,
        const std::optional<QString> &password);
    /** Always false: nothing downloads. */
    bool isDownloading(const PuzzleSource &source) const;
    /** Nothing to cancel. */
    void cancelDownloads(const PuzzleSource &source);
    /** @} */

    void downloadFaviconIfNeeded(const std::shared_ptr<PuzzleSource> &source) override;

private:
    explicit PuzzleAggregator(const QVariantList &propertyListConfiguration);

    PuzzleAggregatorDelegate *m_progressDelegate = nullptr;
    std::optional<KTPresentationContext> m_presentationContext;
    QPointer<QWidget> m_downloadPanel;
    QPointer<QLineEdit> m_sourceField;
    QPointer<QProgressBar> m_progressIndicator;
    std::shared_ptr<PuzzleArchive> m_puzzleArchive;
};
