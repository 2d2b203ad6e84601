#pragma once

#include <KTWebClientCore/Calls/KTRESTCall.h>
#include <KTWebClientCore/Calls/KTWebFormMultipartSection.h>
#include <KTWebClientCore/Encodings/KTRequestParameters.h>

#include <QList>

/**
 * A REST call posting a multipart/form-data body built from ordered sections. The body is built on the first
 * read of postData() and kept; the log text is built with it, file contents abbreviated to a dump of their first
 * kilobyte and the values of sections whose names are redacted shown as their placeholders.
 */
class KTWEBCLIENTCORE_EXPORT KTWebFormPostingCall : public KTRESTCall, public KTFormParametersProviding
{
    friend class KTHTTPRequest;

public:
    static inline const QString kMultipartFormDataMimeType = QStringLiteral("multipart/form-data");

    virtual QString boundaryString() const;
    /** A new value also sets the content type again; an equal one changes nothing. */
    virtual void setBoundaryString(const QString &boundary);
    virtual QList<std::shared_ptr<KTWebFormMultipartSection>> multipartFormSections() const;
    virtual QString formDataLogString() const;

    virtual void addMultipartFormSection(const std::shared_ptr<KTWebFormMultipartSection> &section);
    /** Removes every occurrence of this very section. */
    virtual void removeMultipartFormSection(const std::shared_ptr<KTWebFormMultipartSection> &section);
    virtual void addStringFormSection(const QString &name, const std::optional<QString> &value, const std::optional<QString> &redactionPlaceholder);
    virtual void addStringFormSection(const QString &name, const std::optional<QString> &value);
    virtual void addFileFormSection(const QString &name, const QString &fileName, const QString &fileMIMEType, const QByteArray &fileData);
    /** Each section name with the contents of all sections of that name, in section order. */
    QMap<QString, QList<QByteArray>> formParametersAsKeyValueDictionary() const override;

    /** The stored body; when there is none, builds it from the sections (with the log text), stores and returns it. */
    std::optional<QByteArray> postData() const override;
    void setPostData(const std::optional<QByteArray> &data) override;
    /** The log text built with the body (building it first when no body is stored). */
    QString stringForLoggingRequestContent() const override;

protected:
    explicit KTWebFormPostingCall(const QUrl &url, std::optional<double> timeoutInterval = std::nullopt);

private:
    void updateContentType();

    QString m_boundaryString;
    QList<std::shared_ptr<KTWebFormMultipartSection>> m_multipartFormSections;
    QString m_formDataLogString;
};
