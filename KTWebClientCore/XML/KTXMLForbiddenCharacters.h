#pragma once

#include <KTWebClientCore/ktwebclientcore_export.h>

#include <KTFoundation/Strings/KTCharacterSet.h>

#include <QString>

/**
 * The characters XML does not allow in a document: every character of the Unicode categories Cc and
 * Cf, except tab, line feed, carriage return and U+0085 (so vertical tab and form feed are in), plus
 * U+FFFC and U+FFFD. Built once; safe from any thread.
 */
KTWEBCLIENTCORE_EXPORT KTCharacterSet xmlForbiddenCharactersSet();

/**
 * The text without the forbidden characters. A forbidden character that shares its composed
 * character sequence with a neighbour (a zero-width joiner inside an emoji sequence) stays, and so
 * does every forbidden character outside the Basic Multilingual Plane. Runs in linear time.
 */
KTWEBCLIENTCORE_EXPORT QString stringByStrippingXMLForbiddenCharacters(const QString &text);
/** As stringByStrippingXMLForbiddenCharacters(), with a space in place of each removed character. */
KTWEBCLIENTCORE_EXPORT QString stringByReplacingXMLForbiddenCharactersWithSpaces(const QString &text);

/** Names for callers in other libraries. */
inline QString ktStringByStrippingXMLForbiddenCharacters(const QString &text)
{
    return stringByStrippingXMLForbiddenCharacters(text);
}
inline QString ktStringByReplacingXMLForbiddenCharactersWithSpaces(const QString &text)
{
    return stringByReplacingXMLForbiddenCharactersWithSpaces(text);
}
