#pragma once

// Shared by the image-well tests: a private temporary location, and small PNG and GIF data.

#include <ImageTestSupport.h>

#include <QByteArray>
#include <QSize>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace vantrel::test
{

/** Points TMPDIR at a fresh folder for its lifetime, so the user's temporary folder is private to the test. */
class ScopedTemporaryLocation
{
public:
    ScopedTemporaryLocation()
    {
        if (const char *previous = std::getenv("TMPDIR"))
            m_previous = previous;
        ::setenv("TMPDIR", m_folder.path().toLocal8Bit().constData(), 1);
    }
    ~ScopedTemporaryLocation()
    {
        if (m_previous)
            ::setenv("TMPDIR", m_previous->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    ScopedTemporaryLocation(const ScopedTemporaryLocation &) = delete;
    ScopedTemporaryLocation &operator=(const ScopedTemporaryLocation &) = delete;

    QString path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
    std::optional<std::string> m_previous;
};

inline QByteArray pngData(QSize size)
{
    return encoded(asymmetricImage(size.width(), size.height()), "png");
}

/** A 6 × 6 GIF of \a frames frames, 0.1 s each, looping for ever. */
inline QByteArray gifData(int frames)
{
    return solidGIF(QSize(6, 6), QList<int>(frames, 10), 0);
}

} // namespace vantrel::test
