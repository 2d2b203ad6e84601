#pragma once

#include <KTWebClientCore/ktwebclientcore_export.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

/**
 * One section of a multipart/form-data body: a text field ("text/plain") or a file. Sections have identity:
 * two are the same only when they are the same object, so they are held by std::shared_ptr.
 */
class KTWEBCLIENTCORE_EXPORT KTWebFormMultipartSection
{
public:
    KTWebFormMultipartSection(
        QString name, QByteArray content, QString contentType = QStringLiteral("text/plain"), std::optional<QString> redactionPlaceholder = std::nullopt);

    /** A text field: the UTF-8 bytes of `value` (none gives empty content). */
    static std::shared_ptr<KTWebFormMultipartSection> stringSection(
        const QString &name, const std::optional<QString> &value, const std::optional<QString> &redactionPlaceholder = std::nullopt);
    static std::shared_ptr<KTWebFormMultipartSection> fileSection(
        const QString &name, const QString &fileName, const QString &contentType, const QByteArray &data);

    QString name;
    QByteArray content;
    QString contentType;
    std::optional<QString> redactionPlaceholder;
    std::optional<QString> filename;

    /** The section's bytes on the wire, ending with CRLF. */
    QByteArray dataForWire(const QString &boundary) const;
    /** The section as logged: its headers, then `placeholder` when given, else its own placeholder or content. */
    QString stringForLog(const QString &boundary, const std::optional<QString> &placeholder = std::nullopt) const;

    /** A header parameter value with CR, LF and the double quote percent-escaped. */
    static QString escapedHeaderParameterValue(const QString &value);

private:
    bool isText() const;
    QString sectionOpeningString(const QString &boundary) const;
    QString contentStringForLogging() const;
};
