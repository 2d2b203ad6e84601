#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

/**
 * Byte-level conversions: a diagnostic hex dump, hex text, a best-effort reading of bytes as text,
 * Base64 (RFC 4648 standard alphabet with "=" padding, no line breaks), and SHA-1 / HMAC-SHA1
 * digests. Nothing here throws; every function may run on any thread.
 */

/**
 * The hex dump of at most `limit` bytes from `offset` (a negative offset counts from the end; an
 * offset outside −size … size is clamped to it): a header "NSData <n> bytes[ (showing bytes <from>
 * through <to>)]:\n", then rows of 16 cells "XX " (three spaces past the end), "| " and the bytes
 * 0x20 to 0x7F as themselves, others as ".". Rows are separated by "\n".
 */
KTFOUNDATION_EXPORT QString ktDescriptionFromOffset(const QByteArray &data, qint64 offset, qint64 limit = 4096);
/** The hex dump from offset 0 (at most 4096 bytes). */
KTFOUNDATION_EXPORT QString ktDescriptionAsHexDump(const QByteArray &data);
/** Every byte as two upper-case hexadecimal digits, no separators. */
KTFOUNDATION_EXPORT QString ktHexString(const QByteArray &data);
/** The value of one hexadecimal digit (0-9, a-f, A-F), or -1 for any other character. */
KTFOUNDATION_EXPORT int ktHexDigitValue(QChar c);
/**
 * The bytes as text: UTF-16 when they begin with a byte-order mark (FF FE or FE FF) and decode,
 * else UTF-8 when valid, else ISO Latin 1 (which reads any bytes).
 */
KTFOUNDATION_EXPORT QString ktReadableString(const QByteArray &data);

/** The Base64 text of the bytes. */
KTFOUNDATION_EXPORT QString ktBase64EncodedString(const QByteArray &data);
/** The Base64 text of the text's UTF-8 bytes; the empty text when the text is not valid UTF-16. */
KTFOUNDATION_EXPORT QString ktBase64EncodedString(const QString &text);
/**
 * The bytes of a Base64 text. Characters outside the alphabet (line breaks, spaces, …) are skipped;
 * what remains must form whole four-character groups with "=" only as padding at the end, else the
 * result is empty.
 */
KTFOUNDATION_EXPORT QByteArray ktBase64Decoded(const QString &base64);
/** Same as ktBase64Decoded. */
KTFOUNDATION_EXPORT QByteArray ktDataWithBase64String(const QString &base64);
/** ktBase64Decoded read as UTF-8; the empty text when nothing decodes or the bytes are not valid UTF-8. */
KTFOUNDATION_EXPORT QString ktStringDecodedFromBase64String(const QString &base64);

/** The 20-byte SHA-1 digest of the bytes. */
KTFOUNDATION_EXPORT QByteArray ktSHA1Signature(const QByteArray &data);
/** The 20-byte HMAC-SHA1 of the bytes with the key. */
KTFOUNDATION_EXPORT QByteArray ktHmacSHA1Signature(const QByteArray &data, const QByteArray &key);
/** The Base64 text of ktSHA1Signature (28 characters). */
KTFOUNDATION_EXPORT QString ktBase64EncodedSHA1Signature(const QByteArray &data);
/** The Base64 SHA-1 of the whole file at a local-file URL, read in pieces; nothing when it cannot be read. */
KTFOUNDATION_EXPORT std::optional<QString> ktBase64EncodedSHA1SignatureForFile(const QUrl &fileUrl);
/** The same for a file-system path. */
KTFOUNDATION_EXPORT std::optional<QString> ktBase64EncodedSHA1SignatureForFileAtRepresentedPath(const QString &path);
