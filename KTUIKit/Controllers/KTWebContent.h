#pragma once

#include <QString>
#include <QUrl>

/** What a web content view controller shows: an HTML document held as a string, a page on the network, or a local file. */
struct KTWebContent
{
    enum class Kind { htmlContent, remoteWebContent, localWebContent };

    Kind kind = Kind::htmlContent;
    /** The whole document (htmlContent). */
    QString html;
    /** The base URL of htmlContent (usually none), or the page or file. */
    QUrl url;

    static KTWebContent htmlContent(const QString &html, const QUrl &baseURL = {}) { return {Kind::htmlContent, html, baseURL}; }
    static KTWebContent remoteWebContent(const QUrl &url) { return {Kind::remoteWebContent, {}, url}; }
    static KTWebContent localWebContent(const QUrl &url) { return {Kind::localWebContent, {}, url}; }

    bool operator==(const KTWebContent &) const = default;
};
