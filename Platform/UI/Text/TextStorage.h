#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Text/ParagraphStyle.h>

#include <QtGui/QFont>
#include <QtGui/QTextCharFormat>
#include <QtGui/QTextLayout>

#include <QtCore/QList>
#include <QtCore/QString>

#include <vector>

namespace platform
{

/**
 * Rich text for the text-flow engine: characters, a character format for every character and a paragraph
 * style for every paragraph. Font point sizes are layout units: a 12-point font is 12 units tall wherever it
 * is laid out (see TextLayoutManager).
 *
 * Paragraphs end at a carriage return, a line feed (a CR LF pair ends one paragraph) or U+2029; the ending
 * character belongs to its paragraph. Characters added without a format take the default font; every
 * character always has a font, so converting the fonts of the text reaches all of it.
 *
 * An inline picture is the object replacement character U+FFFC whose format is a QTextImageFormat carrying
 * a QImage under AttachmentImageProperty; width() and height() of the format give its size in layout units
 * (the image's own size when they are unset). A U+FFFC without an image takes no room and draws nothing.
 *
 * Every change raises revision(), which is how layout managers notice that the text changed.
 */
class PLATFORMUI_EXPORT TextStorage
{
public:
    /** The format property that holds an inline picture's QImage. */
    static constexpr int AttachmentImageProperty = QTextFormat::UserProperty + 0x7101;

    explicit TextStorage(const QFont &defaultFont = QFont());

    const QString &string() const { return m_text; }
    int length() const { return int(m_text.size()); }
    QString substring(TextRange range) const;
    const QFont &defaultFont() const { return m_defaultFont; }
    quint64 revision() const { return m_revision; }

    /**
     * Appends text. `formats` are relative to the new text and may leave gaps; characters outside them take
     * the default font, and font properties a format leaves open (family, size...) come from the default font
     * too. The new characters get `style`.
     */
    void append(const QString &text, const QList<QTextLayout::FormatRange> &formats = {}, const ParagraphStyle &style = {});
    /** Appends text in one format, completed by the default font as above. */
    void append(const QString &text, const QTextCharFormat &format, const ParagraphStyle &style = {});

    /** The format of the character at `index` (0 ≤ index < length()). */
    QTextCharFormat charFormat(int index) const;
    /** Merges `format` into the formats of the range (what the format sets wins). */
    void mergeCharFormat(TextRange range, const QTextCharFormat &format);
    /** The formats of the range as runs relative to the range's start, covering it without gaps. */
    QList<QTextLayout::FormatRange> formats(TextRange range) const;

    /** The style of the character at `index`; a paragraph follows the style of its first character. */
    ParagraphStyle paragraphStyle(int index) const;
    void setParagraphStyle(TextRange range, const ParagraphStyle &style);

    /** Every font of the text, the default font included, at `pointSize`, each keeping its face. */
    void convertFontsToSize(qreal pointSize);

    /** Indexes of the inline pictures that carry an image, in text order. */
    QList<int> attachmentIndexes() const;
    /** The picture at `index`, null when the character is no picture with an image. */
    QImage attachmentImage(int index) const;
    /** Gives the picture at `index` its size in layout units. */
    void setAttachmentSize(int index, QSizeF size);

    /** Paragraph ranges, each with its ending character (the last one may have none). */
    QList<TextRange> paragraphRanges() const;
    static bool isParagraphSeparator(QChar character);

private:
    template<typename Value>
    struct Run
    {
        int start = 0;
        int length = 0;
        Value value;
    };
    template<typename Value>
    static void splitAt(std::vector<Run<Value>> &runs, int index);
    template<typename Value>
    static const Run<Value> &runAt(const std::vector<Run<Value>> &runs, int index);

    void changed() { ++m_revision; }

    QString m_text;
    QFont m_defaultFont;
    std::vector<Run<QTextCharFormat>> m_formats;
    std::vector<Run<ParagraphStyle>> m_styles;
    quint64 m_revision = 0;
};

} // namespace platform
