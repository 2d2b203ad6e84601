/*
 * Offers a replay GIF to drop targets as raw bytes or as the URL of a file, and produces each only
 * on demand. Both formats go through animation(), which calls the provider at most once and caches
 * its answer; retrieveData() adds the cached file URL on top. The caches are mutable because Qt
 * asks through const methods.
 */
#include "ReplayAnimationMimeData.h"

#include <VantrelUI/Logging.h>
#include <VantrelUI/Replay/ReplayTemporaryFiles.h>

#include <QCursor>
#include <QGuiApplication>

using namespace Qt::StringLiterals;

namespace
{
const QString URIListType = u"text/uri-list"_s;
const QString GIFType = u"image/gif"_s;
} // namespace

ReplayAnimationMimeData::ReplayAnimationMimeData(DataProvider provider, QString fileName)
    : m_provider(std::move(provider))
    , m_fileName(std::move(fileName))
{
}

ReplayAnimationMimeData *ReplayAnimationMimeData::madeBeforeDrag(DataProvider provider, QString fileName)
{
    // The caller owns the object. It is returned even when no GIF could be made, and its requests
    // then yield nothing.
    auto *data = new ReplayAnimationMimeData(std::move(provider), std::move(fileName));
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    data->animation();
    QGuiApplication::restoreOverrideCursor();
    return data;
}

QStringList ReplayAnimationMimeData::formats() const
{
    return {URIListType, GIFType};
}

bool ReplayAnimationMimeData::hasFormat(const QString &mimeType) const
{
    return mimeType == URIListType || mimeType == GIFType;
}

const std::optional<QByteArray> &ReplayAnimationMimeData::animation() const
{
    if (!m_asked) {
        // Set before the provider runs, so a failure is remembered too and a slow render is not
        // repeated for the second format.
        m_asked = true;
        m_data = m_provider ? m_provider() : std::nullopt;
        if (!m_data)
            qCWarning(lcVantrelUI) << "No GIF data for the dragged replay";
    }
    return m_data;
}

QVariant ReplayAnimationMimeData::retrieveData(const QString &mimeType, QMetaType type) const
{
    Q_UNUSED(type);
    if (mimeType == GIFType) {
        if (const auto &data = animation())
            return *data;
        return {};
    }
    if (mimeType == URIListType) {
        // Only a successful write is remembered: after a failed one the next request tries again,
        // unlike a failed GIF.
        if (!m_fileURL) {
            const auto &data = animation();
            if (!data)
                return {};
            m_fileURL = writeTemporaryAnimationFile(*data, m_fileName.isEmpty() ? u"Replay.gif"_s : m_fileName);
            if (!m_fileURL)
                return {};
        }
        // Qt asks for the URL list as a list of URLs or as its text form.
        if (type.id() == QMetaType::QVariantList || type.id() == QMetaType::QUrl)
            return QVariantList {*m_fileURL};
        // In the text form each URL ends with CRLF, as the uri-list format requires.
        return QByteArray(m_fileURL->toEncoded() + "\r\n");
    }
    return {};
}
