/*
 * Reads and writes typed data either in a QMimeData given by the caller or, when there is none, in
 * the system clipboard. Readers go through readable(), and the setters through change(), so only
 * those two and declareTypes() tell the cases apart. Setters add to what is there; calling
 * declareTypes() first is what makes a new set of values replace the old one.
 */
#include "Pasteboard.h"

#include <Platform/Core/PropertyList/PropertyList.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace platform
{

Pasteboard Pasteboard::general()
{
    return Pasteboard();
}

Pasteboard Pasteboard::find()
{
    // Created once and kept until the process ends, so each returned Pasteboard refers to the same
    // data and may be copied or dropped freely.
    static QMimeData *const data = new QMimeData;
    return Pasteboard(data);
}

Pasteboard::Pasteboard(QMimeData *data)
    : m_data(data)
{
}

const QMimeData *Pasteboard::readable() const
{
    if (m_data)
        return m_data;
    return QGuiApplication::clipboard()->mimeData();
}

template<typename Change>
void Pasteboard::change(Change &&apply)
{
    if (m_data) {
        apply(*m_data);
        return;
    }
    // The clipboard hands out its data as const and setMimeData replaces it whole, so the existing
    // formats are copied first. With text/plain present, setURL thus leaves both text/plain and
    // text/uri-list; without the copy the text would be lost.
    auto *copy = new QMimeData;
    if (const QMimeData *current = QGuiApplication::clipboard()->mimeData()) {
        const QStringList formats = current->formats();
        for (const QString &format : formats)
            copy->setData(format, current->data(format));
    }
    apply(*copy);
    // The clipboard takes ownership of the copy, so it must not be deleted or changed here
    // afterwards.
    QGuiApplication::clipboard()->setMimeData(copy);
}

void Pasteboard::declareTypes(const QStringList &types)
{
    Q_UNUSED(types);
    if (m_data) {
        m_data->clear();
        return;
    }
    QGuiApplication::clipboard()->setMimeData(new QMimeData);
}

QStringList Pasteboard::types() const
{
    const QMimeData *data = readable();
    return data ? data->formats() : QStringList();
}

std::optional<QString> Pasteboard::availableType(const QStringList &types) const
{
    const QMimeData *data = readable();
    if (!data)
        return std::nullopt;
    // The caller's order decides, not the pasteboard's: asking for HTML then plain text yields
    // HTML when both are held.
    for (const QString &type : types) {
        if (data->hasFormat(type))
            return type;
    }
    return std::nullopt;
}

void Pasteboard::setData(const QString &type, const QByteArray &data)
{
    change([&](QMimeData &mime) { mime.setData(type, data); });
}

void Pasteboard::setString(const QString &type, const QString &string)
{
    change([&](QMimeData &mime) {
        if (type == StringType)
            mime.setText(string);
        else
            mime.setData(type, string.toUtf8());
    });
}

bool Pasteboard::setPropertyList(const QString &type, const QVariant &value)
{
    // Converted before anything is written, so a value that cannot be stored leaves the pasteboard
    // as it was.
    const std::optional<QByteArray> bytes = PropertyList::toData(value, PropertyList::Format::XML);
    if (!bytes)
        return false;
    setData(type, *bytes);
    return true;
}

void Pasteboard::setURL(const QUrl &url)
{
    change([&](QMimeData &mime) { mime.setData(URLType, url.toEncoded() + "\r\n"); });
}

std::optional<QByteArray> Pasteboard::data(const QString &type) const
{
    const QMimeData *data = readable();
    if (!data || !data->hasFormat(type))
        return std::nullopt;
    return data->data(type);
}

std::optional<QString> Pasteboard::string(const QString &type) const
{
    const QMimeData *data = readable();
    if (!data || !data->hasFormat(type))
        return std::nullopt;
    if (type == StringType)
        return data->text();
    return QString::fromUtf8(data->data(type));
}

std::optional<QVariant> Pasteboard::propertyList(const QString &type) const
{
    const std::optional<QByteArray> bytes = data(type);
    if (!bytes)
        return std::nullopt;
    return PropertyList::fromData(*bytes);
}

std::optional<QUrl> Pasteboard::url() const
{
    const std::optional<QByteArray> bytes = data(URLType);
    if (!bytes)
        return std::nullopt;
    const QList<QByteArray> lines = bytes->split('\n');
    // Splitting at the newline leaves a carriage return on each line and an empty last piece;
    // trimming and the empty test deal with both. Lines starting with # are comments in a URI
    // list, so for a comment, a blank line and a URL, the third is returned.
    for (QByteArray line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QUrl url = QUrl::fromEncoded(line);
        if (url.isValid())
            return url;
    }
    return std::nullopt;
}

} // namespace platform
