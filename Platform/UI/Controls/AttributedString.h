#pragma once

#include <PlatformUI/platformui_export.h>

#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QTextFormat>
#include <QtGui/QTextLayout>

#include <optional>

namespace platform
{

/** A paragraph format over a range of a styled text: alignment, indents, line height, writing direction. */
struct PLATFORMUI_EXPORT ParagraphRun
{
    int start = 0;
    int length = 0;
    QTextBlockFormat format;

    bool operator==(const ParagraphRun &other) const = default;
};

/**
 * Text with attributes: the string and runs of character formats over ranges of it (UTF-16 positions), and
 * runs of paragraph formats. Runs may leave gaps, which take the attributes of whatever draws the text (a
 * cell's font and colour). This is the one form of styled text the controls take, so a value moves between
 * them without conversion.
 */
struct PLATFORMUI_EXPORT AttributedString
{
    /** A paragraph format's distance between default tab stops, in points (a double); Qt keeps it per document. */
    static constexpr int TabIntervalProperty = QTextFormat::UserProperty + 0x5401;

    QString string;
    QList<QTextLayout::FormatRange> runs;
    QList<ParagraphRun> paragraphRuns;

    AttributedString() = default;
    explicit AttributedString(QString text, QList<QTextLayout::FormatRange> formats = {})
        : string(std::move(text))
        , runs(std::move(formats))
    {
    }

    qsizetype length() const { return string.size(); }
    /** Adds a run of \a format over [start, start + length), clamped to the string. */
    void addRun(qsizetype start, qsizetype length, const QTextCharFormat &format);
    /** Adds a run of the paragraph \a format over [start, start + length), clamped to the string. */
    void addParagraphRun(qsizetype start, qsizetype length, const QTextBlockFormat &format);
    /** The font a run gives at \a position, if a run covering it sets one. */
    std::optional<QFont> fontAt(qsizetype position) const;

    bool operator==(const AttributedString &other) const;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::AttributedString)
