#include "NYTJSONPuzzle.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>

using namespace Qt::StringLiterals;
using Json = nlohmann::json;

namespace
{

[[noreturn]] void fail(const std::string &path, const char *problem)
{
    throw std::runtime_error(path + ": " + problem);
}

/** A key in camel case as the snake-case rule gives it: "print_date" → "printDate"; one-word keys stay. */
std::string camelCased(const std::string &key)
{
    const size_t first = key.find_first_not_of('_');
    if (first == std::string::npos)
        return key;
    const size_t last = key.find_last_not_of('_');
    const std::string core = key.substr(first, last - first + 1);
    if (core.find('_') == std::string::npos)
        return key;
    std::string result = key.substr(0, first);
    bool firstWord = true;
    size_t start = 0;
    while (start <= core.size()) {
        size_t end = core.find('_', start);
        if (end == std::string::npos)
            end = core.size();
        std::string word = core.substr(start, end - start);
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
    return result + key.substr(last + 1);
}

/** An object's members under their camel-case keys (a later duplicate wins). */
class Object
{
public:
    Object(const Json &json, std::string path)
        : m_path(std::move(path))
    {
        if (!json.is_object())
            fail(m_path, "expected an object");
        for (auto it = json.begin(); it != json.end(); ++it)
            m_members[camelCased(it.key())] = &it.value();
    }

    const Json *find(const std::string &key) const
    {
        const auto it = m_members.find(key);
        return it == m_members.end() || it->second->is_null() ? nullptr : it->second;
    }
    const Json &required(const std::string &key) const
    {
        const auto it = m_members.find(key);
        if (it == m_members.end())
            fail(path(key), "missing");
        return *it->second;
    }
    std::string path(const std::string &key) const { return m_path + "." + key; }

    QString string(const std::string &key) const { return stringValue(required(key), path(key)); }
    qint64 integer(const std::string &key) const { return integerValue(required(key), path(key)); }
    bool boolean(const std::string &key) const
    {
        const Json &value = required(key);
        if (!value.is_boolean())
            fail(path(key), "expected a Boolean");
        return value.get<bool>();
    }
    const Json &array(const std::string &key) const
    {
        const Json &value = required(key);
        if (!value.is_array())
            fail(path(key), "expected an array");
        return value;
    }

    static QString stringValue(const Json &value, const std::string &path)
    {
        if (!value.is_string())
            fail(path, "expected a string");
        return QString::fromStdString(value.get_ref<const std::string &>());
    }
    static qint64 integerValue(const Json &value, const std::string &path)
    {
        if (value.is_number_integer()) {
            if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
                fail(path, "integer out of range");
            return value.get<qint64>();
        }
        if (value.is_number_float()) {
            // A whole number written with a fraction (15.0) is still that number.
            const double number = value.get<double>();
            if (std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 9.0e18)
                return qint64(number);
        }
        fail(path, "expected an integer");
    }

private:
    std::string m_path;
    std::map<std::string, const Json *> m_members;
};

QStringList stringList(const Json &array, const std::string &path)
{
    QStringList list;
    for (size_t i = 0; i < array.size(); ++i)
        list.append(Object::stringValue(array[i], path + "[" + std::to_string(i) + "]"));
    return list;
}

/** One cell's answers: an array of strings (a rebus), a single string, or null for a black cell. */
QStringList answerStrings(const Json &value, const std::string &path)
{
    if (value.is_array()) {
        QStringList answers;
        for (const Json &element : value) {
            if (!element.is_string())
                break;
            const QString answer = QString::fromStdString(element.get_ref<const std::string &>());
            // Some documents list a one-letter stand-in before the full rebus answer: the full one comes first.
            if (!answers.isEmpty() && answers.constFirst().size() == 1 && answer.size() >= 2)
                answers.prepend(answer);
            else
                answers.append(answer);
        }
        return answers.isEmpty() ? QStringList {u"."_s} : answers;
    }
    if (value.is_null())
        return {u"."_s};
    if (value.is_string())
        return {QString::fromStdString(value.get_ref<const std::string &>())};
    fail(path, "expected null, a string or an array of strings");
}

NYTJSONPuzzle::Clue decodeClue(const Json &json, const std::string &path)
{
    const Object object(json, path);
    NYTJSONPuzzle::Clue clue;
    clue.clueNum = object.integer("clueNum");
    clue.clueStart = object.integer("clueStart");
    clue.clueEnd = object.integer("clueEnd");
    clue.value = object.string("value");
    if (const Json *formatted = object.find("formatted"))
        clue.formatted = Object::stringValue(*formatted, object.path("formatted"));
    return clue;
}

QList<NYTJSONPuzzle::Clue> decodeClues(const Object &clues, const std::string &key)
{
    const Json &array = clues.array(key);
    QList<NYTJSONPuzzle::Clue> list;
    list.reserve(qsizetype(array.size()));
    for (size_t i = 0; i < array.size(); ++i)
        list.append(decodeClue(array[i], clues.path(key) + "[" + std::to_string(i) + "]"));
    return list;
}

NYTJSONPuzzle decodePuzzle(const Json &json, const std::string &path)
{
    const Object document(json, path);
    NYTJSONPuzzle puzzle;

    const Object meta(document.required("puzzleMeta"), document.path("puzzleMeta"));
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
    const Json &notes = meta.array("notes");
    for (size_t i = 0; i < notes.size(); ++i) {
        const Object note(notes[i], meta.path("notes") + "[" + std::to_string(i) + "]");
        m.notes.append(NYTJSONPuzzle::Note {note.string("txt"), note.boolean("spoiler")});
    }
    m.links = stringList(meta.array("links"), meta.path("links"));
    m.layoutExtra = stringList(meta.array("layoutExtra"), meta.path("layoutExtra"));
    m.author = meta.string("author");
    if (const Json *related = meta.find("relatedContent")) {
        const Object content(*related, meta.path("relatedContent"));
        m.relatedContent = NYTJSONPuzzle::RelatedContent {content.string("text"), content.string("url")};
    }

    const Object data(document.required("puzzleData"), document.path("puzzleData"));
    NYTJSONPuzzle::PuzzleContent &d = puzzle.puzzleData;
    const Json &layout = data.array("layout");
    d.layout.reserve(qsizetype(layout.size()));
    for (size_t i = 0; i < layout.size(); ++i) {
        const std::string itemPath = data.path("layout") + "[" + std::to_string(i) + "]";
        const qint64 status = Object::integerValue(layout[i], itemPath);
        if (status < 0 || status > 255)
            fail(itemPath, "expected a number from 0 to 255");
        d.layout.append(quint8(status));
    }
    const Json &answers = data.array("answers");
    d.answers.reserve(qsizetype(answers.size()));
    for (size_t i = 0; i < answers.size(); ++i)
        d.answers.append(answerStrings(answers[i], data.path("answers") + "[" + std::to_string(i) + "]"));
    const Object clues(data.required("clues"), data.path("clues"));
    d.acrossClues = decodeClues(clues, "A");
    d.downClues = decodeClues(clues, "D");
    if (const Json *overlay = data.find("overlayImage")) {
        const Object images(*overlay, data.path("overlayImage"));
        QMap<QString, QString> map;
        for (auto it = overlay->begin(); it != overlay->end(); ++it)
            map.insert(QString::fromStdString(camelCased(it.key())), Object::stringValue(it.value(), images.path(it.key())));
        d.overlayImage = std::move(map);
    }
    return puzzle;
}

} // namespace

NYTJSONPuzzle NYTJSONPuzzle::decode(const QByteArray &data)
{
    const Json json = Json::parse(data.cbegin(), data.cend(), nullptr, false);
    if (json.is_discarded())
        throw std::runtime_error("the data is not JSON");
    // A search result wraps a list of puzzles; its first one is meant. Any failure there is dropped.
    try {
        const Object wrapper(json, "$");
        wrapper.string("status");
        const Json &results = wrapper.array("results");
        QList<NYTJSONPuzzle> puzzles;
        for (size_t i = 0; i < results.size(); ++i)
            puzzles.append(decodePuzzle(results[i], "$.results[" + std::to_string(i) + "]"));
        if (!puzzles.isEmpty())
            return puzzles.constFirst();
    } catch (const std::runtime_error &) {
    }
    return decodePuzzle(json, "$");
}
