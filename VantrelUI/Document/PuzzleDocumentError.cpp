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
    return "puzzle document error";
}

QString PuzzleDocumentError::failureReason() const
{
    switch (m_code) {
    case Code::unrecognizedPuzzleFormatError:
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
    return VantrelUILocalizedString(u"If you believe this is a valid Across Lite format file, please send a copy of the file to %1 for assistance."_s)
        .arg(address);
}

platform::Error PuzzleDocumentError::toPlatformError() const
{
    return platform::Error(Domain, long(m_code),
        {{platform::Error::LocalizedFailureReasonKey, failureReason()}, {platform::Error::LocalizedRecoverySuggestionKey, recoverySuggestion()}});
}
