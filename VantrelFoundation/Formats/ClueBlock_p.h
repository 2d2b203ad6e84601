#pragma once

// Making the clues of a puzzle in a few allocations (not installed, not exported).

#include <VantrelFoundation/Model/PuzzleClue.h>
#include <VantrelFoundation/Model/PuzzleWord.h>

#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

namespace formats
{

/**
 * Room for a fixed number of objects made in place, destroyed together when the last shared pointer into it
 * goes. Objects are handed out as shared pointers that share the block's ownership, so each one keeps its
 * neighbours' memory alive, which for the words and clues of one puzzle costs nothing.
 */
template<typename T>
class ObjectBlock
{
public:
    explicit ObjectBlock(qsizetype capacity)
        : m_objects(static_cast<T *>(::operator new(sizeof(T) * size_t(std::max<qsizetype>(capacity, 1)), std::align_val_t(alignof(T)))))
        , m_capacity(capacity)
    {
    }
    ObjectBlock(const ObjectBlock &) = delete;
    ObjectBlock &operator=(const ObjectBlock &) = delete;
    ~ObjectBlock()
    {
        // Each object is exactly a T: a direct call, not one through the virtual table.
        for (qsizetype i = m_size; i > 0; --i)
            m_objects[i - 1].T::~T();
        ::operator delete(m_objects, std::align_val_t(alignof(T)));
    }

    bool isFull() const { return m_size >= m_capacity; }
    /** Makes the next object; the block must not be full. */
    template<typename... Arguments>
    T *emplace(Arguments &&...arguments)
    {
        Q_ASSERT(!isFull());
        T *object = new (m_objects + m_size) T(std::forward<Arguments>(arguments)...);
        ++m_size;
        return object;
    }

private:
    T *m_objects;
    qsizetype m_capacity;
    qsizetype m_size = 0;
};

/**
 * Room for a reader's ASCII clue texts in one allocation. Each text handed out is a QString of its own that
 * holds a reference to the whole block, as slices of one string would, so that making and dropping a clue's
 * text costs no allocation: that was most of what reading a file cost. A text changed later copies itself
 * out as any shared string does (or, once the last one left, grows in place over room no other text uses).
 */
class TextBlock
{
public:
    /** Room for `units` characters in all; each text also takes one for the NUL that ends it. */
    explicit TextBlock(qsizetype units)
        : m_block(units, Qt::Uninitialized)
    {
    }

    /**
     * The bytes as a text when they are ASCII and fit in what is left: what QString::fromLatin1() gives, sharing
     * the block. Nothing for other bytes or an empty text: the caller decodes those itself.
     */
    std::optional<QString> ascii(QByteArrayView bytes)
    {
        const qsizetype size = bytes.size();
        if (size == 0 || m_block.size() - m_used <= size)
            return std::nullopt;
        // Checked and copied in one pass, eight bytes at a time (a copy the compiler makes with vector moves). A
        // text found not to be ASCII leaves what it wrote in room no text owns yet.
        const char *const data = bytes.data();
        QString::DataPointer &block = m_block.data_ptr();
        char16_t *const start = block.data() + m_used;
        qsizetype i = 0;
        for (; size - i >= 8; i += 8) {
            quint64 word;
            std::memcpy(&word, data + i, sizeof(word));
            if (word & 0x8080808080808080ULL)
                return std::nullopt;
            for (qsizetype k = 0; k < 8; ++k)
                start[i + k] = uchar(data[i + k]);
        }
        for (; i < size; ++i) {
            const uchar byte = uchar(data[i]);
            if (byte >= 0x80)
                return std::nullopt;
            start[i] = byte;
        }
        // Every QString's characters end in a NUL, which utf16() and friends hand out as they are.
        start[size] = u'\0';
        m_used += size + 1;
        block.d_ptr()->ref();
        return QString(QString::DataPointer(block.d_ptr(), start, size));
    }

private:
    QString m_block;
    qsizetype m_used = 0;
};

/**
 * Makes a reader's words and clues: a clue with its word costs one allocation for its text instead of three,
 * which is most of what reading a file allocates. Clues beyond the capacity given are made one by one.
 */
class ClueMaker
{
public:
    explicit ClueMaker(qsizetype capacity)
        : m_words(std::make_shared<ObjectBlock<PuzzleWord>>(capacity))
        , m_clues(std::make_shared<ObjectBlock<PuzzleClue>>(capacity))
    {
    }

    /** A clue as PuzzleClue's constructor makes it, with a new word as PuzzleWord's constructor makes it. */
    std::shared_ptr<PuzzleClue> make(QString text, std::optional<QString> htmlText, qint64 number, GridPosition start, qint64 length,
        PuzzleFocusDirection direction, qint64 clueNumber, qint64 clueArrayIndex)
    {
        if (m_words->isFull() || m_clues->isFull()) {
            auto word = std::make_shared<const PuzzleWord>(start, length, direction, clueNumber, clueArrayIndex);
            return std::make_shared<PuzzleClue>(std::move(text), std::move(htmlText), number, std::move(word));
        }
        std::shared_ptr<const PuzzleWord> word(m_words, m_words->emplace(start, length, direction, clueNumber, clueArrayIndex));
        return std::shared_ptr<PuzzleClue>(m_clues, m_clues->emplace(std::move(text), std::move(htmlText), number, std::move(word)));
    }

private:
    std::shared_ptr<ObjectBlock<PuzzleWord>> m_words;
    std::shared_ptr<ObjectBlock<PuzzleClue>> m_clues;
};

} // namespace formats
