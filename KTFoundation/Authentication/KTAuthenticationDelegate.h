#pragma once

#include <KTFoundation/ktfoundation_export.h>

#include <KTFoundation/Authentication/KTAuthenticationCredential.h>

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class KTAuthentication;

/**
 * What authentication objects and requests ask for credentials: the application answers, from the keyring or
 * by asking the user. Called on the main thread.
 */
class KTFOUNDATION_EXPORT KTAuthenticationDelegate
{
public:
    using ResponseHandler = std::function<void(std::shared_ptr<KTAuthenticationCredential> credential, bool userCanceled)>;

    virtual ~KTAuthenticationDelegate();

    /** The status of `authentication` changed. */
    virtual void authenticationStatusDidChange(const std::shared_ptr<KTAuthentication> &authentication) = 0;
    virtual std::optional<QString> usernameForBasicHTTPAuth() const { return std::nullopt; }
    virtual void setUsernameForBasicHTTPAuth(const std::optional<QString> &) { }
    virtual std::optional<QString> passwordForBasicHTTPAuth() const { return std::nullopt; }
    virtual void setPasswordForBasicHTTPAuth(const std::optional<QString> &) { }
    /**
     * Obtain a credential of `kind`, for example by asking the user with the existing credential's user name filled
     * in; answer exactly once through `responseHandler`, with the credential or with `userCanceled` true.
     */
    virtual void authenticationCredentialNeeded(
        KTAuthenticationCredential::Kind kind, const std::shared_ptr<KTAuthenticationCredential> &existingCredential, ResponseHandler responseHandler)
        = 0;
};
