#pragma once

#include <KTWebClientCore/ktwebclientcore_export.h>

#include <QString>

/** @name Namespaces published for clients of the XML documents
 * @{ */
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLAtom03NamespaceURL; ///< "http://purl.org/atom/ns#"
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLAtom10NamespaceURL; ///< "http://www.w3.org/2005/Atom"
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLDublinCoreNamespaceURL; ///< "http://purl.org/dc/elements/1.1/"
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLWellFormedWebNamespaceURL; ///< "http://wellformedweb.org/CommentAPI/"
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLTrackbackNamespaceURL; ///< "http://madskills.com/public/xml/rss/module/trackback/"
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLPingbackNamespaceURL; ///< "http://madskills.com/public/xml/rss/module/pingback/"
/** @} */

/** "xml:base", the attribute that sets the base URL of an element and its descendants. */
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemBaseURL;

/** @name Texts for reporting parse failures
 * @{ */
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLParsingFailedExceptionTitle;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLParsingFailedGeneralErrorMessage;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLParsingFailedEncodingErrorMessage;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLParsingFailedIncompleteErrorMessage;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLParsingFailedShiftJISErrorMessage;
/** @} */

/** "XMLParsingErrorDomain": the domain of errors converted from libxml2 errors. */
KTWEBCLIENTCORE_EXPORT extern const QString XMLParsingErrorDomainString;

/** @name Characters and entity names by which entity references are recognised
 * A name constant is the entity name without "&" and ";" ("amp", "#38", "#x26").
 * @{ */
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemAmpersand;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemAmpersandCharacters;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemAmpersandDecimal;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemAmpersandHex;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemLeftCaret;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemLeftCaretCharacters;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemLeftCaretDecimal;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemLeftCaretHex1;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemLeftCaretHex2;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemRightCaret;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemRightCaretCharacters;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemRightCaretDecimal;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemRightCaretHex1;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemRightCaretHex2;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemQuot;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemQuotCharacters;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemQuotDecimal;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemQuotHex;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemApos;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemAposCharacters;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemAposDecimal;
KTWEBCLIENTCORE_EXPORT extern const QString KTXMLItemAposHex;
/** @} */
