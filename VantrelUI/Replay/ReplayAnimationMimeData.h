#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <QByteArray>
#include <QMimeData>
#include <QUrl>

#include <functional>
#include <optional>

/**
 * The data of a dragged replay animation: "text/uri-list" (a GIF file in the private temporary folder) and
 * "image/gif". Nothing is rendered until a receiver first asks for one of them, usually at the drop; the
 * result is kept for the rest of the drag. Without data the receiver gets nothing and a line is logged.
 */
class VANTRELUI_EXPORT ReplayAnimationMimeData : public QMimeData
{
    Q_OBJECT

public:
    /** Makes the GIF at once (the receiver is waiting); nothing when it cannot. */
    using DataProvider = std::function<std::optional<QByteArray>()>;

    ReplayAnimationMimeData(DataProvider provider, QString fileName);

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
