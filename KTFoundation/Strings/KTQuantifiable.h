#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

/**
 * A uniform "how many" and "is it empty" over the kit's value types: byte count of bytes, UTF-16
 * length of a text, length of a URL's full text, element count of a list, key count of a map; an
 * absent optional has quantity 0 and is empty.
 */

inline qsizetype ktQuantity(const QByteArray &data)
{
    return data.size();
}

inline qsizetype ktQuantity(const QString &text)
{
    return text.size();
}

inline qsizetype ktQuantity(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded).size();
}

template<typename T>
qsizetype ktQuantity(const QList<T> &list)
{
    return list.size();
}

template<typename K, typename V>
qsizetype ktQuantity(const QMap<K, V> &map)
{
    return map.size();
}

template<typename K, typename V>
qsizetype ktQuantity(const QHash<K, V> &hash)
{
    return hash.size();
}

template<typename T>
qsizetype ktQuantity(const std::optional<T> &value)
{
    return value ? ktQuantity(*value) : 0;
}

template<typename T>
bool ktIsEmpty(const T &value)
{
    return ktQuantity(value) == 0;
}

template<typename T>
bool ktIsNotEmpty(const T &value)
{
    return !ktIsEmpty(value);
}
