#pragma once

// What every screenshot program shares: the "--output <folder>" argument and saving what the screen shows.

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace vantrel::test
{

/**
 * Readies a screenshot program that shows web content, before its application object: web views share OpenGL
 * contexts, and as root the engine, which refuses its sandbox there and ends the process, runs without it, as the
 * program itself does. Flags already set are kept.
 */
inline void prepareWebEngine()
{
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

/** The folder named by "--output <folder>" (the working folder without one), created if needed. */
inline QString screenshotFolder(int argc, char **argv)
{
    QString folder = QDir::currentPath();
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--output") == 0)
            folder = QString::fromLocal8Bit(argv[i + 1]);
    QDir().mkpath(folder);
    return folder;
}

/** Saves \a area of \a screen as \a name in \a folder and says so; false when nothing could be saved. */
inline bool saveScreenArea(QScreen *screen, const QRect &area, const QString &folder, const QString &name)
{
    const QPixmap shot = screen ? screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()) : QPixmap();
    const QString path = QDir(folder).filePath(name);
    const bool ok = !shot.isNull() && shot.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

/** Saves the screen's pixels under \a window's frame, so windows on top of it (a sheet) show as a person sees them. */
inline bool saveWindowShot(QWidget *window, const QString &folder, const QString &name)
{
    return saveScreenArea(window->screen(), window->frameGeometry(), folder, name);
}

/** Saves what \a widget draws (without what lies on top of it) to \a path and says so with its size in points. */
inline bool saveWidgetGrab(QWidget *widget, const QString &path)
{
    const bool saved = widget->grab().save(path);
    std::printf("%s %s (%d x %d points)\n", saved ? "wrote" : "FAILED", qPrintable(path), widget->width(), widget->height());
    return saved;
}

} // namespace vantrel::test
