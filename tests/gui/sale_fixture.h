#pragma once

#include "gui_support.h"

#include "api/catalogue.h"
#include "api/session.h"
#include "api/till.h"
#include "async.h"
#include "platform/folders.h"
#include "screens/sale/sale_state.h"
#include "support/sandbox_runner.h"
#include "support/test_folders.h"
#include "support/wait_task.h"

#include <QFile>
#include <QStandardPaths>
#include <QUrl>

// Types text as a keyboard would, letter by letter; QTest::keyClicks takes Latin-1 alone.
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar letter : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(letter), Qt::NoModifier);
}

// A signed-in session against a sandbox, throw-away folders and keyring, and the sale screen's
// state; shared by the sale screen's suites.
class SaleFixture
{
public:
    static inline const QString owner = QStringLiteral("owner@zelvora.test");
    // Good 42 of the demo seed: its own barcode and SKU, sold by the pack.
    static inline const QString code42 = QStringLiteral("6261000000429");
    static inline const QString sku42 = QStringLiteral("ZL-00042");
    // One code on two goods.
    static inline const QString sharedCode = QStringLiteral("6260009999994");

    std::unique_ptr<SandboxRunner> sandbox;
    std::shared_ptr<MemoryStore> store;
    std::shared_ptr<TestFolders> folders;
    std::unique_ptr<Session> session;

    bool startSandbox()
    {
        QStandardPaths::setTestModeEnabled(true);
        sandbox = std::make_unique<SandboxRunner>();
        return sandbox->start();
    }

    // A fresh shop, folders and keyring; signed in as `email` unless it is empty.
    void reset(const QString &email = owner)
    {
        sandbox->reset();
        store = std::make_shared<MemoryStore>();
        platform::provide<SecureStore>(store);
        folders = std::make_shared<TestFolders>();
        platform::provide<Folders>(folders);
        session = std::make_unique<Session>(sandbox->baseUrl());
        if (!email.isEmpty())
            waitTask(session->signIn(email, SandboxRunner::defaultPassword()));
    }

    // The state started, with its setup loaded and its price list synchronised.
    static bool ready(SaleScreenState &state)
    {
        return QTest::qWaitFor(
            [&] {
                return state.phase() == SalePhase::ready && !state.catalogue().isEmpty()
                    && state.catalogue().wholeAt();
            },
            15000);
    }

    // The paths (with their decoded queries) of the requests the till made below one path.
    QStringList requests(const QString &path) const
    {
        QStringList found;
        const json::Json all = *json::parse(sandbox->requests());
        for (const json::Json &request : all.at("data")) {
            const QString full = QString::fromStdString(request.value("path", ""));
            QString decoded = full;
            decoded.replace(QLatin1Char('+'), QLatin1Char(' '));
            decoded = QUrl::fromPercentEncoding(decoded.toUtf8());
            if (decoded.contains(QStringLiteral("/api/v1") + path))
                found << decoded;
        }
        return found;
    }

    // The client keys of the till's POSTs to one path, in order.
    QStringList keysPosted(const QString &path) const
    {
        QStringList keys;
        const json::Json all = *json::parse(sandbox->requests());
        for (const json::Json &request : all.at("data"))
            if (request.value("method", "") == "POST"
                && request.value("path", "") == "/api/v1" + path.toStdString())
                keys << QString::fromStdString(
                    json::Json::parse(request.at("body").get<std::string>())
                        .value("client_key", ""));
        return keys;
    }

    QString copyPath() const
    {
        return folders->appSupport() + QStringLiteral("/") + SaleScreenState::setupCopyName;
    }

    PosItem item(SaleScreenState &state, qint64 variantId) const
    {
        return state.catalogue().find(variantId).value_or(PosItem());
    }
};
