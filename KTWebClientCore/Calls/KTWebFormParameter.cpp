/*
 * Holds one form field and renders it as a name=value piece, whole for a request body or shortened
 * for a log. Text values are turned into UTF-8 bytes on the way in, so the size limit and the
 * value encoder work on bytes alone.
 */
#include "KTWebFormParameter.h"

#include <KTWebClientCore/Encodings/KTWebEncodings.h>

using namespace Qt::StringLiterals;

namespace
{

constexpr qsizetype LoggedValueBytes = 500;

} // namespace

KTWebFormParameter::KTWebFormParameter(QString name, QByteArray value)
    : parameterName(std::move(name))
    , parameterValue(std::move(value))
{
}

std::shared_ptr<KTWebFormParameter> KTWebFormParameter::parameterWithName(const QString &name, const QByteArray &value)
{
    return std::make_shared<KTWebFormParameter>(name, value);
}

std::shared_ptr<KTWebFormParameter> KTWebFormParameter::parameterWithName(const QString &name, const QString &value)
{
    return std::make_shared<KTWebFormParameter>(name, value.toUtf8());
}

QList<std::shared_ptr<KTWebFormParameter>> KTWebFormParameter::parametersWithKeyValueString(const QString &text)
{
    QList<std::shared_ptr<KTWebFormParameter>> parameters;
    const QStringList pieces = text.split(u'&');
    for (const QString &piece : pieces) {
        // The split keeps empty parts, so at(0) exists even for an empty piece. "a" without "="
        // gives the name a and an empty value.
        const QStringList parts = piece.split(u'=');
        const QString value = parts.size() > 1 ? parts.at(1) : QString();
        parameters.append(std::make_shared<KTWebFormParameter>(parts.at(0), value.toUtf8()));
    }
    return parameters;
}

QString KTWebFormParameter::keyValueStringForWebFormURLRequest(bool abbreviatedForLog) const
{
    const QString name = stringEncodedForWWWFormURLEncoding(parameterName);
    // The value is dropped along with the missing name. Callers can compare with "=" to recognise
    // this case.
    if (name.isEmpty())
        return u"="_s;
    QString value;
    if (abbreviatedForLog && parameterValue.size() > LoggedValueBytes) {
        // The cut comes before the encoding, so the limit counts raw bytes: a value of 620 bytes
        // shows its first 500 and "[...120 more bytes...]". The note is added afterwards and stays
        // readable.
        value = wwwFormURLEncodedString(parameterValue.left(LoggedValueBytes)) + u"[...%1 more bytes...]"_s.arg(parameterValue.size() - LoggedValueBytes);
    } else {
        value = wwwFormURLEncodedString(parameterValue);
    }
    return name + u'=' + value;
}
