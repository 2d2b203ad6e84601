#pragma once

#include <KTWebClientCore/XML/KTLibXML_p.h>

#include <Platform/Core/Errors/Error.h>

#include <QString>

#include <optional>

/** The sentence a document keeps as its parse error: the failure reason after the platform's general sentence. */
QString ktXMLParseErrorDescription(const platform::Error &error);

/** The parse error of a document refused because its entity references expand too far. */
const QString &ktXMLEntityExpansionErrorDescription();

/**
 * Settles a parse of `inputSize` bytes: a document whose entity references expand too far is dropped. When
 * no document is left, answers the parse error to keep (nothing when libxml2 gave no reason); otherwise
 * nothing.
 */
std::optional<QString> ktSettleParsedDocument(ktlibxml::DocPtr &doc, xmlParserCtxtPtr context, qsizetype inputSize);
