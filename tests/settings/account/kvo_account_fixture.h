#pragma once

// A signed-out account service on the mock backend, with the fake clock, a preferences file in a
// temporary home and a browser that records what it is asked to open.

#include "kvo_account_mock_backend.h"
#include "kvo_fake_clock.h"
#include "kvo_task_wait.h"

#include "settings/account/kvo_account_config.h"
#include "settings/account/kvo_account_service.h"
#include "settings/account/kvo_backend_client.h"
#include "settings/account/kvo_url_opener.h"
#include "store/kvo_preferences.h"
#include "util/kvo_http_client.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <gtest/gtest.h>

class KvoRecordingOpener final : public KvoUrlOpener {
public:
    bool openUrl(const QUrl& url) override {
        opened.append(url);
        return opens;
    }
    QList<QUrl> opened;
    bool opens = true;
};

inline const QString kvoMockUserId = QStringLiteral("u-1");
inline const QString kvoMockEmail = QStringLiteral("coach@example.test");
inline const QString kvoMockPassword = QStringLiteral("pw-very-secret-1");

class AccountFixture {
public:
    AccountFixture() : mock(clock), http(clock) {
        mock.addUser({kvoMockUserId,
                      kvoMockEmail,
                      kvoMockPassword,
                      KvoJson{{"full_name", "Coach Anna"}},
                      {QStringLiteral("email")}});
        mock.setProfile(kvoMockUserId, KvoJson{{"display_name", "Anna"}});
        EXPECT_TRUE(mock.start());
        preferencesPath = home.filePath(QStringLiteral("kvo_preferences.json"));
        preferences = std::make_unique<KvoPreferences>(preferencesPath);
        preferences->setString(QString::fromLatin1(kvoAccountBackendUrlKey), mock.baseUrl());
        preferences->setString(QString::fromLatin1(kvoAccountBackendKeyKey),
                               QString::fromLatin1(KvoAccountMockBackend::apiKey));
    }
    ~AccountFixture() {
        service.reset();
        mock.stop();
    }

    // Builds the service the way the program's start does.
    KvoSupabaseAccountService& startService() {
        std::unique_ptr<KvoAccountService> made = kvoCreateAccountService(
            kvoReadAccountConfig(*preferences, {}), *preferences, http, clock, opener);
        service.reset(static_cast<KvoSupabaseAccountService*>(made.release()));
        changes = std::make_unique<QSignalSpy>(service.get(), &KvoAccountService::changes);
        recoveries =
            std::make_unique<QSignalSpy>(service.get(), &KvoAccountService::passwordRecoveryRequests);
        // The first event: the state as started.
        EXPECT_TRUE(kvoRunUntil([this] { return changes->count() > 0; }, 30000));
        changes->clear();
        return *service;
    }
    KvoBackendClient& client() { return service->client(); }

    void signIn() {
        kvoWait(service->signIn(kvoMockEmail, kvoMockPassword));
        mock.clearLog();
    }

    // What a browser does with a backend address: fetch it and follow the answer's Location.
    QString browse(const QUrl& url) {
        KvoHttpRequest request;
        request.url = url;
        const KvoHttpResponse response = kvoWait(http.send(request));
        EXPECT_EQ(response.status, 302) << response.body.toStdString();
        return QString::fromUtf8(response.header("location"));
    }

    std::optional<QString> storedFlow() const {
        return preferences->getString(QString::fromLatin1(kvoAccountPkceFlowKey));
    }
    std::optional<QString> storedSession() const {
        return preferences->getString(QString::fromLatin1(kvoAccountSessionKey));
    }

    QTemporaryDir home;
    QString preferencesPath;
    KvoFakeClock clock;
    KvoAccountMockBackend mock;
    std::unique_ptr<KvoPreferences> preferences;
    KvoHttpClient http;
    KvoRecordingOpener opener;
    std::unique_ptr<KvoSupabaseAccountService> service;
    std::unique_ptr<QSignalSpy> changes;
    std::unique_ptr<QSignalSpy> recoveries;
};

// Awaits the task and drops its failure (for calls whose effects a test checks instead).
inline QCoro::Task<> kvoIgnoringErrors(QCoro::Task<> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception&) {
    }
}

// The value of a query key in a URL.
inline QString kvoQueryOf(const QUrl& url, const QString& key) {
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}
