/*
 * Builds a mailto link for comments on an application's translation. forBundle() picks the
 * localization from the user's interface languages and the .lproj folders in the Qt resources, and
 * gives no reporter for English. messageURL() then joins the address, subject and body, with ICU
 * supplying the language name in the subject. The texts come from the kit's own bundle, so that
 * name is asked for in the kit's language, not the application's.
 */
#include "KTLocalizationFeedbackReporter.h"

#include <KTUIKit/Shell/KTUIKitBundle.h>
#include <Platform/Core/Defaults/UserDefaults.h>

#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <unicode/locid.h>
#include <unicode/unistr.h>

using namespace Qt::Literals::StringLiterals;

namespace
{
QString fromICU(const icu::UnicodeString &text)
{
    // The ICU buffer is UTF-16 but need not end in a null, so the length is passed; QString copies
    // the text.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}
} // namespace

KTLocalizationFeedbackReporter::KTLocalizationFeedbackReporter(QString applicationName, QString localization)
    : localization(std::move(localization))
    , applicationName(std::move(applicationName))
{
}

std::optional<KTLocalizationFeedbackReporter> KTLocalizationFeedbackReporter::forBundle(const QString &applicationName, const QString &bundleName)
{
    const QString localization = preferredLocalization(bundleName);
    if (localization.isEmpty() || isEnglish(localization))
        return std::nullopt;
    return KTLocalizationFeedbackReporter(applicationName, localization);
}

QString KTLocalizationFeedbackReporter::languageCode(const QString &localization)
{
    // "zh-Hant" gives "zh" and "_de" gives "de", as empty pieces are dropped. A text with no piece
    // left, such as "-", is returned itself.
    const QStringList pieces = localization.split(QRegularExpression(u"[-_]"_s), Qt::SkipEmptyParts);
    return (pieces.isEmpty() ? localization : pieces.first()).toLower();
}

bool KTLocalizationFeedbackReporter::isEnglish(const QString &localization)
{
    return languageCode(localization) == u"en"_s;
}

QString KTLocalizationFeedbackReporter::preferredLocalization(const QString &bundleName)
{
    const QStringList languages = QLocale().uiLanguages();
    for (const QString &language : languages) {
        const QString underscored = QString(language).replace(u'-', u'_');
        // For "pt-BR" the folders pt-BR.lproj, pt_BR.lproj and pt.lproj are tried before the next
        // language. English needs no folder and ends the search at its place in the list: with
        // "en-GB" ahead of "fr" the answer is "en-GB" even if a French folder exists.
        for (const QString &candidate : {language, underscored, languageCode(language)}) {
            if (isEnglish(candidate))
                return candidate;
            if (QFileInfo(u":/"_s + bundleName + u'/' + candidate + u".lproj"_s).isDir())
                return candidate;
        }
    }
    return u"en"_s;
}

QString KTLocalizationFeedbackReporter::emailAddress()
{
    const QString key = u"KTSupportEmailAddress"_s;
    return platform::UserDefaults::standard().stringForKey(key).value_or(u"support@fenwary.com"_s);
}

QString KTLocalizationFeedbackReporter::languageName() const
{
    const QString kitLanguage = preferredLocalization(KTUIKitBundleName());
    const icu::Locale displayLocale(kitLanguage.toUtf8().constData());
    const icu::Locale locale(QString(localization).replace(u'-', u'_').toUtf8().constData());
    icu::UnicodeString name;
    locale.getDisplayName(displayLocale, name);
    const QString result = fromICU(name);
    // ICU echoes the identifier when it knows no name for it.
    if (result.isEmpty() || result.compare(localization, Qt::CaseInsensitive) == 0
        || result.compare(QString(localization).replace(u'-', u'_'), Qt::CaseInsensitive) == 0)
        return localization;
    return result;
}

QString KTLocalizationFeedbackReporter::messageSubject() const
{
    // The placeholders are replaced as plain text, so a translation may put them in either order.
    return KTUIKitLocalizedString(u"Feedback about %1$@’s %2$@ translation"_s).replace(u"%1$@"_s, applicationName).replace(u"%2$@"_s, languageName());
}

QString KTLocalizationFeedbackReporter::messageBody() const
{
    return KTUIKitLocalizedString(
        u"The folks at Fenwary primarily read and write in English, but feel free to write in your native language and we will use tools to translate your feedback."_s);
}

std::optional<QUrl> KTLocalizationFeedbackReporter::messageURL() const
{
    // Every reserved character of a value is encoded, so "&", "+" and "=" in a name cannot split the query.
    const QByteArray query = "subject=" + QUrl::toPercentEncoding(messageSubject()) + "&body=" + QUrl::toPercentEncoding(messageBody() + u"\n\n"_s);
    // The "@" stays unencoded as the separator within the address. Strict parsing then refuses
    // malformed text instead of repairing it, and the caller gets no URL.
    const QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(emailAddress(), "@") + '?' + query;
    QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}
