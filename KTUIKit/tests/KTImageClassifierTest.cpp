// The image classifier of clue text: which URLs are candidates, one fetch per URL for concurrent askers, failures
// asked again, oversized images never analysed; and the network fetcher's byte limit, statuses and schemes.

#include <KTUIKit/Images/KTImage.h>
#include <KTUIKit/Images/KTNetworkImageFetcher.h>
#include <KTUIKit/Images/KTWebContentLabelImageClassifier.h>

#include <Platform/Core/Dispatch/MainQueue.h>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <atomic>

using namespace Qt::StringLiterals;

namespace
{

const QByteArray darkSVG = "<svg xmlns='http://www.w3.org/2000/svg'><path fill='#000'/></svg>";

/** Answers fetches by hand: the test decides when and with what. */
class FakeFetcher : public KTImageFetcher
{
public:
    struct Request
    {
        QUrl url;
        qint64 limit;
        Completion completion;
    };
    QList<Request> requests;

    void fetch(const QUrl &url, qint64 byteLimit, Completion completion) override { requests.append({url, byteLimit, std::move(completion)}); }
};

struct Answers
{
    QList<bool> values;
    std::function<void(bool)> collector()
    {
        return [this](bool value) { values.append(value); };
    }
};

bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 10'000);
}

struct CandidateCase
{
    const char *name;
    QString url;
    bool candidate;
};

class ClassifierCandidates : public ::testing::TestWithParam<CandidateCase>
{
};

TEST_P(ClassifierCandidates, OnlySVGOverTheWebOrInlineIsFetched)
{
    EXPECT_EQ(KTWebContentLabelImageClassifier::isCandidate(QUrl(GetParam().url)), GetParam().candidate);
    auto fetcher = std::make_shared<FakeFetcher>();
    KTWebContentLabelImageClassifier classifier(fetcher);
    Answers answers;
    classifier.isDarkLineArt(QUrl(GetParam().url), answers.collector());
    EXPECT_EQ(fetcher->requests.size(), GetParam().candidate ? 1 : 0);
    if (!GetParam().candidate) {
        EXPECT_EQ(answers.values, QList<bool> {false});
    }
}

INSTANTIATE_TEST_SUITE_P(URLs, ClassifierCandidates,
    ::testing::Values(CandidateCase {"HttpsUpperCaseExtension", u"https://example.org/clues/star.SVG"_s, true},
        CandidateCase {"Http", u"http://example.org/a.svg?x=1"_s, true}, CandidateCase {"Png", u"https://example.org/a.png"_s, false},
        CandidateCase {"DataUpperCase", u"DATA:IMAGE/SVG+XML;base64,PHN2Zy8+"_s, true}, CandidateCase {"DataPng", u"data:image/png;base64,AAAA"_s, false},
        CandidateCase {"File", u"file:///tmp/a.svg"_s, false}, CandidateCase {"NoScheme", u"a.svg"_s, false}),
    [](const auto &info) { return std::string(info.param.name); });

class ImageClassifier : public ::testing::Test
{
protected:
    std::shared_ptr<FakeFetcher> m_fetcher = std::make_shared<FakeFetcher>();
    std::atomic<int> m_analyses {0};
    KTWebContentLabelImageClassifier m_classifier {m_fetcher, [this](const QByteArray &data) {
                                                       ++m_analyses;
                                                       return KTImage::svgDataIsDarkLineArt(data);
                                                   }};
    const QUrl m_url {u"https://example.org/star.svg"_s};
};

TEST_F(ImageClassifier, ConcurrentAskersShareOneFetchAndLaterOnesAreAnsweredFromTheStore)
{
    Answers first, second, later;
    m_classifier.isDarkLineArt(m_url, first.collector());
    m_classifier.isDarkLineArt(m_url, second.collector());
    ASSERT_EQ(m_fetcher->requests.size(), 1);
    EXPECT_EQ(m_fetcher->requests.first().limit, KTWebContentLabelImageClassifier::maximumImageBytes);
    m_fetcher->requests.first().completion(KTImageFetchResult::ok(darkSVG));
    ASSERT_TRUE(waitFor([&] { return first.values.size() == 1 && second.values.size() == 1; }));
    EXPECT_EQ(first.values, QList<bool> {true});
    EXPECT_EQ(second.values, QList<bool> {true});

    m_classifier.isDarkLineArt(m_url, later.collector());
    EXPECT_EQ(later.values, QList<bool> {true});
    EXPECT_EQ(m_fetcher->requests.size(), 1);
    EXPECT_EQ(m_analyses, 1);
}

TEST_F(ImageClassifier, AFailedFetchAnswersFalseAndIsAskedAgain)
{
    Answers answers;
    m_classifier.isDarkLineArt(m_url, answers.collector());
    m_fetcher->requests.first().completion(KTImageFetchResult::failed());
    EXPECT_EQ(answers.values, QList<bool> {false});
    m_classifier.isDarkLineArt(m_url, answers.collector());
    ASSERT_EQ(m_fetcher->requests.size(), 2);
    m_fetcher->requests.last().completion(KTImageFetchResult::ok(darkSVG));
    ASSERT_TRUE(waitFor([&] { return answers.values.size() == 2; }));
    EXPECT_EQ(answers.values, (QList<bool> {false, true}));
}

TEST_F(ImageClassifier, AnOversizedImageIsAnsweredFalseRememberedAndNeverAnalysed)
{
    for (const auto &result : {KTImageFetchResult::tooLarge(), KTImageFetchResult::ok(QByteArray(3'000'000, ' '))}) {
        Answers answers;
        const QUrl url(u"https://example.org/%1.svg"_s.arg(int(result.status)));
        m_classifier.isDarkLineArt(url, answers.collector());
        m_fetcher->requests.last().completion(result);
        EXPECT_EQ(answers.values, QList<bool> {false});
        const qsizetype fetches = m_fetcher->requests.size();
        m_classifier.isDarkLineArt(url, answers.collector());
        EXPECT_EQ(m_fetcher->requests.size(), fetches);
    }
    platform::MainQueue::drain();
    EXPECT_EQ(m_analyses, 0);
}

// A reply that streams its body in pieces, as long as it is read; it records how much was taken.
struct StreamRecord
{
    qint64 served = 0;
    bool aborted = false;
};

class StreamingReply : public QNetworkReply
{
public:
    StreamingReply(const QNetworkRequest &request, int status, qint64 total, bool announceLength, StreamRecord *record, QObject *parent)
        : QNetworkReply(parent)
        , m_total(total)
        , m_record(record)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
        if (announceLength)
            setHeader(QNetworkRequest::ContentLengthHeader, total);
        QTimer::singleShot(0, this, [this] {
            Q_EMIT metaDataChanged();
            step();
        });
    }
    void abort() override
    {
        m_record->aborted = true;
        m_available = 0;
        setFinished(true);
    }
    qint64 bytesAvailable() const override { return m_available + QNetworkReply::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 count = std::min(maxSize, m_available);
        std::fill(data, data + count, ' ');
        m_available -= count;
        m_record->served += count;
        return count;
    }

private:
    void step()
    {
        if (m_record->aborted)
            return;
        if (m_sent >= m_total) {
            setFinished(true);
            Q_EMIT finished();
            return;
        }
        const qint64 chunk = std::min<qint64>(65536, m_total - m_sent);
        m_sent += chunk;
        m_available += chunk;
        Q_EMIT readyRead();
        QTimer::singleShot(0, this, [this] { step(); });
    }
    qint64 m_total;
    qint64 m_sent = 0;
    qint64 m_available = 0;
    StreamRecord *m_record;
};

class StreamingManager : public QNetworkAccessManager
{
public:
    int status = 200;
    qint64 total = 0;
    bool announceLength = false;
    StreamRecord record;

protected:
    QNetworkReply *createRequest(Operation, const QNetworkRequest &request, QIODevice *) override
    {
        return new StreamingReply(request, status, total, announceLength, &record, this);
    }
};

struct FetchCase
{
    const char *name;
    int status;
    qint64 total;
    bool announceLength;
    KTImageFetchResult::Status expected;
};

class NetworkImageFetcher : public ::testing::TestWithParam<FetchCase>
{
};

TEST_P(NetworkImageFetcher, StopsReadingPastTheLimitAndChecksTheStatus)
{
    const FetchCase &c = GetParam();
    StreamingManager manager;
    manager.status = c.status;
    manager.total = c.total;
    manager.announceLength = c.announceLength;
    KTNetworkImageFetcher fetcher(&manager);
    std::optional<KTImageFetchResult> result;
    fetcher.fetch(
        QUrl(u"https://example.org/a.svg"_s), KTWebContentLabelImageClassifier::maximumImageBytes, [&](const KTImageFetchResult &answer) { result = answer; });
    ASSERT_TRUE(waitFor([&] { return result.has_value(); }));
    EXPECT_EQ(result->status, c.expected);
    if (c.expected == KTImageFetchResult::Status::ok) {
        EXPECT_EQ(result->data.size(), c.total);
    }
    if (c.expected == KTImageFetchResult::Status::tooLarge) {
        EXPECT_TRUE(manager.record.aborted);
        // Reading stopped at the limit (and one byte), long before the 3,000,000 bytes were streamed.
        EXPECT_LE(manager.record.served, KTWebContentLabelImageClassifier::maximumImageBytes + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, NetworkImageFetcher,
    ::testing::Values(FetchCase {"Small", 200, 1000, false, KTImageFetchResult::Status::ok},
        FetchCase {"ExactlyTheLimit", 200, KTWebContentLabelImageClassifier::maximumImageBytes, false, KTImageFetchResult::Status::ok},
        FetchCase {"StreamedPastTheLimit", 200, 3'000'000, false, KTImageFetchResult::Status::tooLarge},
        FetchCase {"AnnouncedPastTheLimit", 200, 3'000'000, true, KTImageFetchResult::Status::tooLarge},
        FetchCase {"NotFound", 404, 100, false, KTImageFetchResult::Status::failed},
        FetchCase {"Redirection", 304, 0, false, KTImageFetchResult::Status::failed}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(NetworkImageFetcherSchemes, DataURLsAreDecodedLocallyAndOtherSchemesRefused)
{
    KTNetworkImageFetcher fetcher;
    QList<KTImageFetchResult> results;
    auto collect = [&](const KTImageFetchResult &result) { results.append(result); };
    fetcher.fetch(QUrl(u"data:image/svg+xml;base64,"_s + QString::fromLatin1(darkSVG.toBase64())), 1'000, collect);
    fetcher.fetch(QUrl(u"data:image/svg+xml,%3Csvg%2F%3E"_s), 1'000, collect);
    fetcher.fetch(QUrl(u"data:image/svg+xml;base64,"_s + QString::fromLatin1(darkSVG.toBase64())), 10, collect);
    fetcher.fetch(QUrl(u"file:///etc/hostname"_s), 1'000, collect);
    fetcher.fetch(QUrl(u"ftp://example.org/a.svg"_s), 1'000, collect);
    ASSERT_EQ(results.size(), 5);
    EXPECT_EQ(results[0].status, KTImageFetchResult::Status::ok);
    EXPECT_EQ(results[0].data, darkSVG);
    EXPECT_EQ(results[1].data, QByteArray("<svg/>"));
    EXPECT_EQ(results[2].status, KTImageFetchResult::Status::tooLarge);
    EXPECT_EQ(results[3].status, KTImageFetchResult::Status::failed);
    EXPECT_EQ(results[4].status, KTImageFetchResult::Status::failed);
}

} // namespace
