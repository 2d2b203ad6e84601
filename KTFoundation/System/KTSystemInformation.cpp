/*
 * Reports the distribution's version, the kernel release and four cached release flags. A flag is
 * worked out on first use: the getter finds it undetermined, has all four computed through the
 * installed release test, and then reads its own. The flags are atomics and the test is guarded by
 * a mutex, so getters may run on several threads.
 */
#include <KTFoundation/System/KTSystemInformation.h>

#include <QFile>
#include <QStringList>

#include <atomic>
#include <mutex>

#include <sys/utsname.h>

using namespace Qt::StringLiterals;

namespace
{

// −1: not yet determined, 0: false, 1: true. Every writer stores the same answers.
std::atomic<qint64> s_sonoma {-1};
std::atomic<qint64> s_ventura {-1};
std::atomic<qint64> s_bigSur {-1};
std::atomic<qint64> s_catalina {-1};

std::mutex s_testMutex;
KTSystemInformation::ReleaseTest &releaseTest()
{
    static KTSystemInformation::ReleaseTest test;
    return test;
}

// The test is copied under the lock and called after it is released, so a slow test does not hold
// up other threads, and one that calls back into this class cannot deadlock. Without a test the
// answer is true.
bool isAtLeast(int major, int minor, int patch)
{
    KTSystemInformation::ReleaseTest test;
    {
        std::lock_guard lock(s_testMutex);
        test = releaseTest();
    }
    return test ? test(major, minor, patch) : true;
}

bool flag(std::atomic<qint64> &value)
{
    if (value.load() < 0)
        KTSystemInformation::cacheSystemVersions();
    return value.load() > 0;
}

QString unquoted(QString value)
{
    value = value.trimmed();
    // Only a matching pair of quotes is removed, and the size check keeps a lone quote character
    // from counting as both ends. Of the backslash escapes, only the escaped double quote is
    // undone.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    value.replace(u"\\\""_s, u"\""_s);
    return value;
}

} // namespace

std::optional<QString> KTSystemInformation::userFriendlySystemVersion(const QString &osReleasePath)
{
    const QStringList candidates = osReleasePath.isEmpty() ? QStringList {u"/etc/os-release"_s, u"/usr/lib/os-release"_s} : QStringList {osReleasePath};
    // The first file that opens decides the result. The second is tried only when the first cannot
    // be opened, not when it lacks the wanted keys.
    for (const QString &path : candidates) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        QMap<QString, QString> values;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
            const qsizetype equals = line.indexOf(u'=');
            // Skips comments, lines without "=" and lines with an empty key. When a key occurs
            // twice, the later value replaces the earlier one.
            if (line.startsWith(u'#') || equals <= 0)
                continue;
            values.insert(line.left(equals), unquoted(line.mid(equals + 1)));
        }
        // An empty value counts as missing, so VERSION="" falls through to VERSION_ID.
        for (const QString &key : {u"VERSION"_s, u"VERSION_ID"_s, u"PRETTY_NAME"_s}) {
            if (!values.value(key).isEmpty())
                return values.value(key);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QString KTSystemInformation::platformIdentifier()
{
    return u"Linux"_s;
}

QString KTSystemInformation::kernelRelease()
{
    struct utsname name;
    return ::uname(&name) == 0 ? QString::fromLocal8Bit(name.release) : QString();
}

bool KTSystemInformation::isSonomaOrGreater()
{
    return flag(s_sonoma);
}

bool KTSystemInformation::isVenturaOrGreater()
{
    return flag(s_ventura);
}

bool KTSystemInformation::isBigSurOrGreater()
{
    return flag(s_bigSur);
}

bool KTSystemInformation::isCatalinaOrGreater()
{
    return flag(s_catalina);
}

void KTSystemInformation::cacheSystemVersions()
{
    // Computed into locals first so that a concurrent reader never sees a half-filled set.
    qint64 sonoma = 1, ventura = 1, bigSur = 1, catalina = 1;
    // The locals start at 1 so that older releases need no test once a newer one is confirmed.
    // With a test that answers for release 12, the first two calls give 0, the third gives 1, and
    // catalina keeps its 1 without being asked.
    sonoma = isAtLeast(14, 0, 0);
    if (!sonoma) {
        ventura = isAtLeast(13, 0, 0);
        if (!ventura) {
            bigSur = isAtLeast(11, 0, 0);
            if (!bigSur)
                catalina = isAtLeast(10, 15, 0);
        }
    }
    s_catalina = catalina;
    s_bigSur = bigSur;
    s_ventura = ventura;
    s_sonoma = sonoma;
}

void KTSystemInformation::setReleaseTest(ReleaseTest test)
{
    {
        // The new test goes in before the flags are reset. In the other order, a getter running in
        // between could refill the flags from the old test, and those answers would stay.
        std::lock_guard lock(s_testMutex);
        releaseTest() = std::move(test);
    }
    s_sonoma = -1;
    s_ventura = -1;
    s_bigSur = -1;
    s_catalina = -1;
}
