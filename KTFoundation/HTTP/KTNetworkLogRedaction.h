#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <QString>
#include <QStringList>

#include <optional>

/**
 * The rules by which anything the HTTP layer logs is stripped of credentials, shared by every log line that
 * names a URL or shows an exchange's content so the process has one rule.
 *
 * Secrets are looked for raw and in every form they travel in: percent-encoded as a URL parameter value, as
 * URL-query and path text, WWW-form encoded (a space as "+"), XML-escaped and JSON-escaped.
 */

/** Replaces URL parts and query values. */
KTFOUNDATION_EXPORT extern const QString KTRedactedText;
/** Replaces a secret. */
KTFOUNDATION_EXPORT extern const QString KTRedactedSecretText;

/** The query parameter names whose values are hidden, compared in lower case. */
KTFOUNDATION_EXPORT const QStringList &ktSensitiveQueryParameterNames();

/** The distinct texts under which `secret` can appear in a log, longest first; none for an empty secret. */
KTFOUNDATION_EXPORT QStringList ktLoggedFormsOfSecret(const QString &secret);

/**
 * `text` with every logged form of every secret replaced by "[password]", in one pass over the text; forms
 * that overlap (one secret inside or across another) become one "[password]", so no part of either shows.
 */
KTFOUNDATION_EXPORT QString ktRedactSecrets(const QString &text, const QStringList &secrets);

/**
 * `bytes` with every logged form of every secret, as UTF-8 and (where it fits) Latin-1 bytes, replaced by the
 * UTF-8 bytes of "[password]"; overlapping forms become one. For content shown as bytes rather than text.
 */
KTFOUNDATION_EXPORT QByteArray ktRedactSecretsInBytes(const QByteArray &bytes, const QStringList &secrets);

/**
 * A URL's text with its user and password, and the values of its sensitive query parameters, replaced by
 * "[redacted]" (names kept as written, the query rebuilt by the URL rules), then every secret replaced. Text that
 * is no URL keeps its form, apart from the secrets.
 */
KTFOUNDATION_EXPORT QString ktRedactedURLString(const QString &urlText, const QStringList &secrets = {});

/**
 * An exchange's content with every secret replaced, then every credential-like pair ("password=…" and a JSON
 * member "password": "…", escaped characters included) reduced to its name, "=" and "[redacted]". Empty content
 * stays empty.
 */
KTFOUNDATION_EXPORT QString ktRedactedContent(const QString &content, const QStringList &secrets);

/**
 * The notice that replaces the whole content of an exchange with an outside OAuth token endpoint, when
 * `redactedRequestURLText` names one. The endpoints' hosts are the settings "KTGoogleOAuthHost" and
 * "KTTumblrHost" (no built-in value), followed by "/o/oauth2/token" and "/oauth/access_token".
 */
KTFOUNDATION_EXPORT std::optional<QString> ktOAuthEndpointNotice(const QString &redactedRequestURLText);
