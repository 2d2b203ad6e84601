#pragma once

#include <KTWebClientCore/XML/KTXMLDocument.h>
#include <KTWebClientCore/ktwebclientcore_export.h>

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace platform
{
struct AttributedString;
}

/**
 * An HTML page parsed with libxml2's forgiving HTML parser, offering every KTXMLDocument and
 * KTXMLItem operation on the resulting tree plus a few HTML conveniences.
 *
 * A text without a literal "<body>" is wrapped in one before parsing, so fragments get a body.
 * Parsing never reaches the network and reports no errors or warnings; there is no strict mode.
 */
class KTWEBCLIENTCORE_EXPORT KTHTMLDocument : public KTXMLDocument
{
public:
    /** Parses HTML text; null for an empty text or a tree without a root element. */
    [[nodiscard]] static std::shared_ptr<KTHTMLDocument> makeWithHTMLString(
        const QString &text, const std::optional<QString> &defaultBaseURLString = std::nullopt);
    /** Decodes the bytes with xmlTextFromData(), then parses them as HTML. */
    [[nodiscard]] static std::shared_ptr<KTHTMLDocument> makeWithData(
        const QByteArray &data, const std::optional<QString> &defaultBaseURLString = std::nullopt);

    ~KTHTMLDocument() override;

    /** The text of the first body element with whitespace runs collapsed to one space and the ends trimmed. */
    QString innerText() const override;
    /** The first body element. */
    std::shared_ptr<KTXMLItem> bodyNode() const;
    /** innerXMLString() of bodyNode(); nothing without a body. */
    std::optional<QString> bodyInnerHTMLString() const;
    /** Removes the class attribute of every paragraph; nothing else changes. */
    void sanitizeByStrippingAppleHTMLQuirks();
    /** libxml2's HTML dump of the whole document without added formatting; empty when it yields nothing. */
    QString htmlDocumentAsText() const;
    /**
     * The document as styled text (see KTHTMLConverter); `appKitCompatibilityMode` true leaves line heights
     * unapplied. Main thread only.
     */
    platform::AttributedString attributedString(bool appKitCompatibilityMode = true) const;

protected:
    KTHTMLDocument();
    friend class KTXMLDocument;
};
