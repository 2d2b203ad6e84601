// How a source's download URL template becomes the URL of one puzzle.

#include <VantrelFoundation/Downloading/PuzzleDownloader.h>

#include <VantrelFoundation/Sources/PuzzleSource.h>

#include <KTFoundation/Authentication/KTAuthentication.h>
#include <KTFoundation/Dates/KTLegacyDateFormatter.h>
#include <KTFoundation/Encodings/KTDataUtilities.h>

#include <KTWebClientCore/Encodings/KTWebEncodings.h>

#include <Platform/Core/Defaults/UserDefaults.h>

using namespace Qt::StringLiterals;

const QString PuzzleDownloader::avClubPartnerKeySetting = u"AVClubPartnerKey"_s;
const QString PuzzleDownloader::inkubatorPartnerKeySetting = u"InkubatorPartnerKey"_s;
const QString PuzzleDownloader::crosswordNationPartnerKeySetting = u"CrosswordNationPartnerKey"_s;

namespace
{

// The credential placeholders are swapped for tokens without "%" and without the letter pairs of the date
// fields, so the date formatting leaves them alone; the values go in afterwards.
const QString userPlaceholder = u"%user%"_s;
const QString passwordPlaceholder = u"%pass%"_s;
const QString partnerPlaceholder = u"%partnerID%"_s;
const QString userToken = u"com.fenwary.vantrel.user"_s;
const QString passwordToken = u"com.fenwary.vantrel.password"_s;
const QString partnerToken = u"com.fenwary.vantrel.partner"_s;

// Strict parsing: a space, a bare "%" or other characters a URL cannot hold give no URL rather than a guess.
std::optional<QUrl> strictURL(const QString &text)
{
    QUrl url(text, QUrl::StrictMode);
    if (text.isEmpty() || !url.isValid())
        return std::nullopt;
    return url;
}

QString twoDigits(qint64 value)
{
    return QString::asprintf("%.2lld", static_cast<long long>(value));
}

std::optional<QString> partnerKeySetting(const PuzzleSource &source)
{
    if (PuzzleSource::isAVClubSource(source))
        return PuzzleDownloader::avClubPartnerKeySetting;
    if (PuzzleSource::isInkubatorSource(source))
        return PuzzleDownloader::inkubatorPartnerKeySetting;
    if (PuzzleSource::isCrosswordNationSource(source))
        return PuzzleDownloader::crosswordNationPartnerKeySetting;
    return std::nullopt;
}

} // namespace

std::optional<QUrl> PuzzleDownloader::makePuzzleURL(const PuzzleSource &source, qint64 index, const std::optional<KTCalendarDate> &date) const
{
    return makeURL(source, index, date).url;
}

PuzzleDownloader::URLResult PuzzleDownloader::makeURL(const PuzzleSource &source, qint64 index, const std::optional<KTCalendarDate> &date) const
{
    QString text = source.downloadURLTemplate();
    // The downloader always passes its own source, so both templates are one.
    if (!m_source->downloadURLTemplate().contains(u'%'))
        return {strictURL(text), false};

    text.replace(userPlaceholder, userToken);
    text.replace(passwordPlaceholder, passwordToken);
    text.replace(partnerPlaceholder, partnerToken);

    if (source.expectedPuzzleDays() != 0) {
        const std::optional<KTCalendarDate> puzzleDate = date ? date : source.dateForPuzzle(index);
        if (puzzleDate) {
            // The fields are the wall-clock time in the zone of the date's own calendar.
            const qint64 offset = puzzleDate->calendar().timeZone().secondsFromGMT(puzzleDate->date());
            text = KTLegacyDateFormatter(text).stringFromDate(puzzleDate->date(), offset);
            const qint64 year = puzzleDate->yearOfCommonEra();
            text.replace(u"YYYY"_s, twoDigits(year));
            text.replace(u"YY"_s, twoDigits(year % 100));
            text.replace(u"MM"_s, twoDigits(puzzleDate->monthOfYear()));
            text.replace(u"DD"_s, twoDigits(puzzleDate->dayOfMonth()));
        }
    }

    bool carriesCredential = false;
    const auto insertCredential = [&](const QString &token, const std::optional<QString> &value) {
        if (!text.contains(token))
            return;
        // An encoder that cannot encode (an unpaired surrogate) gives its input back: the raw value goes in.
        const QString encoded = value ? stringEncodedForURLParameterValue(*value) : QString();
        carriesCredential = carriesCredential || !encoded.isEmpty();
        text.replace(token, encoded);
    };
    insertCredential(userToken, m_authentication ? m_authentication->authenticationUsername() : std::nullopt);
    insertCredential(passwordToken, m_authentication ? m_authentication->authenticationPassword() : std::nullopt);

    if (text.contains(partnerToken)) {
        // A source without a key, or a build without one configured, keeps the token.
        if (const auto setting = partnerKeySetting(source)) {
            const std::optional<QString> key = platform::UserDefaults::standard().stringForKey(*setting);
            if (key && !key->isEmpty())
                text.replace(partnerToken, stringEncodedForURLParameterValue(ktStringDecodedFromBase64String(*key)));
        }
    }
    return {strictURL(text), carriesCredential};
}
