#pragma once

// Switching the process's time format to a non-English language, as Qt does for a user who reads one.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include <clocale>
#include <ctime>
#include <functional>

namespace vantrel::test
{

/**
 * Runs \a body with the process's time format (LC_TIME) switched to German, built into a private folder with
 * localedef from the locales package, then switches it back; answers false, without running \a body, when no
 * such format can be made here or the C library does not then name March "Mär".
 */
inline bool withGermanTimeLocale(const std::function<void()> &body)
{
    QTemporaryDir folder;
    if (!folder.isValid() || QStandardPaths::findExecutable(QStringLiteral("localedef")).isEmpty())
        return false;
    const QString name = QStringLiteral("de_DE.UTF-8");
    QProcess localedef;
    localedef.start(
        QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"), QStringLiteral("UTF-8"), folder.filePath(name)});
    if (!localedef.waitForFinished(60000) || localedef.exitStatus() != QProcess::NormalExit || !QDir(folder.filePath(name)).exists())
        return false;
    const QByteArray previousPath = qgetenv("LOCPATH");
    const QByteArray previousLocale = std::setlocale(LC_TIME, nullptr);
    qputenv("LOCPATH", QFile::encodeName(folder.path()));
    const bool switched = std::setlocale(LC_TIME, "de_DE.UTF-8") != nullptr;
    previousPath.isNull() ? qunsetenv("LOCPATH") : qputenv("LOCPATH", previousPath);
    if (!switched)
        return false;
    // The switch must show in the C library's own formatting, or a test run under it proves nothing.
    std::tm march {};
    march.tm_year = 124;
    march.tm_mon = 2;
    march.tm_mday = 7;
    char month[32] = {};
    const bool german = std::strftime(month, sizeof month, "%b", &march) > 0 && QString::fromUtf8(month) == QString::fromUtf8("M\xc3\xa4r");
    if (german)
        body();
    std::setlocale(LC_TIME, previousLocale.constData());
    return german;
}

} // namespace vantrel::test
