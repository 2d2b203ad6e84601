// The settings window's sync server: the address, the user name and the password in the keyring, Connect and Sign Out.

#include <Vantrel/Preferences/PreferenceWindowController.h>

#include <Vantrel/App/VantrelStrings.h>

#include <VantrelFoundation/Cloud/VTCloudSyncSettings.h>
#include <VantrelFoundation/Sync/VTCloudSyncBackend.h>
#include <VantrelFoundation/Sync/VTCloudSyncCoordinator.h>

#include <Platform/Core/Cloud/CloudContainer.h>
#include <Platform/Core/Defaults/UserDefaults.h>
#include <Platform/Core/Dispatch/MainQueue.h>
#include <Platform/Core/Dispatch/WorkerPool.h>
#include <Platform/Core/Errors/Error.h>
#include <Platform/Core/Notifications/NotificationCenter.h>

#include <QFutureWatcher>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

using namespace Qt::StringLiterals;

void PreferenceWindowController::updateSyncServerFields()
{
    if (!isWindowLoaded())
        return;
    // Shows the address exactly as stored, or an empty field when nothing is stored.
    m_outlets.syncServerField->setText(platform::UserDefaults::standard().stringForKey(VTCloudSyncSettings::serverAddressDefaultKey).value_or(QString()));
    m_outlets.syncUserNameField->setText(VTCloudSyncSettings::userName());
    refreshStoredPasswordHint();
}

void PreferenceWindowController::refreshStoredPasswordHint()
{
    // The keyring may block (a locked collection asks the desktop to unlock it): never on the main thread.
    platform::WorkerPool::shared().run([self = QPointer(this)](std::stop_token) {
        // Only whether a password exists goes back to the main thread, not the password itself.
        const bool stored = VTCloudSyncSettings::storedPassword().has_value();
        platform::MainQueue::async([self, stored] {
            // The window is checked again here, since the controller may have gone while the
            // keyring was being read.
            if (self && self->isWindowLoaded())
                self->m_outlets.syncPasswordField->setPlaceholderText(stored ? VantrelLocalizedString(u"Stored in your keyring"_s) : QString());
        });
    });
}

// The text must be set before the status update, which hides the account's explanation while this
// field has text. An empty text therefore lets the explanation return when the account is not
// available.
void PreferenceWindowController::showSyncResult(const QString &text)
{
    m_outlets.syncResultField->setText(text);
    updateCloudAccountStatusDisplay();
}

// Works in stages: the input is checked here, the password is stored on a worker,
// syncPasswordStored() asks the server about the account, and checkSyncDatabase() tries its
// database. Nothing is stored if the address or user name is rejected.
void PreferenceWindowController::connectSyncServer()
{
    // Strict parsing makes a malformed address invalid, where Qt's tolerant mode would try to
    // repair it.
    const QUrl address(m_outlets.syncServerField->text().trimmed(), QUrl::StrictMode);
    if (!VTCloudSyncSettings::isAcceptableServerAddress(address)) {
        showSyncResult(VantrelLocalizedString(u"Enter the sync server’s address, beginning with https:// (or http:// for a server on this computer)."_s));
        return;
    }
    const QString userName = m_outlets.syncUserNameField->text().trimmed();
    if (userName.isEmpty()) {
        showSyncResult(VantrelLocalizedString(u"Enter your user name on the sync server."_s));
        return;
    }
    // Stored before the password, because the keyring item is named by the user name.
    VTCloudSyncSettings::setServer(address, userName);
    // Shows the address and name as they are now kept, without the spaces trimmed from the input.
    m_outlets.syncServerField->setText(VTCloudSyncSettings::serverAddress().toString());
    m_outlets.syncUserNameField->setText(userName);
    // Copied before the field is cleared, so the password does not stay visible in the window's
    // controls while connecting.
    const QString typed = m_outlets.syncPasswordField->text();
    m_outlets.syncPasswordField->clear();
    // Stays disabled so that a second attempt cannot overlap this one; the handlers of each later
    // stage enable it again.
    m_outlets.syncConnectButton->setEnabled(false);
    showSyncResult(VantrelLocalizedString(u"Connecting…"_s));
    platform::WorkerPool::shared().run([self = QPointer(this), typed](std::stop_token) {
        // An empty field means the password already in the keyring is to be used, so it counts as
        // stored and nothing is written. Storing may block, which is why it runs on a worker.
        const bool stored = typed.isEmpty() || VTCloudSyncSettings::storePassword(typed);
        platform::MainQueue::async([self, stored] {
            if (self)
                self->syncPasswordStored(stored);
        });
    });
}

// Continues on the main thread once the keyring has answered. A failure ends the attempt before
// the server is asked.
void PreferenceWindowController::syncPasswordStored(bool stored)
{
    if (!stored) {
        m_outlets.syncConnectButton->setEnabled(true);
        showSyncResult(VantrelLocalizedString(u"Vantrel could not store the password in your keyring."_s));
        return;
    }
    refreshStoredPasswordHint();
    // Lets this window ask for the account's availability again, now that the address, name and
    // password are in place.
    platform::NotificationCenter::defaultCenter().post(VTCloudCoordinator::accountChangedNotification);
    const auto database = platform::CloudContainer::containerWithIdentifier(VTCloudSyncBackend::containerIdentifier)->privateCloudDatabase();
    auto *watcher = new QFutureWatcher<platform::CloudAccountCheck>(this);
    // The database lives until its answer came; the watcher goes with this window.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, database, userName = VTCloudSyncSettings::userName()] {
        watcher->deleteLater();
        if (watcher->future().resultCount() == 0) {
            m_outlets.syncConnectButton->setEnabled(true);
            return;
        }
        const platform::CloudAccountCheck check = watcher->result();
        // The button is still disabled on this path; checkSyncDatabase() enables it when its own
        // answer comes.
        if (check.status == platform::CloudAccountStatus::available) {
            // A running coordinator keeps the server it was made for.
            const QString running = VTCloudSyncBackend::coordinatedSyncTarget();
            checkSyncDatabase(database,
                !running.isEmpty() && running != VTCloudSyncSettings::syncTarget()
                    ? VantrelLocalizedString(u"Vantrel syncs with the new server after it restarts."_s)
                    : VantrelLocalizedString(u"Connected as %1."_s).arg(userName));
            return;
        }
        m_outlets.syncConnectButton->setEnabled(true);
        switch (check.status) {
        case platform::CloudAccountStatus::restricted:
            showSyncResult(VantrelLocalizedString(u"The server refused the user name or password."_s));
            break;
        case platform::CloudAccountStatus::noAccount:
            showSyncResult(VantrelLocalizedString(u"Enter your password on the sync server."_s));
            break;
        // Other states are reported as a connection failure, with the error's own text when there
        // is one.
        default:
            showSyncResult(VantrelLocalizedString(u"The sync server could not be reached: %1"_s)
                               .arg(check.error ? check.error->localizedDescription() : VantrelLocalizedString(u"it did not answer."_s)));
            break;
        }
    });
    watcher->setFuture(database->checkAccount());
}

// Saving the record zone serves as the test: it creates the zone if needed and fails if the
// account may not use the database. connectedText is shown only when that succeeds.
void PreferenceWindowController::checkSyncDatabase(const std::shared_ptr<platform::CloudDatabase> &database, const QString &connectedText)
{
    // An account that works is not enough: every record goes to its sync database, which may be missing (and not
    // the account's to create) or closed to it.
    auto *watcher = new QFutureWatcher<platform::CloudRecordZone>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, database, connectedText] {
        watcher->deleteLater();
        // Before the try block, so the button comes back whether the save worked or threw.
        m_outlets.syncConnectButton->setEnabled(true);
        try {
            const QFuture<platform::CloudRecordZone> future = watcher->future();
            (void)future.results(); // throws the failure
            if (future.resultCount() > 0)
                showSyncResult(connectedText);
        } catch (const platform::ErrorException &exception) {
            showSyncResult(
                VantrelLocalizedString(u"The account works, but Vantrel cannot use its sync database: %1"_s).arg(exception.error().localizedDescription()));
        } catch (const std::exception &exception) {
            showSyncResult(
                VantrelLocalizedString(u"The account works, but Vantrel cannot use its sync database: %1"_s).arg(QString::fromUtf8(exception.what())));
        }
    });
    // Started after the handler is connected, so a save that finishes immediately is still
    // noticed.
    watcher->setFuture(database->saveRecordZone(platform::CloudRecordZone(VTCloudSyncCoordinator::zoneName)));
}

// Clears the fields at once, then removes the stored password on a worker, since the keyring may
// block, and finishes on the main thread.
void PreferenceWindowController::signOutOfSyncServer()
{
    m_outlets.syncPasswordField->clear();
    // Removes the last Connect's message, which would otherwise keep the account's explanation
    // hidden.
    showSyncResult({});
    platform::WorkerPool::shared().run([self = QPointer(this)](std::stop_token) {
        VTCloudSyncSettings::removeStoredPassword();
        platform::MainQueue::async([self] {
            // The user name goes after the password: the keyring item is named by it.
            VTCloudSyncSettings::clearUserName();
            // Posted only after both password and name are gone, so those who ask again see the
            // signed-out state. This happens even if the controller no longer exists; only the
            // field update needs it.
            platform::NotificationCenter::defaultCenter().post(VTCloudCoordinator::accountChangedNotification);
            if (self)
                self->updateSyncServerFields();
        });
    });
}
