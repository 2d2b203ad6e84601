#pragma once

#include <PlatformUI/platformui_export.h>

#include <Platform/UI/Text/ParagraphStyle.h>

#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <memory>
#include <optional>

class QFont;
class QPainter;
class QString;

namespace platform
{

class TextStorage;
class TextLayoutManagerPrivate;

/**
 * Lays one TextStorage out into an ordered chain of text containers (rectangles of a given size, each with
 * its own origin at its top-left corner) and draws what each container holds.
 *
 * Lines fill a container from the top; a line that does not fit below the previous one moves to the next
 * container (laid out again at that container's width), so text flows from container to container. Text
 * that finds no container stays unplaced: add a container (an overflow container) to see how much more
 * there is. Lines break between words; a word wider than its line breaks between characters. Qt does not
 * hyphenate, so words are never split with a hyphen.
 *
 * One unit of a container is one point of the fonts: a 12-point font is 12 units tall, on screen and in print
 * alike (layout runs at 72 dots per inch, with design metrics, whatever the screen).
 *
 * Layout is lazy: the questions below lay out what they need. Changing a container lays out again from that
 * container's first line; changing the text lays out everything again. Main thread only.
 */
class PLATFORMUI_EXPORT TextLayoutManager
{
public:
    explicit TextLayoutManager(std::shared_ptr<TextStorage> storage);
    ~TextLayoutManager();
    TextLayoutManager(const TextLayoutManager &) = delete;
    TextLayoutManager &operator=(const TextLayoutManager &) = delete;

    const std::shared_ptr<TextStorage> &textStorage() const;

    /**
     * When true, a line never ends with a tab: a clue's number, the tab after it and the clue's first word stay
     * on one line, and a first word too long for what is left of the line breaks between characters rather
     * than leave the number alone. Default false.
     */
    void setKeepsTabsWithNeighbours(bool keep);
    bool keepsTabsWithNeighbours() const;

    int textContainerCount() const;
    /** Appends a container; returns its index. */
    int addTextContainer(QSizeF size);
    void removeTextContainer(int index);
    void removeAllTextContainers();
    QSizeF containerSize(int index) const;
    /** Negative sizes are taken as 0. */
    void setContainerSize(int index, QSizeF size);

    /** The characters the container holds (a paragraph's ending character belongs to its last line). */
    TextRange characterRange(int container);
    /** Bounds of the container's lines, in the container; empty when it holds nothing. */
    QRectF usedRect(int container);
    /** How far down the container's lines reach: the bottom of its last line, 0 when it holds nothing. */
    qreal usedHeight(int container);
    /** The container that holds the character, if any. */
    std::optional<int> containerForCharacter(int index);
    /**
     * The line holding the character, in its container's coordinates: as wide as the container, as high as
     * the line. Nothing when the character found no container.
     */
    std::optional<QRectF> lineFragmentRect(int index);
    /** The height of the line holding the character, 0 when the character found no container. */
    qreal lineHeight(int index);
    /** How many characters, from the start, found a container. */
    int placedCharacterCount();
    /** True when every character found a container (also for an empty text). */
    bool isTextFullyPlaced();

    /** Draws the container's lines and pictures with the container's top-left corner at `origin`. */
    void draw(QPainter &painter, int container, QPointF origin);

    /** The size of the whole text laid out without a width or height limit. */
    static QSizeF naturalSize(const std::shared_ptr<TextStorage> &storage);
    /** The advance of a text in one font, in layout units, trailing spaces included (measured as laid out). */
    static qreal textWidth(const QString &text, const QFont &font);

private:
    std::unique_ptr<TextLayoutManagerPrivate> d;
};

} // namespace platform
