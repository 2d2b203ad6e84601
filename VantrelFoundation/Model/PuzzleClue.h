#pragma once

#include <VantrelFoundation/Model/CrosswordCodingContext.h>
#include <VantrelFoundation/vantrelfoundation_export.h>

#include <KTFoundation/Scripting/KTContainableObject.h>

#include <nlohmann/json.hpp>

#include <QFont>
#include <QList>
#include <QString>
#include <QTextLayout>

#include <exception>
#include <memory>
#include <optional>

class PuzzleWord;

/** The error of clue coding: a clue was coded without a coding context. */
class VANTRELFOUNDATION_EXPORT PuzzleClueError : public std::exception
{
public:
    enum class Code {
        missingContextError = 0,
    };

    explicit PuzzleClueError(Code code = Code::missingContextError) noexcept
        : m_code(code)
    {
    }
    Code code() const noexcept { return m_code; }
    const char *what() const noexcept override { return "VantrelFoundation.PuzzleClueError.missingContextError"; }

private:
    Code m_code;
};

/**
 * One clue of a puzzle: its plain text, an optional HTML form, its zero-based number and the word of the
 * grid it belongs to (shared with copies of the clue). Immutable once made; held by std::shared_ptr, with
 * the puzzle as scripting container under "allClues" when a reader sets one.
 *
 * Besides the data, a clue renders itself: displayHTML() for the current-clue label, displayText() for
 * clue tables and printing. Clue HTML comes from downloaded files, so both render it through
 * sanitizedClueMarkup() and escape plain text: nothing in a clue can add script or break out of the
 * markup around it.
 */
class VANTRELFOUNDATION_EXPORT PuzzleClue : public KTContainableObject
{
public:
    /** Rich text: the characters and their formats (ranges in UTF-16 units). */
    struct DisplayText
    {
        QString text;
        QList<QTextLayout::FormatRange> formats;
    };

    /** `clueText` is stored trimmed of white space and newlines; `number` is zero-based. */
    PuzzleClue(QString clueText, std::optional<QString> htmlText, qint64 number, std::shared_ptr<const PuzzleWord> gridWord);
    ~PuzzleClue() override;

    const QString &text() const { return m_text; }
    /** Present only when the source gave an HTML form that differs from the plain text. */
    const std::optional<QString> &htmlText() const { return m_htmlText; }
    /** Zero-based: the clue shown as 12 stores 11. */
    qint64 number() const { return m_number; }
    const std::shared_ptr<const PuzzleWord> &gridWord() const { return m_gridWord; }

    /** number() + 1. */
    qint64 displayNumber() const { return m_number + 1; }
    /** "12 down, Clue text": the number shown, the localized direction word and the text. */
    QString accessibilityDescription() const;
    /** The scripting four-character code: "Down" (0x446F776E) or "aXss" (0x61587373). */
    quint32 directionForAppleScript() const;
    /** The clue's text after a short type description, for logs. */
    QString debugDescription() const;
    /** A new clue from the same values, sharing the same word; no container. */
    std::shared_ptr<PuzzleClue> copy() const;

    /**
     * The clue as an HTML fragment: a flex div (for the main clue area) or span holding the number, the
     * separator markup and the clue body. `numberClueSeparator` and `additionalCSSProperties` are the
     * caller's own markup and CSS and go in as given. Printing and highlighting do not change it.
     */
    QString displayHTML(const QFont &font, bool includeDirectionalSymbol, const QString &numberClueSeparator, const QString &additionalCSSProperties,
        bool forPrinting, bool isHighlighted, bool forMainClueArea) const;

    /**
     * The clue as rich text: "1." and the separator before the text; an HTML clue goes through
     * displayHTML() and a QTextDocument (no resource is fetched), a plain one takes `font`. The whole text
     * is coloured with the palette's text colour.
     */
    DisplayText displayText(const QFont &font, bool includeDirectionalSymbol, const QString &numberClueSeparator, const QString &additionalCSSProperties,
        bool forPrinting, bool isHighlighted, bool forMainClueArea) const;

    /**
     * {"num": number + 1, "text", "html" (null when absent), "start", "end"}: the word's first and last squares
     * as cell offsets in a grid of the context's width.
     * \throws PuzzleClueError without a context.
     */
    nlohmann::ordered_json toJSON(const CrosswordCodingContext *context) const;
    /**
     * Decodes the form toJSON() writes, building the word from the context's width and direction; the clue
     * takes the context's nextClueIndex, which then advances. Text is kept as read.
     * \throws KTDecodingError for missing or wrongly typed members and unusable numbers (a grid width of 0 or
     * less, arithmetic leaving the 64-bit range); PuzzleClueError without a context.
     */
    static std::shared_ptr<PuzzleClue> fromJSON(const nlohmann::ordered_json &json, CrosswordCodingContext *context);

    /** Gives every image in `html` an alternative text that includes the plain clue. */
    QString addingPlainTextToImageDescriptions(const QString &html) const;

private:
    struct DecodedTag
    {
    };
    PuzzleClue(DecodedTag, QString text, std::optional<QString> htmlText, qint64 number, std::shared_ptr<const PuzzleWord> gridWord);

    QString directionalSymbol(bool include) const;

    /** Who reads the style: web content, or Qt's rich text, which knows neither "-apple-system" nor PostScript names. */
    enum class StyleTarget { webContent, qtRichText };
    QString clueHTML(const QFont &font, bool includeDirectionalSymbol, const QString &numberClueSeparator, const QString &additionalCSSProperties,
        bool forMainClueArea, StyleTarget target) const;

    QString m_text;
    std::optional<QString> m_htmlText;
    qint64 m_number = 0;
    std::shared_ptr<const PuzzleWord> m_gridWord;
};
