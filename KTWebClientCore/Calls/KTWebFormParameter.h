#pragma once

#include <KTWebClientCore/ktwebclientcore_export.h>

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

/**
 * One field of a URL-encoded form: a name and a value of bytes. Parameters have identity (two are the same only
 * when they are the same object), so they are held by std::shared_ptr.
 */
class KTWEBCLIENTCORE_EXPORT KTWebFormParameter
{
public:
    KTWebFormParameter(QString name, QByteArray value);

    static std::shared_ptr<KTWebFormParameter> parameterWithName(const QString &name, const QByteArray &value);
    /** The value is the UTF-8 bytes of `value`. */
    static std::shared_ptr<KTWebFormParameter> parameterWithName(const QString &name, const QString &value);
    /**
     * The parameters of `text` split at "&", each piece at "=" (the second part is the value, further parts are
     * dropped); nothing is decoded, and an empty piece gives a parameter with empty name and value.
     */
    static QList<std::shared_ptr<KTWebFormParameter>> parametersWithKeyValueString(const QString &text);

    QString parameterName;
    QByteArray parameterValue;

    /**
     * "name=value": the name in the text form encoding (a space as "+", non-ASCII letters kept), the value in
     * the byte form encoding. An empty name gives "=". `abbreviatedForLog` cuts a value past 500 bytes to its
     * first 500, followed by "[...N more bytes...]".
     */
    QString keyValueStringForWebFormURLRequest(bool abbreviatedForLog) const;
    QString keyValueStringForWebFormURLRequest() const { return keyValueStringForWebFormURLRequest(false); }
    QString keyValueStringForWebFormURLLogging() const { return keyValueStringForWebFormURLRequest(true); }
    /** The log form. */
    QString description() const { return keyValueStringForWebFormURLLogging(); }
};
