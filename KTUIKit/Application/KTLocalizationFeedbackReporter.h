#pragma once

#include <KTUIKit/ktuikit_export.h>

#include <QString>
#include <QUrl>

#include <optional>

/**
 * The feedback message about an application's translation: a "mailto" address with a subject naming the
 * application and the language, and a body inviting the person to write in their own language.
 */
struct KTUIKIT_EXPORT KTLocalizationFeedbackReporter
{
    /** The language the application runs in ("de", "pt-BR", "zh-Hant"). */
    QString localization;
    QString applicationName;

    KTLocalizationFeedbackReporter(QString applicationName, QString localization);
    /** A reporter for \a bundleName's first preferred localization; none when there is none or it is English. */
    static std::optional<KTLocalizationFeedbackReporter> forBundle(const QString &applicationName, const QString &bundleName);

    /** The language part in lower case: the text before the first "-" or "_" ("pt-BR" gives "pt"). */
    static QString languageCode(const QString &localization);
    static bool isEnglish(const QString &localization);
    /** The bundle's first preferred localization: the first interface language it has a translation for; "en" else. */
    static QString preferredLocalization(const QString &bundleName);

    /** The maker's support address (the "KTSupportEmailAddress" setting). */
    static QString emailAddress();

    /** The name of the language, written in the language the kit's texts appear in. */
    QString languageName() const;
    QString messageSubject() const;
    QString messageBody() const;
    /** mailto:<address>?subject=…&body=… with every query value fully percent-encoded. */
    std::optional<QUrl> messageURL() const;

    bool operator==(const KTLocalizationFeedbackReporter &) const = default;
};
