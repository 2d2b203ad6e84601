#pragma once

#include <VantrelFoundation/Formats/Registry/PuzzleContentType.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QUrl;

/**
 * The puzzle formats the application knows, with their type identifiers, file extensions and content
 * types: the one place that recognises a puzzle file.
 *
 * A value type over five cases. Every look-up is pure, safe from any thread and never fails: what it
 * does not recognise is `unknown`.
 * \code
 * const CrosswordFormat format = CrosswordFormat::fromURL(url);
 * if (format.isReadable()) ...
 * \endcode
 */
class VANTRELFOUNDATION_EXPORT CrosswordFormat
{
public:
    enum Case {
        /** The application's own puzzle document. */
        vantrel,
        acrossLite,
        nytJSON,
        uclickXML,
        unknown,
    };

    constexpr CrosswordFormat(Case value = unknown)
        : m_case(value)
    {
    }

    /** The format whose identifier list holds `uti` exactly (case-sensitive); else unknown. */
    static CrosswordFormat fromUTI(const QString &uti);
    /** The first format whose extensions hold `pathExtension` lower-cased; else unknown. */
    static CrosswordFormat fromPathExtension(const QString &pathExtension);
    /** By identifier when one is given and known, else by extension. */
    static CrosswordFormat fromUTI(const std::optional<QString> &uti, const QString &pathExtension);
    /** The format whose content type is exactly `contentType` (no conformance); else unknown. */
    static CrosswordFormat fromContentType(const PuzzleContentType &contentType);
    /**
     * By the content type the desktop's MIME database gives the file (by name and contents), else by the
     * URL's path extension.
     */
    static CrosswordFormat fromURL(const QUrl &url);

    Case value() const { return m_case; }

    /** The format's own (first) type identifier; "public.data" for unknown. */
    QString uti() const;
    QStringList utis() const;
    QStringList fileExtensions() const;
    /** The content type; for Across Lite the application's own exported type. */
    const PuzzleContentType &utType() const;
    bool isReadable() const { return m_case != unknown; }
    bool isWritable() const { return m_case == vantrel || m_case == acrossLite; }

    /** The Across Lite publisher's identifier, the preferred identifier of .puz files. */
    static QString defaultUTI();
    static bool isVantrelUTI(const QString &uti);
    /** True for both Across Lite identifiers. */
    static bool isAcrossLiteUTI(const QString &uti);
    static bool isNYTJSONUTI(const QString &uti);
    static bool isUclickUTI(const QString &uti);

    /** The five formats in declaration order. */
    static QList<CrosswordFormat> allCases();
    /**
     * The content types open panels offer: for each readable format, the known types of its identifiers,
     * then the types of its extensions, each type once, in that order. Rebuilt on every call.
     */
    static QList<PuzzleContentType> readableUTTypes();

    constexpr bool operator==(const CrosswordFormat &) const = default;
    constexpr bool operator==(Case other) const { return m_case == other; }

private:
    Case m_case;
};

template<>
struct std::hash<CrosswordFormat>
{
    std::size_t operator()(const CrosswordFormat &format) const noexcept { return std::hash<int>()(int(format.value())); }
};
