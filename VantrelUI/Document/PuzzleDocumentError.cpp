/*
 * Turns a document error's code, the format that was tried and the reader's own reason into text.
 * The plain C string from what() depends on the code alone, while the failure reason and recovery
 * suggestion are localized sentences that can also name the format. Both get that name from
 * formatName(), whose empty result for an unknown format selects the more general wording.
 * toPlatformError() packs the two sentences with the code for the platform's error display.
 */
#include <VantrelUI/Document/PuzzleDocumentError.h>

#include <VantrelUI/VantrelUIBundle.h>

using namespace Qt::StringLiterals;

const char *PuzzleDocumentError::what() const noexcept
{
    switch (m_code) {
    case Code::unrecognizedPuzzleFormatError:
        return "unrecognized puzzle format";
    case Code::invalidPuzzleDataError:
        return "invalid puzzle data";
    case Code::emptyDocumentError:
        return "empty document";
    }
    // Reached only if m_code holds a number that is none of the three cases.
    return "puzzle document error";
}

QString PuzzleDocumentError::formatName(CrosswordFormat format)
{
    switch (format.value()) {
    case CrosswordFormat::vantrel:
        return u"Vantrel"_s;
    case CrosswordFormat::acrossLite:
        return u"Across Lite"_s;
    case CrosswordFormat::nytJSON:
        return u"NYT JSON"_s;
    case CrosswordFormat::uclickXML:
        return u"Uclick XML"_s;
    case CrosswordFormat::unknown:
        break;
    }
    return {};
}

QString PuzzleDocumentError::failureReason() const
{
    const QString format = formatName(m_triedFormat);
    QString reason = m_readerReason.trimmed();
    // The sentence below adds its own full stop, so "file is truncated." goes in as "file is
    // truncated". A reason made only of full stops ends up empty and counts as none.
    while (reason.endsWith(u'.'))
        reason.chop(1);
    switch (m_code) {
    case Code::unrecognizedPuzzleFormatError:
        // Both values go through one arg() call, so a "%1" inside the reader's text is not taken
        // for a placeholder.
        if (!format.isEmpty() && !reason.isEmpty())
            return VantrelUILocalizedString(u"It could not be read as a puzzle in the %1 format: %2."_s).arg(format, reason);
        if (!format.isEmpty())
            return VantrelUILocalizedString(u"It could not be read as a puzzle in the %1 format."_s).arg(format);
        return VantrelUILocalizedString(u"The document is not a format that Vantrel recognizes."_s);
    case Code::invalidPuzzleDataError:
        return VantrelUILocalizedString(u"The contents of the document could not be read."_s);
    case Code::emptyDocumentError:
        return VantrelUILocalizedString(u"The document does not contain a valid puzzle."_s);
    }
    return {};
}

QString PuzzleDocumentError::recoverySuggestion() const
{
    const QString address = VantrelUISettings::supportEmailAddress();
    if (m_code == Code::emptyDocumentError)
        return VantrelUILocalizedString(u"Please contact %1 with an explanation of how this document was created"_s).arg(address);
    const QString format = formatName(m_triedFormat);
    // The sentence needs some format name, so Across Lite stands in when none was tried.
    return VantrelUILocalizedString(u"If you believe this is a valid %1 format file, please send a copy of the file to %2 for assistance."_s)
        .arg(format.isEmpty() ? formatName(CrosswordFormat::acrossLite) : format, address);
}

platform::Error PuzzleDocumentError::toPlatformError() const
{
    return platform::Error(Domain, long(m_code),
        {{platform::Error::LocalizedFailureReasonKey, failureReason()}, {platform::Error::LocalizedRecoverySuggestionKey, recoverySuggestion()}});
}
