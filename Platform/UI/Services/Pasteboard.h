#pragma once

#include <PlatformUI/platformui_export.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>

class QMimeData;

namespace platform
{

/**
 * A pasteboard: the system clipboard (general()) or the data of one drag (over a QMimeData that the caller
 * owns). Types are MIME types; names that are not (legacy flavours) are stored under their exact text as
 * custom formats. Declaring types with no owner empties the pasteboard, so what follows replaces what was
 * there. Main thread only.
 */
class PLATFORMUI_EXPORT Pasteboard
{
public:
    static inline const QString StringType = QStringLiteral("text/plain");
    static inline const QString URLType = QStringLiteral("text/uri-list");
    static inline const QString RTFType = QStringLiteral("text/rtf");
    static inline const QString HTMLType = QStringLiteral("text/html");

    /** The desktop's clipboard; every change is handed to QClipboard at once. */
    static Pasteboard general();
    /**
     * The text searched for, shared by every find interface of this process. The desktops have no shared find
     * buffer, so other programs do not see it.
     */
    static Pasteboard find();
    /** The pasteboard of \a data (not owned; it must outlive this object). */
    explicit Pasteboard(QMimeData *data);

    /** Empties the pasteboard for a new set of values. The types are kept only as the order of intent. */
    void declareTypes(const QStringList &types);
    /** The types that hold data. */
    QStringList types() const;
    /** The first of \a types that the pasteboard holds. */
    std::optional<QString> availableType(const QStringList &types) const;

    void setData(const QString &type, const QByteArray &data);
    /** Text as UTF-8 (the plain-string type also as the platform's text). */
    void setString(const QString &type, const QString &string);
    /** An XML property list. False when the value cannot be stored as one. */
    bool setPropertyList(const QString &type, const QVariant &value);
    /** The URL type, as a one-line URI list. */
    void setURL(const QUrl &url);

    std::optional<QByteArray> data(const QString &type) const;
    std::optional<QString> string(const QString &type) const;
    std::optional<QVariant> propertyList(const QString &type) const;
    /** The first URL of the URL type. */
    std::optional<QUrl> url() const;

private:
    Pasteboard() = default;
    const QMimeData *readable() const;
    // Applies a change to the data (for the clipboard: to a copy that then replaces the clipboard's).
    template<typename Change>
    void change(Change &&apply);

    QMimeData *m_data = nullptr;
};

} // namespace platform
