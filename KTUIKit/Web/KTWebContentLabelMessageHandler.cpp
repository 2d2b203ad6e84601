/*
 * Replies to two requests from page script: one smartens the punctuation of a string, the other
 * asks an image classifier about a URL. The classifier is chosen at construction and kept as an
 * unowned pointer, so changing the override affects just the handlers built afterwards.
 */
#include "KTWebContentLabelMessageHandler.h"

#include <KTFoundation/Strings/KTSmartPunctuation.h>
#include <KTUIKit/Images/KTWebContentLabelImageClassifier.h>

#include <QUrl>

using namespace Qt::StringLiterals;

namespace
{
KTWebContentLabelImageClassifier *&classifierOverride()
{
    static KTWebContentLabelImageClassifier *classifier = nullptr;
    return classifier;
}
} // namespace

void KTWebContentLabelMessageHandler::setClassifierForNewLabels(KTWebContentLabelImageClassifier *classifier)
{
    classifierOverride() = classifier;
}

KTWebContentLabelImageClassifier *KTWebContentLabelMessageHandler::classifierForNewLabels()
{
    return classifierOverride() ? classifierOverride() : &KTWebContentLabelImageClassifier::shared();
}

KTWebContentLabelMessageHandler::KTWebContentLabelMessageHandler(KTWebContentLabelImageClassifier *classifier)
    : m_classifier(classifier ? classifier : classifierForNewLabels())
{
}

void KTWebContentLabelMessageHandler::filterText(const QVariant &body, const platform::ScriptMessageRouter::Reply &reply) const
{
    if (body.typeId() != QMetaType::QString) {
        reply({}, u"Invalid input to text filter"_s);
        return;
    }
    reply(ktStringBySmarteningPunctuation(body.toString()), std::nullopt);
}

void KTWebContentLabelMessageHandler::imageIsDarkLineArt(const QVariant &body, const platform::ScriptMessageRouter::Reply &reply) const
{
    // A body that is not a string becomes an empty, invalid URL, and a relative one such as
    // "a.png" has no scheme; both get false, not an error.
    const QUrl url = body.typeId() == QMetaType::QString ? QUrl(body.toString(), QUrl::StrictMode) : QUrl();
    if (!url.isValid() || url.scheme().isEmpty()) {
        reply(false, std::nullopt);
        return;
    }
    // The reply is captured by copy, so it stays usable if the answer comes after this method
    // returns.
    m_classifier->isDarkLineArt(url, [reply](bool dark) { reply(dark, std::nullopt); });
}
