#pragma once

// Strict readers of what a form post sends, so tests check the bytes as a careful server would read them.

#include <QByteArray>
#include <QList>
#include <QMap>

#include <optional>

namespace vantrel::test
{

/**
 * The parameters of a Content-Type value read by the grammar of HTTP: a type "/" subtype, then "; name=value"
 * pairs whose value is a token or a quoted string. Nothing when the value breaks the grammar (an unquoted value
 * holding "=", for one). Names are lower-cased; quoted values are unescaped.
 */
std::optional<QMap<QByteArray, QByteArray>> strictContentTypeParameters(const QByteArray &contentType);

/** One part of a multipart/form-data body. */
struct FormDataPart
{
    QByteArray name;
    std::optional<QByteArray> filename;
    std::optional<QByteArray> contentType;
    QByteArray content;
};

/**
 * The parts of a multipart/form-data body, with the boundary taken from `contentType` by the strict reader above;
 * nothing when the header or the body's framing is not well formed.
 */
std::optional<QList<FormDataPart>> parseMultipartFormData(const QByteArray &contentType, const QByteArray &body);

} // namespace vantrel::test
