#pragma once

#include <KTWebClientCore/ktwebclientcore_export.h>

#include <KTFoundation/Strings/KTCharacterSet.h>

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

/**
 * Percent-encodings and decodings of the web: of text (each character outside an operation's kept
 * set written as its UTF-8 bytes, each "%" and two upper-case hexadecimal digits) and of bytes (byte
 * by byte, no UTF-8 interpretation), plus the parser of URL-encoded key-value text.
 *
 * Every operation has two names with one behaviour: the plain name for callers inside the kit and
 * the "kt" name for callers in other libraries. Nothing fails: an encoder gives its input back when
 * the text has no UTF-8 form (an unpaired surrogate), and decoders fall back as described. All
 * functions are pure and may run on any thread.
 */

/** "application/x-www-form-urlencoded". */
KTWEBCLIENTCORE_EXPORT extern const QString kApplicationWWWFormURLEncodedType;

/** Values of each key of URL-encoded text, in order of appearance. */
using KTURLEncodedParameters = QMap<QString, QStringList>;

/** @name Encoding text
 * @{ */
/**
 * Keeps what a URL query may hold: ASCII letters and digits and - . _ ~ ! $ & ' ( ) * + , ; = : @ / ?
 * ("%" is encoded, so encoded text is encoded again).
 */
KTWEBCLIENTCORE_EXPORT QString stringEncodedForURLQuery(const QString &text);
/** Keeps ASCII letters and digits and - _ . ! ~ * ' ( ). */
KTWEBCLIENTCORE_EXPORT QString stringEncodedForURLParameterValue(const QString &text);
/** Keeps the unreserved characters of RFC 5849 section 3.6: ASCII letters and digits and - . _ ~. */
KTWEBCLIENTCORE_EXPORT QString stringEncodedForRFC5849PercentEncoding(const QString &text);
/**
 * Encodes exactly : / ? # [ ] @ ! $ & ' ( ) * + , ; = line feed, carriage return, tab, < > " \ ^ ` { } | %;
 * space, other controls and all non-ASCII characters pass unchanged.
 */
KTWEBCLIENTCORE_EXPORT QString stringEncodedForRFC3986ReservedCharacters(const QString &text);
/**
 * Encodes exactly " / ? & = + < > # % { } | \ ^ [ ] ` and every character of the categories Cc and Cf
 * (inside or outside the Basic Multilingual Plane), then writes each space as "+".
 */
KTWEBCLIENTCORE_EXPORT QString stringEncodedForWWWFormURLEncoding(const QString &text);
/** @} */

/** @name Decoding text
 * @{ */
/**
 * Every "+" as a space, then percent-decoded; when that fails ("%" without two hexadecimal digits,
 * or bytes that are not UTF-8), the text with only the "+" replaced.
 */
KTWEBCLIENTCORE_EXPORT QString stringDecodedFromWWWFormURLEncoding(const QString &text);
/** Percent-decoded ("+" stays); the text unchanged when decoding fails. */
KTWEBCLIENTCORE_EXPORT QString stringDecodedFromRFC5849PercentEncoding(const QString &text);
/**
 * The pairs of "k=v&k=v" text, both sides WWW-form decoded. Pieces without "=" are skipped; parts
 * after a second "=" are ignored; repeated keys collect their values in order.
 */
KTWEBCLIENTCORE_EXPORT KTURLEncodedParameters keyValueDictionaryFromURLEncodedString(const QString &text);
/** @} */

/** @name Encoding bytes
 * @{ */
/** Keeps ASCII letters and digits and - . _ (the tilde is encoded). */
KTWEBCLIENTCORE_EXPORT QString urlEncodedString(const QByteArray &data);
/** As urlEncodedString(), with the byte 0x20 written as "+". */
KTWEBCLIENTCORE_EXPORT QString wwwFormURLEncodedString(const QByteArray &data);
/** Keeps ASCII letters and digits and - . _ ~. */
KTWEBCLIENTCORE_EXPORT QString rfc5849EncodedString(const QByteArray &data);
/** @} */

/** @name Names for callers in other libraries
 * @{ */
inline QString ktStringEncodedForURLQuery(const QString &text)
{
    return stringEncodedForURLQuery(text);
}
inline QString ktStringEncodedForURLParameterValue(const QString &text)
{
    return stringEncodedForURLParameterValue(text);
}
inline QString ktStringEncodedForRFC5849PercentEncoding(const QString &text)
{
    return stringEncodedForRFC5849PercentEncoding(text);
}
inline QString ktStringEncodedForRFC3986ReservedCharacters(const QString &text)
{
    return stringEncodedForRFC3986ReservedCharacters(text);
}
/** The set that stringEncodedForRFC3986ReservedCharacters() keeps; the text is not used. */
KTWEBCLIENTCORE_EXPORT KTCharacterSet ktAllowedCharacterSetForRFC3986Encoding(const QString &text = QString());
inline QString ktStringEncodedForWWWFormURLEncoding(const QString &text)
{
    return stringEncodedForWWWFormURLEncoding(text);
}
inline QString ktStringDecodedFromWWWFormURLEncoding(const QString &text)
{
    return stringDecodedFromWWWFormURLEncoding(text);
}
inline QString ktStringDecodedFromRFC5849PercentEncoding(const QString &text)
{
    return stringDecodedFromRFC5849PercentEncoding(text);
}
inline KTURLEncodedParameters ktKeyValueDictionaryFromURLEncodedString(const QString &text)
{
    return keyValueDictionaryFromURLEncodedString(text);
}
inline QString ktStringEncodedForURLEncoding(const QByteArray &data)
{
    return urlEncodedString(data);
}
inline QString ktStringEncodedForWWWFormURLEncoding(const QByteArray &data)
{
    return wwwFormURLEncodedString(data);
}
inline QString ktStringWithRFC5849PercentEncoding(const QByteArray &data)
{
    return rfc5849EncodedString(data);
}
/** @} */
