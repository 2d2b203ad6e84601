#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QByteArray>

#include <optional>

/**
 * Decodes gzip data (the first member of a gzip file, RFC 1952) or a bare deflate stream.
 *
 * With a gzip header the trailer is checked: the CRC-32 and length of the output must match, so damaged or
 * cut data yields nothing rather than wrong bytes. Output beyond maximumOutputSize() is refused (nothing is
 * returned), so a small input cannot make the decoder allocate without limit. Nothing is thrown or logged;
 * a decoder holds no state besides its bound and may be used from any thread.
 */
class KTFOUNDATION_EXPORT KTGzipDecoder
{
public:
    /** The default bound of decoded output: 256 MiB. */
    static constexpr qsizetype DefaultMaximumOutputSize = qsizetype(256) << 20;

    explicit KTGzipDecoder(qsizetype maximumOutputSize = DefaultMaximumOutputSize);

    qsizetype maximumOutputSize() const { return m_maximumOutputSize; }

    /** Decodes with a default decoder. */
    [[nodiscard]] static std::optional<QByteArray> decode(const QByteArray &data);

    /**
     * \a data without its gzip header: the deflate stream followed by the 8-byte trailer. \a data unchanged
     * when it does not start with a well-formed gzip header of the deflate method.
     */
    QByteArray removeGzipHeaderFromData(const QByteArray &data) const;
    /** The decompressed bytes; nothing when the data is damaged, cut short or decodes past the bound. */
    [[nodiscard]] std::optional<QByteArray> decodeData(const QByteArray &data) const;

private:
    qsizetype m_maximumOutputSize;
};
