/*
 * Holds a key in the standard user defaults while the object lives. Its end removes the key
 * outright, so an earlier value under it does not come back.
 */
#pragma once

#include <Platform/Core/Defaults/UserDefaults.h>

#include <QString>
#include <QVariant>

#include <utility>

/** Sets a user default for the life of this object. */
class ScopedDefault
{
public:
    ScopedDefault(QString key, const QVariant &value)
        : m_key(std::move(key))
    {
        platform::UserDefaults::standard().setValue(m_key, value);
    }
    ~ScopedDefault() { platform::UserDefaults::standard().removeObject(m_key); }
    ScopedDefault(const ScopedDefault &) = delete;
    ScopedDefault &operator=(const ScopedDefault &) = delete;

private:
    QString m_key;
};
