#pragma once

// The named character reference table (not exported beyond the markup helpers).

#include <QHash>
#include <QString>

#include <optional>

class KTEntityTable
{
public:
    /** The table of the library's resource, loaded once on first use (safe when first uses race). */
    static const KTEntityTable &shared();

    /** A table from [name, text] pairs in order; the first plain name of a text wins, a "#" name only as a fallback (the last one). */
    static KTEntityTable fromPairs(const QList<std::pair<QString, QString>> &pairs);

    bool isEmpty() const { return m_textByName.isEmpty(); }
    const QHash<QString, QString> &textByName() const { return m_textByName; }
    std::optional<QString> textForName(const QString &name) const;
    /** The entity ("&name;") that stands for the text, or nothing. */
    std::optional<QString> entityForText(const QString &text) const;

private:
    QHash<QString, QString> m_textByName;
    QHash<QString, QString> m_nameByText;
};
