#pragma once

#include "config.h"
#include "json.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>

enum class UpdateStage { none, downloading, ready, installing, failed };

// A newer build offered by the release manifest. Immutable once read.
struct Release
{
    QString version; // "1.0.7"
    qint64 build = 0;
    qint64 size = 0; // bytes
    QString sha256; // lower-case hexadecimal
    QUrl url; // https, on the service's own host, ending in ".exe"
    qint64 requiredBuild = 0;

    // None unless `value` is an object that meets every acceptance rule; never throws.
    static std::optional<Release> parse(const json::Json &value, const QString &host);

    // The installer's file name in the temporary folder: "zelvora-till-setup-1.0.7.exe".
    QString fileName() const;
};

// Keeps the till up to date: checks the service's release manifest at start and every six
// hours, downloads a newer installer into the temporary folder, accepts it only when its size
// and SHA-256 digest match, and on request starts it and ends the program.
// Notifies `changed` after every change of stage or release.
class Updater : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds checkInterval {21600};
    static constexpr std::chrono::seconds manifestLimit {20};
    static constexpr std::chrono::seconds downloadHeadersLimit {30};
    static constexpr std::chrono::seconds defaultSilenceLimit {60};

    // `baseUrl` is the service's base URL: the manifest comes from it, and its host is the
    // only host a download may come from.
    explicit Updater(
        QString baseUrl, int currentBuild = config::buildNumber, QObject *parent = nullptr);
    ~Updater() override;

    UpdateStage stage() const { return m_stage; }
    const std::optional<Release> &release() const { return m_release; }
    // The downloaded installer that passed the test, while `stage` is ready or installing.
    const std::optional<QString> &installer() const { return m_installer; }
    int currentBuild() const { return m_currentBuild; }
    // True when the known release must be installed before the till may be used for long.
    bool required() const;

    // Starts the six-hourly check (once) and checks now.
    void start();
    // Runs one release check, or joins the one already running.
    QCoro::Task<> check();
    // Checks the installer once more, starts it and ends the program; false when it did not.
    QCoro::Task<bool> install();
    // Stops the timer; later stage changes are neither made nor announced.
    void dispose();

    // The TLS settings of the manifest and download requests (certificate authorities).
    void setSslConfiguration(const QSslConfiguration &configuration);
    // How long the download may stay silent before it is abandoned.
    void setSilenceLimit(std::chrono::milliseconds limit) { m_silenceLimit = limit; }

Q_SIGNALS:
    void changed();
    // A release check has ended, whatever its outcome.
    void checkFinished();

private:
    void _checkAside();
    QCoro::Task<> _check();
    QCoro::Task<std::optional<QString>> _download(Release release);
    QCoro::Task<bool> _matches(QString file, Release release);
    QCoro::Task<std::optional<QByteArray>> _fetchManifest();
    void _set(UpdateStage stage);
    // Removes the folder of the last download, with what it holds.
    void _dropDownloadFolder();

    QNetworkAccessManager m_network;
    QString m_baseUrl;
    int m_currentBuild;
    // None: the system's, which is loaded only when a request needs it, not at start-up.
    std::optional<QSslConfiguration> m_ssl;
    std::chrono::milliseconds m_silenceLimit {defaultSilenceLimit};
    UpdateStage m_stage = UpdateStage::none;
    std::optional<Release> m_release;
    std::optional<QString> m_installer;
    QTimer *m_timer = nullptr;
    bool m_checking = false;
    bool m_installBusy = false;
    bool m_released = false;
    QString m_downloadFolder; // the private folder of the last download, if any
};
