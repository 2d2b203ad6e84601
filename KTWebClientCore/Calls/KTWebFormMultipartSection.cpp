/*
 * Renders one form field or file as multipart/form-data bytes and as the matching log text. Both
 * outputs begin with the same opening string, the delimiter line and headers, and differ only in
 * what follows it. The content type decides whether a Content-Type line is written, and together
 * with the optional filename it decides how content that is not valid UTF-8 is treated. The
 * delimiter that closes the whole body is left to the caller, which joins the sections.
 */
#include "KTWebFormMultipartSection.h"

#include <KTFoundation/Encodings/KTDataUtilities.h>

#include <Platform/Core/Text/TextConverter.h>

using namespace Qt::StringLiterals;

namespace
{

// Must agree with the "1K" in the log text below, which is fixed wording.
constexpr qint64 LoggedFileBytes = 1024;

} // namespace

KTWebFormMultipartSection::KTWebFormMultipartSection(QString name, QByteArray content, QString contentType, std::optional<QString> redactionPlaceholder)
    : name(std::move(name))
    , content(std::move(content))
    , contentType(std::move(contentType))
    , redactionPlaceholder(std::move(redactionPlaceholder))
{
}

std::shared_ptr<KTWebFormMultipartSection> KTWebFormMultipartSection::stringSection(
    const QString &name, const std::optional<QString> &value, const std::optional<QString> &redactionPlaceholder)
{
    // No value and an empty value give the same section: the field is still sent, with nothing
    // after its headers.
    return std::make_shared<KTWebFormMultipartSection>(name, value ? value->toUtf8() : QByteArray(), u"text/plain"_s, redactionPlaceholder);
}

std::shared_ptr<KTWebFormMultipartSection> KTWebFormMultipartSection::fileSection(
    const QString &name, const QString &fileName, const QString &contentType, const QByteArray &data)
{
    auto section = std::make_shared<KTWebFormMultipartSection>(name, data, contentType);
    section->filename = fileName;
    return section;
}

QString KTWebFormMultipartSection::escapedHeaderParameterValue(const QString &value)
{
    QString escaped = value;
    // A raw CR or LF would end the header line, and a raw quote would end the quoted value early.
    escaped.replace(u'\r', u"%0D"_s);
    escaped.replace(u'\n', u"%0A"_s);
    escaped.replace(u'"', u"%22"_s);
    return escaped;
}

bool KTWebFormMultipartSection::isText() const
{
    return contentType == u"text/plain"_s;
}

QString KTWebFormMultipartSection::sectionOpeningString(const QString &boundary) const
{
    QString text = u"--"_s + boundary + u"\r\n"_s;
    text += u"Content-Disposition: form-data; name=\""_s + escapedHeaderParameterValue(name) + u"\";"_s;
    if (filename)
        text += u" filename=\""_s + escapedHeaderParameterValue(*filename) + u"\""_s;
    text += u"\r\n"_s;
    // A part without this line counts as text/plain, so the line is left out for that type, for
    // files too.
    if (!contentType.isEmpty() && !isText())
        text += u"Content-Type: "_s + contentType + u"\r\n"_s;
    text += u"\r\n"_s;
    return text;
}

QByteArray KTWebFormMultipartSection::dataForWire(const QString &boundary) const
{
    QByteArray data = sectionOpeningString(boundary).toUtf8();
    // A text field's value that is not UTF-8 is left out rather than sent as bytes the field does not declare;
    // a file's bytes are the file, whatever its type says, and go as they are.
    if (filename || !isText() || platform::TextConverter::isValidUTF8(content))
        data += content;
    // The next delimiter must start on a new line, and neither the next section nor the closing
    // delimiter brings its own line break.
    data += "\r\n";
    return data;
}

QString KTWebFormMultipartSection::contentStringForLogging() const
{
    // Tested before the content is looked at, so a redacted value is not shown, whatever its type.
    if (redactionPlaceholder)
        return *redactionPlaceholder;
    if (isText() && platform::TextConverter::isValidUTF8(content))
        return QString::fromUtf8(content);
    // Only text that is not valid UTF-8 gets here. dataForWire() leaves such a field's bytes out,
    // so the log shows nothing either.
    if (isText() && !filename)
        return QString();
    return u"[File data, %1 bytes first 1K shown]\n"_s.arg(content.size()) + ktDescriptionFromOffset(content, 0, LoggedFileBytes);
}

QString KTWebFormMultipartSection::stringForLog(const QString &boundary, const std::optional<QString> &placeholder) const
{
    // The section's own placeholder wins over the one passed in; the content is shown only when
    // there is neither.
    const QString logged = redactionPlaceholder ? *redactionPlaceholder : placeholder ? *placeholder : contentStringForLogging();
    return sectionOpeningString(boundary) + logged + u"\r\n"_s;
}
