/*
 * Builds two hash maps from a JSON resource of name and text pairs: one turns a reference name
 * into its text, the other a text into the name to write for it. The first call of shared() loads
 * the resource and keeps the table for the life of the process. A failed load leaves an empty
 * table, which is not tried again.
 */
#include "KTEntityTable_p.h"

#include <KTFoundation/Logging.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace
{

const QString resourcePath = u":/KTFoundation/html-entities.json"_s;

KTEntityTable load()
{
    QFile file(resourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        // The table is built into the library, so this is a packaging fault: say so once; numeric
        // references still decode.
        qCCritical(lcKTFoundation) << "the markup helpers need the entity table" << resourcePath << "which is missing";
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        qCCritical(lcKTFoundation) << "the entity table" << resourcePath << "is damaged:" << error.errorString();
        return {};
    }
    QList<std::pair<QString, QString>> pairs;
    const QJsonArray entries = document.array();
    pairs.reserve(entries.size());
    for (const QJsonValue &entry : entries) {
        const QJsonArray pair = entry.toArray();
        // toArray gives an empty array for a value that is not one, so the size test also skips
        // entries of another type.
        if (pair.size() == 2 && pair.at(0).isString() && pair.at(1).isString())
            pairs.append({pair.at(0).toString(), pair.at(1).toString()});
    }
    return KTEntityTable::fromPairs(pairs);
}

} // namespace

const KTEntityTable &KTEntityTable::shared()
{
    // A function-local static is initialised exactly once even when first uses come from several threads.
    static const KTEntityTable table = load();
    return table;
}

KTEntityTable KTEntityTable::fromPairs(const QList<std::pair<QString, QString>> &pairs)
{
    KTEntityTable table;
    // Holds "#" names back until the loop ends, as a plain name may come later: with "#38" and
    // then "amp" for "&", the reverse map gets "amp".
    QHash<QString, QString> numericFallback;
    table.m_textByName.reserve(pairs.size());
    for (const auto &[name, text] : pairs) {
        if (name.isEmpty())
            continue;
        // insert overwrites, so the last pair of a repeated name wins here, while the reverse map
        // keeps the first plain name.
        table.m_textByName.insert(name, text);
        if (name.startsWith(u'#'))
            numericFallback.insert(text, name);
        else if (!table.m_nameByText.contains(text))
            table.m_nameByText.insert(text, name);
    }
    for (auto it = numericFallback.cbegin(); it != numericFallback.cend(); ++it) {
        if (!table.m_nameByText.contains(it.key()))
            table.m_nameByText.insert(it.key(), it.value());
    }
    return table;
}

std::optional<QString> KTEntityTable::textForName(const QString &name) const
{
    const auto it = m_textByName.constFind(name);
    if (it == m_textByName.cend())
        return std::nullopt;
    return *it;
}

std::optional<QString> KTEntityTable::entityForText(const QString &text) const
{
    const auto it = m_nameByText.constFind(text);
    if (it == m_nameByText.cend())
        return std::nullopt;
    return u'&' + *it + u';';
}
