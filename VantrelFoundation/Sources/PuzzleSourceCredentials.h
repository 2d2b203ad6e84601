#pragma once

#include <VantrelFoundation/vantrelfoundation_export.h>

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class PuzzleSource;

namespace platform
{
class UserDefaults;
}

/**
 * Where a subscription publication keeps its subscriber's sign-in: the secret in keyring items named
 * `keychainItemName` (one per account; the New York Times uses the fixed account "AuthenticationCookies" and keeps
 * its sign-in cookie there), the user name of the others in the user defaults under `usernameDefaultsKey`.
 * Item names, accounts and keys are stored forms, used exactly as given.
 *
 * The five descriptions are constants. The operations call the keyring (KTKeychain), which blocks until it
 * answers, and report no error: a failed search reads as no accounts, a failed read as no secret.
 */
struct VANTRELFOUNDATION_EXPORT PuzzleSourceCredentials
{
    QString sourceUniqueIdentifier;
    QString keychainItemName;
    /** The account of every item, when it is not a user name. */
    std::optional<QString> fixedAccountName;
    std::optional<QString> usernameDefaultsKey;
    /** Defaults keys in which earlier versions kept credentials. */
    QStringList legacyDefaultsKeys;
    /** The names the publication goes by: matched against source names, and the source of the legacy item names. */
    QStringList names;

    bool operator==(const PuzzleSourceCredentials &) const = default;

    static const PuzzleSourceCredentials &newYorkTimes();
    static const PuzzleSourceCredentials &avClub();
    static const PuzzleSourceCredentials &inkubator();
    static const PuzzleSourceCredentials &crosswordNation();
    static const PuzzleSourceCredentials &orluneCrosswords();
    /** The five, in the order above. */
    static const QList<PuzzleSourceCredentials> &all();

    /** The first description whose source identifier is `identifier`. */
    static std::optional<PuzzleSourceCredentials> forSourceWithUniqueIdentifier(const QString &identifier);
    /** The AV Club's for every AV Club source, the New York Times' for every New York Times source, else by identifier. */
    static std::optional<PuzzleSourceCredentials> forSource(const PuzzleSource &source);
    /**
     * The credentials a publication or source name stands for. Names compare with white space runs as one space,
     * typographic single quotes as the ASCII apostrophe, and case, diacritics and width folded. A listed source
     * of that name (or display name) that has credentials wins; then the publications' own names.
     */
    static std::optional<PuzzleSourceCredentials> matching(const QString &sourceName, const QList<std::shared_ptr<PuzzleSource>> &among);

    /** "Vantrel: " and each name, without the current item name and duplicates, in the order of the names. */
    QStringList legacyKeychainItemNames() const;
    /** The accounts of every item named `keychainItemName`. */
    QStringList storedKeychainAccountNames() const;
    /** The secret of `account`, moved over from a legacy item name when only one of those holds it. */
    std::optional<QString> storedPassword(const QString &account) const;
    /** An item under the current or a legacy name, or a legacy defaults key. */
    bool hasLinkedAccount(const platform::UserDefaults &defaults) const;
    /** An item under the current name, or the user name key or a legacy defaults key. */
    bool hasStoredCredentials(const platform::UserDefaults &defaults) const;
    /** Removes the items under the current name and the defaults keys; legacy items stay. */
    void removeStoredCredentials(platform::UserDefaults &defaults) const;
};

/** A link asking to forget a publication's sign-in: "vantrel://reset-auth?source=<name>". */
struct VANTRELFOUNDATION_EXPORT PuzzleSourceCredentialResetRequest
{
    /** Absent when the link names no source; the caller must handle that. */
    std::optional<QString> sourceName;

    bool operator==(const PuzzleSourceCredentialResetRequest &) const = default;

    /** "vantrel". */
    static const QString urlScheme;
    /** The request of a reset link; nothing for a link of another scheme or host (or path, without a host). */
    [[nodiscard]] static std::optional<PuzzleSourceCredentialResetRequest> fromURL(const QUrl &url);
};
