#pragma once

#include <Platform/Core/Errors/Error.h>

#include <QString>

/** The sentence a document keeps as its parse error: the failure reason after the platform's general sentence. */
QString ktXMLParseErrorDescription(const platform::Error &error);

/** The parse error of a document refused because its entity references expand too far. */
const QString &ktXMLEntityExpansionErrorDescription();
