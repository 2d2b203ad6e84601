#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

/**
 * The named fields of the 52-byte Across Lite header, each a fixed byte range. All numbers in the file
 * are little-endian.
 */
enum class AcrossLiteHeaderField {
    /** 0–1: checksum of the whole file. */
    fileChecksum,
    /** 2–12: the text "ACROSS&DOWN". */
    magic,
    /** 14–15: checksum of the board description (`cib`). */
    cibChecksum,
    /** 16–23: the four checksums masked with "ICHEATED". */
    maskedChecksums,
    /** 24–27: the version text, NUL-terminated. */
    version,
    /** 44–51: the eight bytes that describe the board. */
    cib,
    width,
    height,
    clueCount,
    puzzleTypeLow,
    /** 49: bit 0x04 marks a diagramless puzzle. */
    puzzleTypeHigh,
    /** 50–51: non-zero when the solution is scrambled. */
    scrambledTag,
};

/** Byte ranges and number access for AcrossLiteHeaderField. */
class VANTRELFOUNDATION_EXPORT AcrossLiteHeader
{
public:
    /** The size of the header; the grids start right after it. */
    static constexpr qsizetype Size = 52;
    /** "ACROSS&DOWN". */
    static constexpr char Magic[] = "ACROSS&DOWN";

    static qsizetype offset(AcrossLiteHeaderField field);
    static qsizetype length(AcrossLiteHeaderField field);

    /**
     * A one-byte field as that byte, a two-byte field as a little-endian 16-bit value; 0 when the field's
     * bytes lie beyond the data. The longer fields are not numbers and read as 0.
     */
    static quint16 read(AcrossLiteHeaderField field, QByteArrayView data);
    /** Stores the value's low bytes at the field's offsets; `data` must already be long enough. */
    static void write(quint16 value, AcrossLiteHeaderField field, QByteArray &data);

    /**
     * The version number of the text at 24–27 up to its first NUL, or 1.4 when those bytes are not valid
     * UTF-8 or the text is not exactly a decimal number.
     */
    static double version(QByteArrayView data);
    /** Version 2.0 and above stores every string in UTF-8, older versions in ISO Latin-1. */
    static bool usesUTF8Strings(QByteArrayView data) { return version(data) >= 2.0; }
};
