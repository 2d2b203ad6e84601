#pragma once

// What the kit's screenshot programs share: the output folder and scale, letting the windows settle, saving a
// widget or the screen around a top-level, and a stand-in for a document window.

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtCore/QThread>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>

namespace kitshots
{

inline QString &outputFolder()
{
    static QString folder;
    return folder;
}

inline QString &scaleName()
{
    static QString scale;
    return scale;
}

/** Reads "--output <folder>" (the working folder without it) and the scale the program runs at. */
inline void readArguments(QApplication &app)
{
    using namespace Qt::StringLiterals;
    QCommandLineParser parser;
    parser.addOption({u"output"_s, u"Folder for the PNGs."_s, u"folder"_s});
    parser.process(app);
    outputFolder() = parser.value(u"output"_s);
    if (outputFolder().isEmpty())
        outputFolder() = QDir::currentPath();
    QDir().mkpath(outputFolder());
    scaleName() = QString::number(qRound(qEnvironmentVariable("QT_SCALE_FACTOR", u"1"_s).toDouble()));
}

/** Lets pending layouts, paints and the window system catch up. */
inline void settle()
{
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

inline void writeShot(const QPixmap &shot, const QString &name)
{
    using namespace Qt::StringLiterals;
    const QString path = QDir(outputFolder()).filePath(name + u"-scale"_s + scaleName() + u".png"_s);
    if (!shot.save(path))
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

/** The screen around a top-level (its frame and what lies behind, so a sheet or a translucent panel shows). */
inline void saveScreenArea(const QRect &area, const QString &name)
{
    settle();
    writeShot(QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()), name);
}

inline void save(QWidget *widget, const QString &name)
{
    settle();
    writeShot(widget->grab(), name);
}

/** A window standing in for a puzzle window, \a height points tall. */
inline QWidget *documentWindow(int height)
{
    using namespace Qt::StringLiterals;
    auto *window = new QWidget;
    window->setWindowTitle(u"Sunday Stumper"_s);
    auto *layout = new QVBoxLayout(window);
    auto *label = new QLabel(u"A puzzle window stands here."_s, window);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    window->resize(640, height);
    window->move(100, 100);
    return window;
}

} // namespace kitshots
