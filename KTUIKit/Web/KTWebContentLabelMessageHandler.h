#pragma once

#include <KTUIKitWeb/ktuikitweb_export.h>

#include <Platform/Web/ScriptMessageRouter.h>

class KTWebContentLabelImageClassifier;

/** Answers the label page's messages "filterText" (smart punctuation) and "imageIsDarkLineArt". */
class KTUIKITWEB_EXPORT KTWebContentLabelMessageHandler
{
public:
    /** Over \a classifier, or the shared one when none. */
    explicit KTWebContentLabelMessageHandler(KTWebContentLabelImageClassifier *classifier = nullptr);

    void filterText(const QVariant &body, const platform::ScriptMessageRouter::Reply &reply) const;
    void imageIsDarkLineArt(const QVariant &body, const platform::ScriptMessageRouter::Reply &reply) const;

    /** Tests give the labels they create another classifier. */
    static void setClassifierForNewLabels(KTWebContentLabelImageClassifier *classifier);
    static KTWebContentLabelImageClassifier *classifierForNewLabels();

private:
    KTWebContentLabelImageClassifier *m_classifier;
};
