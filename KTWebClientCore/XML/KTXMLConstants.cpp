/*
 * Defines the shared strings declared in KTXMLConstants.h: namespace names, parse failure texts,
 * and the characters and entity names used to recognise entity references. The include matters
 * beyond the types: without the header's extern declarations these const objects would be local to
 * this file and users elsewhere would not link.
 */
#include "KTXMLConstants.h"

using namespace Qt::StringLiterals;

// Namespace names are identifiers compared as exact text, so the trailing "#" or "/" belongs to
// the name.
const QString KTXMLAtom03NamespaceURL = u"http://purl.org/atom/ns#"_s;
const QString KTXMLAtom10NamespaceURL = u"http://www.w3.org/2005/Atom"_s;
const QString KTXMLDublinCoreNamespaceURL = u"http://purl.org/dc/elements/1.1/"_s;
const QString KTXMLWellFormedWebNamespaceURL = u"http://wellformedweb.org/CommentAPI/"_s;
const QString KTXMLTrackbackNamespaceURL = u"http://madskills.com/public/xml/rss/module/trackback/"_s;
const QString KTXMLPingbackNamespaceURL = u"http://madskills.com/public/xml/rss/module/pingback/"_s;

// This is the qualified name; libxml2 stores the local name of such an attribute as just "base".
const QString KTXMLItemBaseURL = u"xml:base"_s;

const QString KTXMLParsingFailedExceptionTitle = u"XML Parsing Failed"_s;
const QString KTXMLParsingFailedGeneralErrorMessage = u"The XML parser could not parse the data."_s;
const QString KTXMLParsingFailedEncodingErrorMessage = u"The XML parser could not parse the data because of a string encoding error."_s;
const QString KTXMLParsingFailedIncompleteErrorMessage = u"The XML parser could not parse the data because it is incomplete."_s;
const QString KTXMLParsingFailedShiftJISErrorMessage
    = u"The XML parser could not parse the data because it is Shift_JIS encoded, which often crashes Apple's CoreFoundation XML Parser."_s;

const QString XMLParsingErrorDomainString = u"XMLParsingErrorDomain"_s;

// The numeric names give the character's code in decimal and hexadecimal: "&" is 38, which is
// 0x26.
const QString KTXMLItemAmpersand = u"&"_s;
const QString KTXMLItemAmpersandCharacters = u"amp"_s;
const QString KTXMLItemAmpersandDecimal = u"#38"_s;
const QString KTXMLItemAmpersandHex = u"#x26"_s;
// Code 60 is 0x3C, whose hex digit is a letter, so both cases are listed; 0x26 needs only one
// spelling.
const QString KTXMLItemLeftCaret = u"<"_s;
const QString KTXMLItemLeftCaretCharacters = u"lt"_s;
const QString KTXMLItemLeftCaretDecimal = u"#60"_s;
const QString KTXMLItemLeftCaretHex1 = u"#x3C"_s;
const QString KTXMLItemLeftCaretHex2 = u"#x3c"_s;
const QString KTXMLItemRightCaret = u">"_s;
const QString KTXMLItemRightCaretCharacters = u"gt"_s;
const QString KTXMLItemRightCaretDecimal = u"#62"_s;
const QString KTXMLItemRightCaretHex1 = u"#x3E"_s;
const QString KTXMLItemRightCaretHex2 = u"#x3e"_s;
const QString KTXMLItemQuot = u"\""_s;
const QString KTXMLItemQuotCharacters = u"quot"_s;
const QString KTXMLItemQuotDecimal = u"#34"_s;
const QString KTXMLItemQuotHex = u"#x22"_s;
const QString KTXMLItemApos = u"'"_s;
const QString KTXMLItemAposCharacters = u"apos"_s;
const QString KTXMLItemAposDecimal = u"#39"_s;
const QString KTXMLItemAposHex = u"#x27"_s;
