/*
 * Checks how typed or stored address text is turned into usable URLs, and when actions that wait
 * for the network are run. The string helpers are called on tables of input and expected output,
 * including text that must be refused. The upgrade to https also depends on a list of hosts in the
 * preferences, which its test sets first. The reachability test replaces the system's path monitor
 * with a fake whose status it changes by hand, so order and timing are fixed.
 */
#include "HTTPTestSupport.h"

#include <KTFoundation/HTTP/KTReachabilityMonitor.h>
#include <KTFoundation/Strings/KTURLStringUtilities.h>

#include <gtest/gtest.h>

using namespace httptest;
using namespace Qt::StringLiterals;

TEST(KTURLStringUtilities, URLsFromUnicodeText)
{
    struct Case
    {
        QString text;
        // Empty means that the text must be refused, not repaired.
        std::optional<QString> encoded;
    };
    // Host names are turned into their xn-- form, while path and query are percent-encoded as
    // UTF-8. A space is therefore fine in a path but not in a host, and an unclosed IPv6 bracket
    // is refused too.
    const Case cases[] = {
        {u"https://bücher.example/rätsel?q=ä ö"_s, u"https://xn--bcher-kva.example/r%C3%A4tsel?q=%C3%A4%20%C3%B6"_s},
        {u"https://例え.テスト/"_s, u"https://xn--r8jz45g.xn--zckzah/"_s},
        {u"http://example.org/a b"_s, u"http://example.org/a%20b"_s},
        {u"http://exa mple.org/"_s, std::nullopt},
        {u"http://[::1/"_s, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto url = ktURLWithUnicodeString(c.text);
        EXPECT_EQ(url ? std::optional(QString::fromUtf8(url->toEncoded())) : std::nullopt, c.encoded) << c.text.toStdString();
    }

    for (const auto &[text, valid] : {std::pair {u"http://"_s, false}, {u"example.org"_s, false}, {u"https://bücher.example/"_s, true},
             {u"https://example.org"_s, true}, {u"https://exa mple.org"_s, false}})
        EXPECT_EQ(ktIsValidWebURLString(text), valid) << text.toStdString();
    // Text is needed on both sides of the @, but a dot in the domain is not: a@b passes.
    for (const auto &[text, valid] : {std::pair {u"@"_s, false}, {u"@ann"_s, false}, {u"ann@"_s, false}, {u"a@b"_s, true}})
        EXPECT_EQ(ktIsValidEmailString(text), valid) << text.toStdString();
}

TEST(KTURLStringUtilities, QueryParametersAndCanonicalForms)
{
    // The later of two equal names wins, so a is 2, and flag is dropped because it has no equals
    // sign. A pair is split at its first equals sign and decoded afterwards, which turns b=x%3Dy=z
    // into x=y=z.
    const auto parameters = ktQueryParametersFromURLString(u"https://example.org/p?a=1&flag&a=2&b=x%3Dy=z&c=100%&d=%C3%A9"_s);
    EXPECT_EQ(parameters.value(u"a"_s), u"2"_s);
    EXPECT_FALSE(parameters.contains(u"flag"_s));
    EXPECT_EQ(parameters.value(u"b"_s), u"x=y=z"_s);
    EXPECT_EQ(parameters.value(u"c"_s), u"100%"_s) << "an invalid escape stays as it is";
    EXPECT_EQ(parameters.value(u"d"_s), u"é"_s);
    EXPECT_EQ(ktQueryParametersFromURLString(u"k=v"_s).value(u"k"_s), u"v"_s);
    // Without an address in front, the question mark is taken as part of the value.
    EXPECT_EQ(ktQueryParametersFromURLString(u"k=v?"_s).value(u"k"_s), u"v?"_s);
    EXPECT_TRUE(ktQueryParametersFromURLString(u"nothing"_s).isEmpty());

    EXPECT_EQ(ktCanonicalURLString(u"example.org"_s), u"https://example.org"_s);
    EXPECT_EQ(ktCanonicalURLString(u"  http://example.org \n"_s), u"http://example.org"_s);
    EXPECT_EQ(ktCanonicalURLString(QString()), u"https://"_s);
}

TEST(KTURLStringUtilities, UpgradesListedHostsToHTTPS)
{
    // The first entry also covers subdomains, the second only the exact host because of exactOnly.
    ScopedDefault hosts(u"KTHTTPSUpgradeHosts"_s,
        QVariantList {QVariantMap {{u"host"_s, u"puzzles.example"_s}}, QVariantMap {{u"host"_s, u"exact.example"_s}, {u"exactOnly"_s, true}}});
    struct Case
    {
        QString text;
        QString expected;
    };
    // A subdomain must be set off by a dot, so notpuzzles.example does not match puzzles.example.
    // Only http is upgraded, and path, query and fragment are carried over unchanged.
    const Case cases[] = {
        {u"http://puzzles.example/daily?d=1#top"_s, u"https://puzzles.example/daily?d=1#top"_s},
        {u"HTTP://www.puzzles.example/x"_s, u"https://www.puzzles.example/x"_s},
        {u"http://exact.example/x"_s, u"https://exact.example/x"_s},
        {u"http://sub.exact.example/x"_s, u"http://sub.exact.example/x"_s},
        {u"http://notpuzzles.example/x"_s, u"http://notpuzzles.example/x"_s},
        {u"https://puzzles.example/x"_s, u"https://puzzles.example/x"_s},
        {u"ftp://puzzles.example/x"_s, u"ftp://puzzles.example/x"_s},
        {u"http://"_s, u"http://"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ktURLStringRequiringHTTPSIfNeeded(c.text), c.expected) << c.text.toStdString();
}

namespace
{
// Lets the test play the part of the system: update stores the new status before it calls the
// handler, so a handler that asks for currentStatus sees the same value.
class FakePathMonitor : public platform::NetworkPathMonitor
{
public:
    // Starts without a network, so that the first actions have to wait.
    Status status = Status::Unsatisfied;
    std::function<void(Status)> handler;
    Status currentStatus() const override { return status; }
    void setUpdateHandler(std::function<void(Status)> h) override { handler = std::move(h); }
    void cancel() override { }
    void update(Status next)
    {
        status = next;
        if (handler)
            handler(next);
    }
};
} // namespace

TEST(KTReachabilityMonitor, ActionsWaitForAUsableNetwork)
{
    auto fake = std::make_unique<FakePathMonitor>();
    // Taken before the pointer is moved into the monitor, which owns the fake from then on; it may
    // be used only while the monitor lives.
    FakePathMonitor *path = fake.get();
    KTReachabilityMonitor monitor(std::move(fake));
    QStringList ran;
    for (const QString &name : {u"first"_s, u"second"_s, u"third"_s})
        monitor.performWhenReachable([&ran, name] { ran.append(name); });
    path->update(FakePathMonitor::Status::Unsatisfied);
    EXPECT_TRUE(ran.isEmpty());
    path->update(FakePathMonitor::Status::Satisfied);
    EXPECT_EQ(ran, (QStringList {u"first"_s, u"second"_s, u"third"_s}));
    // A second report of a usable network must not run the waiting actions again, so the count
    // stays at 3.
    path->update(FakePathMonitor::Status::Satisfied);
    EXPECT_EQ(ran.size(), 3);
    // With the network already usable, the action runs inside the call and does not wait for
    // another update.
    monitor.performWhenReachable([&ran] { ran.append(u"at once"_s); });
    EXPECT_EQ(ran.last(), u"at once"_s);
}
