#include "NYTJSONPuzzle.h"

#include "JsonTree_p.h"

#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

using namespace Qt::StringLiterals;
using nytjson::JsonTree;
using Kind = JsonTree::Kind;

namespace
{

/**
 * Where a value sits in the document ("puzzleData.clues.A[3]"), as a chain of parents; written out only when
 * something there is wrong, so that reading a good document builds no paths.
 */
struct Path
{
    const Path *parent = nullptr;
    std::string_view key;
    qsizetype index = -1;

    Path member(std::string_view name) const { return Path {this, name, -1}; }
    Path element(qsizetype position) const { return Path {this, {}, position}; }

    std::string text() const
    {
        if (!parent)
            return {};
        std::string prefix = parent->text();
        if (index >= 0)
            return prefix + "[" + std::to_string(index) + "]";
        return prefix.empty() ? std::string(key) : prefix + "." + std::string(key);
    }
};

/** What is wrong and where, in words for people: "“puzzleMeta.width” is missing". */
[[noreturn]] void fail(const Path &path, const char *problem)
{
    const std::string where = path.text();
    throw std::runtime_error((where.empty() ? std::string("the document") : "\u201C" + where + "\u201D") + " " + problem);
}

/** A key in camel case as the snake-case rule gives it: "print_date" → "printDate"; one-word keys stay. */
std::string camelCased(std::string_view key)
{
    const size_t first = key.find_first_not_of('_');
    if (first == std::string_view::npos)
        return std::string(key);
    const size_t last = key.find_last_not_of('_');
    const std::string_view core = key.substr(first, last - first + 1);
    if (core.find('_') == std::string_view::npos)
        return std::string(key);
    std::string result(key.substr(0, first));
    bool firstWord = true;
    size_t start = 0;
    while (start <= core.size()) {
        size_t end = core.find('_', start);
        if (end == std::string_view::npos)
            end = core.size();
        std::string word(core.substr(start, end - start));
        start = end + 1;
        if (word.empty())
            continue;
        for (char &c : word)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!firstWord)
            word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
        firstWord = false;
        result += word;
    }
    return result + std::string(key.substr(last + 1));
}

/** The key as the decoder matches it: camel case, converted only when the key has an underscore. */
bool keyMatches(const JsonTree &tree, const JsonTree::Node &value, std::string_view name)
{
    const std::string_view key = tree.key(value);
    if (!value.keyHasUnderscore)
        return key == name;
    return camelCased(key) == name;
}

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

/** An object's members under their camel-case keys; a later duplicate wins. */
class Object
{
public:
    Object(const JsonTree &tree, const JsonTree::Node &node, const Path &path)
        : m_tree(tree)
        , m_node(node)
        , m_path(path)
    {
        if (node.kind != Kind::object)
            fail(path, node.kind == Kind::array && !path.parent ? "is a list, not a puzzle" : "is not an object");
    }

    const JsonTree::Node *member(std::string_view name) const
    {
        const JsonTree::Node *found = nullptr;
        for (qint32 child = m_node.firstChild; child >= 0; child = m_tree.node(child).nextSibling) {
            const JsonTree::Node &value = m_tree.node(child);
            if (keyMatches(m_tree, value, name))
                found = &value;
        }
        return found;
    }
    /**
     * member() of each name in one walk over the members, for objects read many times over (clues): found[i] is
     * the member named names[i], or null.
     */
    template<size_t Count>
    std::array<const JsonTree::Node *, Count> members(const std::array<std::string_view, Count> &names) const
    {
        std::array<const JsonTree::Node *, Count> found {};
        for (qint32 child = m_node.firstChild; child >= 0; child = m_tree.node(child).nextSibling) {
            const JsonTree::Node &value = m_tree.node(child);
            const std::string_view key = m_tree.key(value);
            const std::string camelKey = value.keyHasUnderscore ? camelCased(key) : std::string();
            const std::string_view matched = value.keyHasUnderscore ? std::string_view(camelKey) : key;
            // The names differ, so a key matches one of them at most.
            for (size_t i = 0; i < Count; ++i) {
                if (matched == names[i]) {
                    found[i] = &value;
                    break;
                }
            }
        }
        return found;
    }
    /** The member unless it is missing or null. */
    const JsonTree::Node *find(std::string_view name) const { return unlessNull(member(name)); }
    static const JsonTree::Node *unlessNull(const JsonTree::Node *value) { return value && value->kind != Kind::null ? value : nullptr; }
    const JsonTree::Node &required(std::string_view name) const { return required(name, member(name)); }
    /** The member `value` found under `name`, which must not be missing. */
    const JsonTree::Node &required(std::string_view name, const JsonTree::Node *value) const
    {
        if (!value)
            fail(m_path.member(name), "is missing");
        return *value;
    }

    QString string(std::string_view name) const { return string(name, member(name)); }
    QString string(std::string_view name, const JsonTree::Node *value) const { return stringValue(m_tree, required(name, value), m_path.member(name)); }
    qint64 integer(std::string_view name) const { return integer(name, member(name)); }
    qint64 integer(std::string_view name, const JsonTree::Node *value) const { return integerValue(required(name, value), m_path.member(name)); }
    bool boolean(std::string_view name) const
    {
        const JsonTree::Node &value = required(name);
        if (value.kind != Kind::boolean)
            fail(m_path.member(name), "is not true or false");
        return value.boolean;
    }
    const JsonTree::Node &array(std::string_view name) const
    {
        const JsonTree::Node &value = required(name);
        if (value.kind != Kind::array)
            fail(m_path.member(name), "is not a list");
        return value;
    }
    Path path(std::string_view name) const { return m_path.member(name); }

    static QString stringValue(const JsonTree &tree, const JsonTree::Node &value, const Path &path)
    {
        if (value.kind != Kind::string)
            fail(path, "is not a text");
        return toQString(tree.text(value));
    }
    static qint64 integerValue(const JsonTree::Node &value, const Path &path)
    {
        switch (value.kind) {
        case Kind::integer:
            return value.integer;
        case Kind::unsignedInteger:
            if (value.unsignedInteger > quint64(std::numeric_limits<qint64>::max()))
                fail(path, "is out of range");
            return qint64(value.unsignedInteger);
        case Kind::floating:
            // A whole number written with a fraction (15.0) is still that number.
            if (std::isfinite(value.floating) && value.floating == std::floor(value.floating) && std::fabs(value.floating) < 9.0e18)
                return qint64(value.floating);
            break;
        default:
            break;
        }
        fail(path, "is not a whole number");
    }

private:
    const JsonTree &m_tree;
    const JsonTree::Node &m_node;
    const Path &m_path;
};

/** Calls `visit(element, index)` for each element of an array node. */
template<typename Visit>
void forEachElement(const JsonTree &tree, const JsonTree::Node &array, Visit &&visit)
{
    qsizetype index = 0;
    for (qint32 child = array.firstChild; child >= 0; child = tree.node(child).nextSibling)
        visit(tree.node(child), index++);
}

QStringList stringList(const JsonTree &tree, const JsonTree::Node &array, const Path &path)
{
    QStringList list;
    list.reserve(array.childCount);
    forEachElement(tree, array, [&](const JsonTree::Node &element, qsizetype index) { list.append(Object::stringValue(tree, element, path.element(index))); });
    return list;
}

/**
 * A list of one answer. Nearly every answer is one ASCII letter: their lists are made once and shared, instead
 * of allocating a list and a text for each square of every puzzle read.
 */
QStringList singleAnswer(std::string_view text)
{
    static const std::array<QStringList, 128> asciiCharacters = [] {
        std::array<QStringList, 128> lists;
        for (size_t c = 0; c < lists.size(); ++c)
            lists[c] = QStringList {QString(QChar(char16_t(c)))};
        return lists;
    }();
    if (text.size() == 1 && static_cast<unsigned char>(text.front()) < 0x80)
        return asciiCharacters[static_cast<unsigned char>(text.front())];
    return {toQString(text)};
}

/** One cell's answers: an array of strings (a rebus), a single string, or null for a black cell. */
QStringList answerStrings(const JsonTree &tree, const JsonTree::Node &value, const Path &path)
{
    static const QStringList blackCell {u"."_s};
    if (value.kind == Kind::array) {
        QStringList answers;
        for (qint32 child = value.firstChild; child >= 0; child = tree.node(child).nextSibling) {
            const JsonTree::Node &element = tree.node(child);
            if (element.kind != Kind::string)
                break;
            const QString answer = toQString(tree.text(element));
            // Some documents list a one-letter stand-in before the full rebus answer: the full one comes first.
            if (!answers.isEmpty() && answers.constFirst().size() == 1 && answer.size() >= 2)
                answers.prepend(answer);
            else
                answers.append(answer);
        }
        return answers.isEmpty() ? blackCell : answers;
    }
    if (value.kind == Kind::null)
        return blackCell;
    if (value.kind == Kind::string)
        return singleAnswer(tree.text(value));
    fail(path, "is neither nothing, a text nor a list of texts");
}

NYTJSONPuzzle::Clue decodeClue(const JsonTree &tree, const JsonTree::Node &node, const Path &path)
{
    const Object object(tree, node, path);
    const auto [clueNum, clueStart, clueEnd, value, formatted] = object.members<5>({"clueNum", "clueStart", "clueEnd", "value", "formatted"});
    NYTJSONPuzzle::Clue clue;
    clue.clueNum = object.integer("clueNum", clueNum);
    clue.clueStart = object.integer("clueStart", clueStart);
    clue.clueEnd = object.integer("clueEnd", clueEnd);
    clue.value = object.string("value", value);
    if (Object::unlessNull(formatted))
        clue.formatted = Object::stringValue(tree, *formatted, object.path("formatted"));
    return clue;
}

QList<NYTJSONPuzzle::Clue> decodeClues(const JsonTree &tree, const Object &clues, std::string_view key)
{
    const JsonTree::Node &array = clues.array(key);
    const Path path = clues.path(key);
    QList<NYTJSONPuzzle::Clue> list;
    list.reserve(array.childCount);
    forEachElement(tree, array, [&](const JsonTree::Node &element, qsizetype index) { list.append(decodeClue(tree, element, path.element(index))); });
    return list;
}

NYTJSONPuzzle decodePuzzle(const JsonTree &tree, const JsonTree::Node &node, const Path &path)
{
    const Object document(tree, node, path);
    NYTJSONPuzzle puzzle;

    const Path metaPath = document.path("puzzleMeta");
    const Object meta(tree, document.required("puzzleMeta"), metaPath);
    NYTJSONPuzzle::PuzzleMetadata &m = puzzle.puzzleMeta;
    m.formatType = meta.string("formatType");
    m.publishType = meta.string("publishType");
    m.title = meta.string("title");
    m.printDate = meta.string("printDate");
    m.printDotw = meta.integer("printDotw");
    m.editor = meta.string("editor");
    m.copyright = meta.string("copyright");
    m.height = meta.integer("height");
    m.width = meta.integer("width");
    const Path notesPath = meta.path("notes");
    forEachElement(tree, meta.array("notes"), [&](const JsonTree::Node &element, qsizetype index) {
        const Path notePath = notesPath.element(index);
        const Object note(tree, element, notePath);
        m.notes.append(NYTJSONPuzzle::Note {note.string("txt"), note.boolean("spoiler")});
    });
    m.links = stringList(tree, meta.array("links"), meta.path("links"));
    m.layoutExtra = stringList(tree, meta.array("layoutExtra"), meta.path("layoutExtra"));
    m.author = meta.string("author");
    if (const JsonTree::Node *related = meta.find("relatedContent")) {
        const Path relatedPath = meta.path("relatedContent");
        const Object content(tree, *related, relatedPath);
        m.relatedContent = NYTJSONPuzzle::RelatedContent {content.string("text"), content.string("url")};
    }

    const Path dataPath = document.path("puzzleData");
    const Object data(tree, document.required("puzzleData"), dataPath);
    NYTJSONPuzzle::PuzzleContent &d = puzzle.puzzleData;
    const JsonTree::Node &layout = data.array("layout");
    const Path layoutPath = data.path("layout");
    d.layout.reserve(layout.childCount);
    forEachElement(tree, layout, [&](const JsonTree::Node &element, qsizetype index) {
        const qint64 status = Object::integerValue(element, layoutPath.element(index));
        if (status < 0 || status > 255)
            fail(layoutPath.element(index), "is not a number from 0 to 255");
        d.layout.append(quint8(status));
    });
    const JsonTree::Node &answers = data.array("answers");
    const Path answersPath = data.path("answers");
    d.answers.reserve(answers.childCount);
    forEachElement(
        tree, answers, [&](const JsonTree::Node &element, qsizetype index) { d.answers.append(answerStrings(tree, element, answersPath.element(index))); });
    const Path cluesPath = data.path("clues");
    const Object clues(tree, data.required("clues"), cluesPath);
    d.acrossClues = decodeClues(tree, clues, "A");
    d.downClues = decodeClues(tree, clues, "D");
    if (const JsonTree::Node *overlay = data.find("overlayImage")) {
        const Path overlayPath = data.path("overlayImage");
        const Object images(tree, *overlay, overlayPath);
        QMap<QString, QString> map;
        for (qint32 child = overlay->firstChild; child >= 0; child = tree.node(child).nextSibling) {
            const JsonTree::Node &value = tree.node(child);
            const std::string_view key = tree.key(value);
            map.insert(QString::fromStdString(camelCased(key)), Object::stringValue(tree, value, overlayPath.member(key)));
        }
        d.overlayImage = std::move(map);
    }
    return puzzle;
}

/**
 * Whether the document has the search result's "status" text and "results" list, the members whose absence
 * makes the wrapper's decoding fail at once. Checked first so that a plain puzzle, the common case, is not
 * decoded through a thrown and caught error.
 */
bool looksLikeSearchResult(const JsonTree &tree)
{
    const JsonTree::Node &root = tree.root();
    if (root.kind != Kind::object)
        return false;
    const Path path;
    const Object wrapper(tree, root, path);
    const JsonTree::Node *status = wrapper.member("status");
    const JsonTree::Node *results = wrapper.member("results");
    return status && status->kind == Kind::string && results && results->kind == Kind::array;
}

} // namespace

NYTJSONPuzzle NYTJSONPuzzle::decode(const QByteArray &data)
{
    const JsonTree tree = JsonTree::parse(data);
    const Path root;
    if (!looksLikeSearchResult(tree))
        return decodePuzzle(tree, tree.root(), root);
    // A search result wraps a list of puzzles; its first one is meant. Any failure there is dropped.
    try {
        const Object wrapper(tree, tree.root(), root);
        wrapper.string("status");
        const JsonTree::Node &results = wrapper.array("results");
        const Path resultsPath = wrapper.path("results");
        QList<NYTJSONPuzzle> puzzles;
        forEachElement(
            tree, results, [&](const JsonTree::Node &element, qsizetype index) { puzzles.append(decodePuzzle(tree, element, resultsPath.element(index))); });
        if (!puzzles.isEmpty())
            return puzzles.constFirst();
    } catch (const std::runtime_error &) {
    }
    return decodePuzzle(tree, tree.root(), root);
}
