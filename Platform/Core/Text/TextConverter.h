#pragma once

#include <PlatformCore/platformcore_export.h>

#include <QByteArray>
#include <QString>

#include <optional>

namespace platform
{

/**
 * A character encoding: one of the common ones, or any charset ICU knows, found by its IANA or MIME
 * name ("utf-8", "iso-8859-1", "windows-1252", "x-mac-roman"...).
 */
class PLATFORMCORE_EXPORT TextEncoding
{
public:
    enum Known {
        UTF8,
        /** UTF-16 in the byte order its byte-order mark gives, big-endian without one; encoding writes a big-endian mark. */
        UTF16,
        UTF16BE,
        UTF16LE,
        ASCII,
        ISOLatin1,
        WindowsCP1252,
        MacOSRoman,
    };

    TextEncoding(Known known);
    /** The encoding a charset name names; nullopt for an empty or unknown name. */
    [[nodiscard]] static std::optional<TextEncoding> fromIANAName(const QString &name);

    /** One of the common encodings, if this is one. */
    std::optional<Known> known() const;
    /** ICU's name for the converter (not meant for display or storage). */
    QByteArray converterName() const { return m_converterName; }

    bool operator==(const TextEncoding &) const = default;

private:
    explicit TextEncoding(QByteArray converterName);
    QByteArray m_converterName;
};

/** Converts between bytes and text through ICU converters. All functions are thread-safe. */
class PLATFORMCORE_EXPORT TextConverter
{
public:
    enum class Strictness {
        /** Any byte sequence that is invalid or has no character, or any character with no bytes, fails the whole call. */
        Strict,
        /** Invalid bytes become U+FFFD when decoding; characters the encoding lacks become '?' when encoding. */
        Lossy,
    };

    [[nodiscard]] static std::optional<QString> decode(const QByteArray &bytes, TextEncoding encoding, Strictness strictness = Strictness::Strict);
    [[nodiscard]] static std::optional<QByteArray> encode(const QString &text, TextEncoding encoding, Strictness strictness = Strictness::Strict);
    static bool isValidUTF8(const QByteArray &bytes);
    /** True when every character of text has bytes in the encoding (an unpaired surrogate has none). */
    static bool canEncode(const QString &text, TextEncoding encoding);
};

} // namespace platform
