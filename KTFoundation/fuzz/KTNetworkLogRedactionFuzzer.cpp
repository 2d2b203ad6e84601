// Feeds arbitrary text through the network log's redaction, as content and as a URL, with a set of secrets
// taken from the input itself. Each call must stay linear: an input that takes more than a few milliseconds per
// kilobyte is reported as a slow unit (-report_slow_units) or, past the time-out, as a hang.

#include <KTFoundation/HTTP/KTNetworkLogRedaction.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    // The input's first line names the secrets, separated by tabs; the rest is the logged text.
    const qsizetype lineEnd = bytes.indexOf('\n');
    const QString secretsLine = QString::fromUtf8(lineEnd < 0 ? QByteArray() : bytes.left(lineEnd));
    const QString text = QString::fromUtf8(lineEnd < 0 ? bytes : bytes.mid(lineEnd + 1));
    QStringList secrets = secretsLine.split(u'\t', Qt::SkipEmptyParts);
    secrets << QStringLiteral("p@ss word") << QStringLiteral("t0k\"en");

    const QString content = ktRedactedContent(text, secrets);
    for (const QString &secret : std::as_const(secrets)) {
        // A secret of letters and digits that survives is a failure of the rule, unless the replacement texts
        // themselves hold it (other secrets may be joined with a replacement into a new occurrence).
        const bool plain = std::all_of(secret.begin(), secret.end(), [](QChar c) { return c.isLetterOrNumber(); });
        if (plain && secret.size() > 2 && content.contains(secret) && !KTRedactedSecretText.contains(secret) && !KTRedactedText.contains(secret))
            __builtin_trap();
    }
    (void)ktRedactedURLString(text, secrets);
    (void)ktOAuthEndpointNotice(text);
    return 0;
}
