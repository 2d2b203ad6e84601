#pragma once

#include <Platform/Cloud/CouchRecordStore.h>
#include <Platform/Core/Errors/Error.h>

#include <LoopbackHTTPServer.h>

#include <gtest/gtest.h>

#include <QFuture>

namespace vantrel::test
{

/** The zone every test of the store works in. */
inline const platform::CloudRecordZoneID Zone {QStringLiteral("Puzzles")};

/** Runs the event loop until the future ends (the store's futures end on the main thread) and answers its value. */
template<typename T>
T awaitValue(QFuture<T> future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 30000)) << "the store's future did not end";
    return future.result();
}

/** The error a failed future ended with; a failure of the test when it succeeded. */
template<typename T>
platform::Error awaitError(QFuture<T> future)
{
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 30000)) << "the store's future did not end";
    try {
        future.waitForFinished();
        (void)future.result();
    } catch (const platform::ErrorException &exception) {
        return exception.error();
    }
    ADD_FAILURE() << "the operation succeeded";
    return {};
}

/** A record store for `user` at `address` whose keyring answers `password`. */
inline std::shared_ptr<platform::CouchCloudDatabase> makeStore(const QUrl &address, const QString &user, std::optional<QString> password)
{
    platform::CouchServerConfiguration configuration;
    configuration.address = address;
    configuration.userName = user;
    configuration.passwordProvider = [password] { return password; };
    return std::make_shared<platform::CouchCloudDatabase>(QStringLiteral("com.fenwary.vantrel.tests"), configuration);
}

} // namespace vantrel::test
