#pragma once

#include <VantrelUI/vantrelui_export.h>

#include <KTFoundation/Authentication/KTAuthentication.h>

#include <QString>

#include <memory>
#include <optional>

class PuzzleDownloader;

/**
 * The sign-in of a subscription source that takes a user name and a password: they reach the service through
 * the download URL's placeholders or, when the source has a POST template, in a posted form.
 *
 * The template fills exactly two strings, the user name and then the password: "%@" in turn, or "%1$@" and
 * "%2$@" by position, with "%%" for a percent sign. Each value is percent-encoded as in the URL placeholders,
 * so a form decoder reads back what was typed. A template with any other conversion, or with more than two,
 * sends no form (a log line names the source).
 *
 * Made by the aggregator for one downloader (held weakly); applyAuthentication() may run on the download's
 * worker while the credentials change on the main thread only between downloads.
 */
class VANTRELUI_EXPORT PuzzleSourceAuthentication : public KTAuthentication
{
public:
    static std::shared_ptr<PuzzleSourceAuthentication> make();

    std::shared_ptr<PuzzleDownloader> puzzleDownloader() const { return m_puzzleDownloader.lock(); }
    void setPuzzleDownloader(const std::weak_ptr<PuzzleDownloader> &downloader) { m_puzzleDownloader = downloader; }

    /** Takes the current credential's user name and password, then posts the source's form when it has one. */
    bool applyAuthentication(KTHTTPRequest &request) override;

    /**
     * The form of `postTemplate` with `username` and `password` encoded in it; nothing for a template this
     * class refuses (see the class).
     */
    [[nodiscard]] static std::optional<QString> formBody(const QString &postTemplate, const QString &username, const QString &password);

protected:
    PuzzleSourceAuthentication() = default;

private:
    std::weak_ptr<PuzzleDownloader> m_puzzleDownloader;
};

/**
 * The New York Times' sign-in: its session cookie, kept as the persistence token, goes into every request as its
 * "Cookie" field. A credential's password (what the web sign-in captured) replaces the token.
 */
class VANTRELUI_EXPORT NewYorkTimesAuthentication : public PuzzleSourceAuthentication
{
public:
    static std::shared_ptr<NewYorkTimesAuthentication> make();

    bool applyAuthentication(KTHTTPRequest &request) override;

protected:
    NewYorkTimesAuthentication() = default;
};
