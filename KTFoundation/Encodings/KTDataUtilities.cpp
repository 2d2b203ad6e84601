/*
 * Converts bytes to and from text forms and computes digests, reporting failure through an empty
 * or absent result. The readers of text share decodeStrictly, which turns any malformed sequence
 * into nothing so that callers can try another encoding or give up. The Base64 decoder filters its
 * input, checks the shape of what is left and only then hands it to Qt. The SHA-1 text functions
 * chain the digest and the Base64 encoder, and the file variant feeds the hash from an open file
 * instead of loading it whole.
 */
#include "KTDataUtilities.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QStringDecoder>
#include <QStringEncoder>

using namespace Qt::StringLiterals;

namespace
{

constexpr char hexDigits[] = "0123456789ABCDEF";

void appendHexByte(QString &out, quint8 byte)
{
    out += QChar(char16_t(hexDigits[byte >> 4]));
    out += QChar(char16_t(hexDigits[byte & 0xF]));
}

std::optional<QString> decodeStrictly(const QByteArray &bytes, QStringConverter::Encoding encoding)
{
    // Stateless makes a sequence cut off at the end count as an error; otherwise the decoder would
    // keep it, waiting for more input.
    QStringDecoder decoder(encoding, QStringConverter::Flag::Stateless);
    // Assigning to a QString is what runs the conversion, so hasError() has to be asked after this
    // line.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

} // namespace

QString ktDescriptionFromOffset(const QByteArray &data, qint64 offset, qint64 limit)
{
    const qint64 n = data.size();
    // With 100 bytes, offset -20 becomes 80, and -200 becomes -100, which the clamp raises to 0.
    qint64 o = offset < 0 ? offset + n : offset;
    o = std::clamp<qint64>(o, 0, n);
    const qint64 m = std::max<qint64>(limit, 0);
    // e is one past the last byte shown. Comparing m with n - o avoids computing o + m, which
    // could overflow for a huge limit.
    const qint64 e = m < n - o ? o + m : n;

    QString range;
    if (o > 0 || e < n)
        range = u" (showing bytes %1 through %2)"_s.arg(o).arg(e);
    QString out = u"NSData %1 bytes%2:\n"_s.arg(n).arg(range);
    // A full row takes 16 * 3 + 2 + 16 = 66 characters and a line break, so 70 for each row, plus
    // one more for a partial row, avoids regrowing.
    out.reserve(out.size() + (e - o) / 16 * 70 + 70);

    // Rows start at o itself, not at a multiple of 16.
    for (qint64 row = o; row < e; row += 16) {
        if (row > o)
            out += u'\n';
        for (qint64 p = row; p < row + 16; ++p) {
            if (p < e) {
                appendHexByte(out, quint8(data.at(p)));
                out += u' ';
            } else {
                // Blank cells keep the "| " column aligned when the last row is short.
                out += u"   "_s;
            }
        }
        out += u"| "_s;
        for (qint64 p = row; p < row + 16 && p < e; ++p) {
            const quint8 byte = quint8(data.at(p));
            out += (byte >= 0x20 && byte <= 0x7F) ? QChar(char16_t(byte)) : QChar(u'.');
        }
    }
    return out;
}

QString ktDescriptionAsHexDump(const QByteArray &data)
{
    return ktDescriptionFromOffset(data, 0);
}

QString ktHexString(const QByteArray &data)
{
    QString out;
    out.reserve(data.size() * 2);
    for (const char byte : data)
        appendHexByte(out, quint8(byte));
    return out;
}

QString ktReadableString(const QByteArray &data)
{
    // A mark with nothing after it is not taken as UTF-16: the two bytes FF FE fail as UTF-8 too
    // and come out as the Latin 1 text "ÿþ".
    if (data.size() > 2) {
        const quint8 b0 = quint8(data.at(0));
        const quint8 b1 = quint8(data.at(1));
        std::optional<QStringConverter::Encoding> utf16;
        if (b0 == 0xFF && b1 == 0xFE)
            utf16 = QStringConverter::Utf16LE;
        else if (b0 == 0xFE && b1 == 0xFF)
            utf16 = QStringConverter::Utf16BE;
        // An odd byte count cannot be UTF-16: fall through to the 8-bit readings.
        if (utf16 && data.size() % 2 == 0) {
            if (std::optional<QString> text = decodeStrictly(data.mid(2), *utf16))
                return *text;
        }
    }
    // Must come before Latin 1, which accepts everything: C3 A9 reads as "é" here, while a lone E9
    // is invalid UTF-8 and becomes "é" only below.
    if (std::optional<QString> text = decodeStrictly(data, QStringConverter::Utf8))
        return *text;
    return QString::fromLatin1(data);
}

QString ktBase64EncodedString(const QByteArray &data)
{
    return QString::fromLatin1(data.toBase64());
}

QString ktBase64EncodedString(const QString &text)
{
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return QString();
    return ktBase64EncodedString(bytes);
}

QByteArray ktBase64Decoded(const QString &base64)
{
    QByteArray filtered;
    filtered.reserve(base64.size());
    for (const QChar c : base64) {
        const char16_t u = c.unicode();
        // The range test comes before the narrowing to char; without it U+0141 would shrink to
        // 0x41 and pass as "A".
        if (u < 0x80 && (isBase64Character(char(u)) || u == u'='))
            filtered += char(u);
    }
    if (filtered.size() % 4 != 0)
        return {};
    // "=" only as padding: the last one or two characters.
    qsizetype pads = 0;
    while (pads < filtered.size() && filtered.at(filtered.size() - 1 - pads) == '=')
        ++pads;
    // The first "=" must be where the trailing run begins. "QQ==" has two pads and its first "="
    // at 4 - 2 = 2, so it passes; "Q=Q=" has one pad but its first "=" at 1, not 3, and is
    // refused.
    if (pads > 2 || filtered.indexOf('=') != (pads > 0 ? filtered.size() - pads : -1))
        return {};
    auto result = QByteArray::fromBase64Encoding(filtered, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return {};
    return *result;
}

QByteArray ktDataWithBase64String(const QString &base64)
{
    return ktBase64Decoded(base64);
}

QString ktStringDecodedFromBase64String(const QString &base64)
{
    // A failed Base64 decoding arrives as no bytes, which is valid UTF-8 for the empty text, so
    // both kinds of failure end the same way.
    return decodeStrictly(ktBase64Decoded(base64), QStringConverter::Utf8).value_or(QString());
}

QByteArray ktSHA1Signature(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1);
}

QByteArray ktHmacSHA1Signature(const QByteArray &data, const QByteArray &key)
{
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha1);
}

QString ktBase64EncodedSHA1Signature(const QByteArray &data)
{
    return ktBase64EncodedString(ktSHA1Signature(data));
}

std::optional<QString> ktBase64EncodedSHA1SignatureForFile(const QUrl &fileUrl)
{
    if (!fileUrl.isLocalFile())
        return std::nullopt;
    return ktBase64EncodedSHA1SignatureForFileAtRepresentedPath(fileUrl.toLocalFile());
}

std::optional<QString> ktBase64EncodedSHA1SignatureForFileAtRepresentedPath(const QString &path)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The error check keeps a read that breaks off midway from yielding a digest of only part of
    // the file.
    if (!hash.addData(&file) || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return ktBase64EncodedString(hash.result());
}

// Zero is a real digit value, so callers must test for -1 and not for zero.
int ktHexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}
