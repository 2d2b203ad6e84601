/*
 * Turns gzip or bare deflate bytes back into the original data with zlib, within a bound on the
 * output size. decodeData() asks headerLength() where the deflate stream starts, inflates from
 * there step by step and, if a gzip header was found, compares the trailer behind the stream with
 * the result. The caller gets either the complete output or an empty optional, not a partial
 * result. The static decode() takes the same path with the default bound.
 */
#include <KTFoundation/Archives/KTGzipDecoder.h>

#include <algorithm>
#include <limits>

#include <zlib.h>

namespace
{

constexpr unsigned char FlagHeaderCRC = 0x02;
constexpr unsigned char FlagExtra = 0x04;
constexpr unsigned char FlagName = 0x08;
constexpr unsigned char FlagComment = 0x10;

quint32 littleEndian32(const char *bytes)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    return quint32(b[0]) | (quint32(b[1]) << 8) | (quint32(b[2]) << 16) | (quint32(b[3]) << 24);
}

// The length of the gzip header at the start of data, or nothing when there is no well-formed one.
std::optional<qsizetype> headerLength(const QByteArray &data)
{
    // Ten bytes are the fixed part of the header. Flag values from 32 up use reserved bits, which
    // could announce fields that this parser cannot skip.
    if (data.size() < 10 || uchar(data[0]) != 0x1F || uchar(data[1]) != 0x8B || uchar(data[2]) != 8 || uchar(data[3]) >= 32)
        return std::nullopt;
    const unsigned char flags = uchar(data[3]);
    qsizetype position = 10;
    if (flags & FlagExtra) {
        if (data.size() < position + 2)
            return std::nullopt;
        // The extra field begins with its own length, low byte first: bytes 05 00 give 5, so
        // position moves from 10 to 17.
        const qsizetype length = uchar(data[position]) | (qsizetype(uchar(data[position + 1])) << 8);
        if (data.size() - position < length + 2)
            return std::nullopt;
        position += length + 2;
    }
    // The name precedes the comment in the header, so the order of this list matters. Each text
    // ends with a zero byte, which is skipped with it.
    for (const unsigned char flag : {FlagName, FlagComment}) {
        if (!(flags & flag))
            continue;
        const qsizetype zero = data.indexOf('\0', position);
        if (zero < 0)
            return std::nullopt;
        position = zero + 1;
    }
    // The header checksum is stepped over, not compared.
    if (flags & FlagHeaderCRC) {
        if (data.size() - position < 2)
            return std::nullopt;
        position += 2;
    }
    return position;
}

} // namespace

// A negative bound becomes 0, which lets only empty output through.
KTGzipDecoder::KTGzipDecoder(qsizetype maximumOutputSize)
    : m_maximumOutputSize(std::max<qsizetype>(0, maximumOutputSize))
{
}

std::optional<QByteArray> KTGzipDecoder::decode(const QByteArray &data)
{
    return KTGzipDecoder().decodeData(data);
}

QByteArray KTGzipDecoder::removeGzipHeaderFromData(const QByteArray &data) const
{
    const auto length = headerLength(data);
    return length ? data.mid(*length) : data;
}

std::optional<QByteArray> KTGzipDecoder::decodeData(const QByteArray &data) const
{
    const auto header = headerLength(data);
    const QByteArray stream = header ? data.mid(*header) : data;
    if (stream.isEmpty())
        return std::nullopt;

    z_stream z {};
    // Negative window bits select raw deflate, so zlib expects no header or trailer of its own
    // around the stream.
    if (::inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()));
    z.avail_in = uInt(std::min<qsizetype>(stream.size(), std::numeric_limits<uInt>::max()));

    QByteArray output;
    const qsizetype step = std::clamp<qsizetype>(stream.size() / 2, 4096, 16 << 20);
    int result = Z_OK;
    while (result == Z_OK) {
        // The buffer may hold one byte more than the bound, to tell a full result from an
        // oversized one. With a bound of 100, a 100-byte result ends normally, while a 101st byte
        // leads to refusal here or after the loop.
        if (output.size() >= m_maximumOutputSize + 1) {
            result = Z_MEM_ERROR; // past the bound: refuse rather than grow
            break;
        }
        const qsizetype start = output.size();
        const qsizetype room = std::min<qsizetype>(step, m_maximumOutputSize + 1 - start);
        output.resize(start + room);
        z.next_out = reinterpret_cast<Bytef *>(output.data() + start);
        z.avail_out = uInt(room);
        if (z.avail_in == 0 && qsizetype(z.total_in) < stream.size()) {
            // Feed inputs larger than one zlib call can take in slices.
            const qsizetype done = qsizetype(z.total_in);
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(stream.constData()) + done);
            z.avail_in = uInt(std::min<qsizetype>(stream.size() - done, std::numeric_limits<uInt>::max()));
        }
        // Cut input also ends the loop: when inflate can make no more progress it returns
        // Z_BUF_ERROR, which the check below rejects.
        result = ::inflate(&z, Z_SYNC_FLUSH);
        // Drops the unfilled part of the step, so that the next round appends directly behind the
        // real output.
        output.resize(start + (room - qsizetype(z.avail_out)));
    }
    const qsizetype consumed = qsizetype(z.total_in);
    const uLong produced = z.total_out;
    const bool ended = ::inflateEnd(&z) == Z_OK;
    if (result != Z_STREAM_END || !ended || output.size() > m_maximumOutputSize)
        return std::nullopt;

    if (header) {
        // The trailer holds the CRC-32 and the length (modulo 2^32) of the uncompressed data.
        if (stream.size() - consumed < 8)
            return std::nullopt;
        const char *trailer = stream.constData() + consumed;
        uLong crc = ::crc32(0L, Z_NULL, 0);
        for (qsizetype offset = 0; offset < output.size();) {
            const uInt chunk = uInt(std::min<qsizetype>(output.size() - offset, 1 << 30));
            crc = ::crc32(crc, reinterpret_cast<const Bytef *>(output.constData() + offset), chunk);
            offset += chunk;
        }
        if (littleEndian32(trailer) != quint32(crc) || littleEndian32(trailer + 4) != quint32(produced & 0xFFFFFFFFu))
            return std::nullopt;
    }
    output.squeeze();
    return output;
}
