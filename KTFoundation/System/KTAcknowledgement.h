#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QList>
#include <QString>

#include <memory>

/**
 * A credit for a package the application uses: its name, its credit lines and its licence, the last two as
 * HTML fragments for the acknowledgements window. Records have identity, not value equality.
 */
class KTFOUNDATION_EXPORT KTAcknowledgement
{
public:
    KTAcknowledgement(QString headingText, QString copyrightHTML, QString additionalHTML);

    const QString &headingText() const { return m_headingText; }
    const QString &copyrightHTML() const { return m_copyrightHTML; }
    const QString &additionalHTML() const { return m_additionalHTML; }

private:
    QString m_headingText;
    QString m_copyrightHTML;
    QString m_additionalHTML;
};

/**
 * Credits for the packages behind the kit's host-name (IDNA) conversion and international URL handling:
 * Qt and ICU. Each call builds new records.
 */
KTFOUNDATION_EXPORT QList<std::shared_ptr<KTAcknowledgement>> acknowledgements();
/** Credits for a software-update package: none, since the Linux build uses none (updates come from the distribution). */
KTFOUNDATION_EXPORT QList<std::shared_ptr<KTAcknowledgement>> softwareUpdateAcknowledgements();
/** Credits for a media-browser package and its helpers: none, since the Linux build uses none. */
KTFOUNDATION_EXPORT QList<std::shared_ptr<KTAcknowledgement>> mediaBrowserAcknowledgements();
