#pragma once

#include <KTWebClientCore/ktwebclientcore_export.h>

#include <Platform/Core/Errors/Error.h>
#include <Platform/Core/Text/TextConverter.h>

#include <libxml/xmlerror.h>

#include <QByteArray>
#include <QString>

#include <optional>

/**
 * Text services around parsing: the encoding that XML bytes declare, the conversion of libxml2
 * errors, and the repair of malformed markup with HTML Tidy. Every function may run on any thread.
 */
class KTWEBCLIENTCORE_EXPORT KTXMLUtilities
{
public:
    KTXMLUtilities() = delete;

    /**
     * The encoding name of the XML declaration that the bytes begin with (after trimming), read from
     * `encoding=` (no space before "=") and its quotes; nothing when any of that is missing.
     */
    static std::optional<QString> encodingStringFromData(const QByteArray &data);
    /**
     * The encoding a declared name stands for: UTF-8 for none, "utf-8" and anything unknown;
     * ISO Latin-1 for "iso-8859-1"; then by containment: "ascii", "utf-16", "1252", "1251", "1253",
     * "1254", "1250". Case-insensitive.
     */
    static platform::TextEncoding encodingFromEncodingString(const std::optional<QString> &name);
    /** encodingFromEncodingString(encodingStringFromData(data)). */
    static platform::TextEncoding encodingForData(const QByteArray &data);

    /** An error in "XMLParsingErrorDomain", code 0, whose failure reason is the libxml2 message. */
    static platform::Error errorWithLibXMLError(const xmlError *error);

    /** The text that stands in for an entity while Tidy repairs markup. */
    static QString temporaryTokenForEntity(const QString &entity);

    /**
     * The text repaired by HTML Tidy as XML, with the five predefined entity references kept as
     * written; nothing when Tidy fails.
     */
    static std::optional<QString> tidyXMLStringFromString(const QString &text);
};
