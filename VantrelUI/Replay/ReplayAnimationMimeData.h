#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <QByteArray>
#include <QMimeData>
#include <QUrl>

#include <functional>
#include <optional>

/**
 * The data of a dragged replay animation: "text/uri-list" (a GIF file in the private temporary folder) and
 * "image/gif". The GIF is made when a receiver first asks for one of them, or before the drag starts
 * (madeBeforeDrag()); the file is written when a receiver first asks for the URL, so a drag dropped nowhere
 * leaves none. The result is kept for the rest of the drag. Without data the receiver gets nothing and a line
 * is logged.
 */
class VANTRELUI_EXPORT ReplayAnimationMimeData : public QMimeData
{
    Q_OBJECT

public:
    /** Makes the GIF at once (the receiver is waiting); nothing when it cannot. */
    using DataProvider = std::function<std::optional<QByteArray>()>;

    ReplayAnimationMimeData(DataProvider provider, QString fileName);
    /**
     * Data whose GIF is made now, under a busy cursor: a receiver waits only a few seconds for dropped data (Qt's
     * for five) and a large GIF can take longer to make than that, so a drag must not start without it.
     */
    static ReplayAnimationMimeData *madeBeforeDrag(DataProvider provider, QString fileName);

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;
    /** Whether the GIF has been made (for tests: a drag that nobody dropped makes none). */
    bool hasRenderedAnimation() const { return m_data.has_value(); }

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    const std::optional<QByteArray> &animation() const;

    DataProvider m_provider;
    QString m_fileName;
    mutable bool m_asked = false;
    mutable std::optional<QByteArray> m_data;
    mutable std::optional<QUrl> m_fileURL;
};
