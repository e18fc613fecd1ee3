#include "updater.h"

#include "async.h"

#include "platform/folders.h"
#include "platform/launcher.h"
#include "platform/private_files.h"
#include "platform/registry.h"

#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <memory>
#include <stdexcept>

namespace {

// A check that could not be completed: no connection, a time limit, a broken transfer, a
// file that could not be written. The check ends and the next one tries again.
class CheckFailed : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

const QStringList installerArguments
    = {QStringLiteral("/VERYSILENT"), QStringLiteral("/SUPPRESSMSGBOXES"),
        QStringLiteral("/NORESTART"), QStringLiteral("/RELAUNCH=1")};

constexpr qint64 chunkSize = 256 * 1024;
constexpr qint64 maxManifest = 1024 * 1024;

// A JSON integer (not a number with a fraction) that fits in 64 bits.
std::optional<qint64> jsonInteger(const json::Json &value)
{
    if (value.is_number_unsigned()) {
        const auto u = value.get<quint64>();
        if (u > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    return std::nullopt;
}

std::optional<qint64> positiveInteger(const json::Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    const std::optional<qint64> value = jsonInteger(*it);
    if (!value || *value <= 0)
        return std::nullopt;
    return value;
}

std::optional<QString> matchingText(
    const json::Json &object, const char *key, const QRegularExpression &pattern)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    const QString text = json::toQString(it->get<std::string>());
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    return text;
}

// Length first: a wrong length skips reading the whole file. Only a regular file of this
// user's is read: a pipe planted at the name would hold the reading thread for ever.
bool fileMatches(const QString &path, qint64 size, const QString &sha256)
{
    QFile file;
    if (!privatefiles::openOwnFile(file, path) || file.size() != size)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return false;
    return QString::fromLatin1(hash.result().toHex()) == sha256;
}

struct PrivateCopy
{
    enum Outcome { verified, mismatch, unreadable } outcome = unreadable;
    QString path;
};

// Copies the installer into a new directory that only this user may write, hashing exactly the
// bytes written. The copy is what gets started: whatever happens to the downloaded file after
// this point, the program started is the one whose digest was just checked.
PrivateCopy copyVerified(const QString &source, const QString &folder, const QString &name,
    qint64 size, const QString &sha256)
{
    QFile in;
    if (!QFileInfo::exists(source))
        return {PrivateCopy::mismatch, {}};
    if (!privatefiles::openOwnFile(in, source))
        return {PrivateCopy::unreadable, {}};
    if (in.size() != size)
        return {PrivateCopy::mismatch, {}};

    QTemporaryDir dir(QDir(folder).filePath(QStringLiteral("zelvora-till-install-XXXXXX")));
    if (!dir.isValid())
        return {PrivateCopy::unreadable, {}};
    QFile out(dir.filePath(name));
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return {PrivateCopy::unreadable, {}};

    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 total = 0;
    while (true) {
        const QByteArray chunk = in.read(chunkSize);
        if (chunk.isEmpty())
            break;
        hash.addData(chunk);
        if (out.write(chunk) != chunk.size())
            return {PrivateCopy::unreadable, {}};
        total += chunk.size();
    }
    if (in.error() != QFileDevice::NoError)
        return {PrivateCopy::unreadable, {}};
    out.close();
    if (out.error() != QFileDevice::NoError)
        return {PrivateCopy::unreadable, {}};
    if (total != size || QString::fromLatin1(hash.result().toHex()) != sha256)
        return {PrivateCopy::mismatch, {}};
    // Read-only, so nothing of ours writes over it; executable, so it can be started.
    if (!out.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner))
        return {PrivateCopy::unreadable, {}};
    dir.setAutoRemove(false);
    return {PrivateCopy::verified, out.fileName()};
}

struct AbortableReply
{
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply;
    explicit AbortableReply(QNetworkReply *r)
        : reply(r, [](QNetworkReply *p) { p->deleteLater(); })
    {
    }
};

} // namespace

std::optional<Release> Release::parse(const json::Json &value, const QString &host)
{
    if (!value.is_object())
        return std::nullopt;
    static const QRegularExpression versionPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+\\.[0-9]+\\.[0-9]+")));
    static const QRegularExpression digestPattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));

    Release release;
    const auto version = matchingText(value, "version", versionPattern);
    const auto build = positiveInteger(value, "build");
    const auto size = positiveInteger(value, "size");
    const auto sha256 = matchingText(value, "sha256", digestPattern);
    if (!version || !build || !size || !sha256)
        return std::nullopt;

    const auto url = value.find("url");
    if (url == value.end() || !url->is_string())
        return std::nullopt;
    const QUrl parsed(json::toQString(url->get<std::string>()), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("https") || parsed.host().isEmpty()
        || parsed.host() != host || !parsed.path().endsWith(QLatin1String(".exe")))
        return std::nullopt;

    release.version = *version;
    release.build = *build;
    release.size = *size;
    release.sha256 = *sha256;
    release.url = parsed;
    const auto required = value.find("required_build");
    if (required != value.end())
        release.requiredBuild = jsonInteger(*required).value_or(0);
    return release;
}

QString Release::fileName() const
{
    return QStringLiteral("zelvora-till-setup-") + version + QStringLiteral(".exe");
}

Updater::Updater(QString baseUrl, int currentBuild, QObject *parent)
    : QObject(parent)
    , m_baseUrl(std::move(baseUrl))
    , m_currentBuild(currentBuild)
{
    // Our own timers cover the exchange; a redirect could lead to another host, so none is
    // followed: a reply other than 200 is simply no download.
    m_network.setTransferTimeout(0);
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

Updater::~Updater()
{
    _dropDownloadFolder();
}

bool Updater::required() const
{
    return m_release && m_release->requiredBuild > m_currentBuild;
}

void Updater::setSslConfiguration(const QSslConfiguration &configuration)
{
    m_ssl = configuration;
}

void Updater::start()
{
    if (!m_timer && !m_released) {
        m_timer = new QTimer(this);
        m_timer->setInterval(checkInterval);
        connect(m_timer, &QTimer::timeout, this, &Updater::_checkAside);
        m_timer->start();
    }
    _checkAside();
}

void Updater::_checkAside()
{
    // A check already running covers this one. Joining it from a task that no one awaits would
    // end that task inside the very signal that resumes it, and free the signal's receiver
    // while it is still being called.
    if (!m_checking)
        spawn(check());
}

QCoro::Task<> Updater::check()
{
    if (m_checking) {
        co_await qCoro(this, &Updater::checkFinished);
        co_return;
    }
    m_checking = true;
    QPointer<Updater> self(this);
    std::exception_ptr fault;
    try {
        co_await _check();
    } catch (...) {
        fault = std::current_exception();
    }
    if (!self)
        co_return;
    m_checking = false;
    Q_EMIT checkFinished();
    if (fault)
        std::rethrow_exception(fault);
}

QCoro::Task<> Updater::_check()
{
    if (m_stage == UpdateStage::ready || m_stage == UpdateStage::installing)
        co_return;
    QPointer<Updater> self(this);
    try {
        const std::optional<QByteArray> body = co_await _fetchManifest();
        if (!self || m_released || !body)
            co_return;
        const std::optional<json::Json> manifest = json::parse(*body);
        if (!manifest)
            co_return; // not UTF-8 JSON: nothing changes
        const json::Json *data = manifest->is_object() ? json::member(*manifest, "data") : nullptr;
        const QString host = QUrl(m_baseUrl).host();
        std::optional<Release> found = data ? Release::parse(*data, host) : std::nullopt;
        if (!found || found->build <= m_currentBuild) {
            const bool hadRelease = m_release.has_value();
            m_release.reset();
            if (m_stage != UpdateStage::none)
                _set(UpdateStage::none);
            else if (hadRelease)
                Q_EMIT changed();
            co_return;
        }
        m_release = found;
        m_installer.reset();
        _set(UpdateStage::downloading);
        const std::optional<QString> file = co_await _download(*found);
        if (!self || m_released)
            co_return;
        m_installer = file;
        _set(file ? UpdateStage::ready : UpdateStage::failed);
    } catch (const CheckFailed &) {
        if (self && m_stage == UpdateStage::downloading)
            _set(UpdateStage::failed);
    }
}

QCoro::Task<std::optional<QByteArray>> Updater::_fetchManifest()
{
    QNetworkRequest request(QUrl(m_baseUrl + QStringLiteral("/app/release?platform=windows-till")));
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("X-App-Client", config::appClient().toUtf8());
    if (m_ssl)
        request.setSslConfiguration(*m_ssl);
    AbortableReply pending(m_network.get(request));
    QNetworkReply *reply = pending.reply.get();

    // The limit covers the whole exchange, body included.
    auto timedOut = std::make_shared<bool>(false);
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });
    // A manifest is a few hundred bytes; one past this is no manifest, and is not kept.
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::readyRead, reply, [reply, tooLarge] {
        if (reply->bytesAvailable() > maxManifest) {
            *tooLarge = true;
            reply->abort();
        }
    });
    limit.start(manifestLimit);
    co_await reply;
    limit.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (*timedOut || *tooLarge || !status.isValid())
        throw CheckFailed("no manifest");
    if (status.toInt() != 200)
        co_return std::nullopt;
    if (reply->error() != QNetworkReply::NoError)
        throw CheckFailed("manifest broken off");
    co_return reply->readAll();
}

QCoro::Task<std::optional<QString>> Updater::_download(Release release)
{
    QPointer<Updater> self(this);
    const QString temporary = Folders::current().temporary();
    // An installer left at its name in the temporary folder is taken when it matches; it is
    // checked again, copied, when it is started.
    const QString left = QDir(temporary).filePath(release.fileName());
    if (QFileInfo::exists(left) && co_await _matches(left, release))
        co_return left;
    if (!self)
        co_return std::nullopt;

    // The temporary folder is shared by every user of the computer: a name in it may already
    // hold someone's link. The download goes into a folder of its own that only this user can
    // enter, made for it, and the file is made there afresh.
    _dropDownloadFolder();
    const std::optional<QString> folder
        = privatefiles::makeFolder(temporary, QStringLiteral("zelvora-till-update"));
    if (!folder)
        throw CheckFailed("no folder for the download");
    m_downloadFolder = *folder;
    const QString target = QDir(*folder).filePath(release.fileName());
    const QString part = target + QStringLiteral(".part");
    QNetworkRequest request(release.url);
    if (m_ssl)
        request.setSslConfiguration(*m_ssl);
    AbortableReply pending(m_network.get(request));
    QNetworkReply *reply = pending.reply.get();

    struct Transfer
    {
        QFile file;
        int status = 0;
        qint64 written = 0;
        bool timedOut = false;
        bool silent = false;
        bool writeFailed = false;
        bool oversize = false;
    };
    auto transfer = std::make_shared<Transfer>();
    const qint64 expected = release.size;

    QTimer headers;
    headers.setSingleShot(true);
    connect(&headers, &QTimer::timeout, reply, [reply, transfer] {
        transfer->timedOut = true;
        reply->abort();
    });
    QTimer silence;
    silence.setSingleShot(true);
    silence.setInterval(m_silenceLimit);
    connect(&silence, &QTimer::timeout, reply, [reply, transfer] {
        transfer->silent = true;
        reply->abort();
    });

    // Chunks go to disk as they arrive, so neither memory nor the event loop carries the
    // whole installer.
    const auto drain = [reply, transfer, expected] {
        if (!reply->isOpen())
            return; // aborted
        const QByteArray chunk = reply->readAll();
        if (transfer->status != 200 || !transfer->file.isOpen() || chunk.isEmpty())
            return;
        transfer->written += chunk.size();
        if (transfer->written > expected) {
            // More than the manifest promised cannot match; stop filling the disk.
            transfer->oversize = true;
            reply->abort();
            return;
        }
        if (transfer->file.write(chunk) != chunk.size()) {
            transfer->writeFailed = true;
            reply->abort();
        }
    };
    connect(
        reply, &QNetworkReply::metaDataChanged, reply, [&headers, &silence, reply, transfer, part] {
            if (transfer->status != 0)
                return;
            headers.stop();
            silence.start();
            transfer->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (transfer->status == 200 && !privatefiles::openWrite(transfer->file, part, true)) {
                transfer->writeFailed = true;
                reply->abort();
            }
        });
    connect(reply, &QNetworkReply::readyRead, reply, [&silence, drain] {
        silence.start();
        drain();
    });
    headers.start(downloadHeadersLimit);

    co_await reply;
    headers.stop();
    silence.stop();
    drain();
    transfer->file.close();
    if (!self)
        co_return std::nullopt;

    // Whatever goes wrong, the folder goes with what it held: the next attempt starts afresh.
    if (transfer->timedOut || transfer->silent || transfer->writeFailed || transfer->status == 0) {
        _dropDownloadFolder();
        throw CheckFailed("download broken off");
    }
    if (transfer->status != 200 || transfer->oversize) {
        _dropDownloadFolder();
        co_return std::nullopt;
    }
    if (reply->error() != QNetworkReply::NoError
        || transfer->file.error() != QFileDevice::NoError) {
        _dropDownloadFolder();
        throw CheckFailed("download broken off");
    }

    const bool matches = co_await _matches(part, release);
    if (!self)
        co_return std::nullopt;
    if (!matches) {
        _dropDownloadFolder();
        co_return std::nullopt;
    }
    if (!QFile::rename(part, target)) {
        _dropDownloadFolder();
        throw CheckFailed("installer not renamed");
    }
    co_return target;
}

QCoro::Task<bool> Updater::_matches(QString file, Release release)
{
    // Hashing a large file takes a while; it runs off the user-interface thread.
    co_return co_await QtConcurrent::run(fileMatches, file, release.size, release.sha256);
}

QCoro::Task<bool> Updater::install()
{
    if (m_stage != UpdateStage::ready || !m_installer || !m_release || m_installBusy)
        co_return false;
    m_installBusy = true;
    QPointer<Updater> self(this);
    const Release release = *m_release;
    const PrivateCopy copy = co_await QtConcurrent::run(copyVerified, *m_installer,
        Folders::current().temporary(), release.fileName(), release.size, release.sha256);
    if (!self)
        co_return false;
    m_installBusy = false;
    if (copy.outcome == PrivateCopy::mismatch) {
        m_installer.reset();
        _set(UpdateStage::failed);
        co_return false;
    }
    if (copy.outcome == PrivateCopy::unreadable) {
        _set(UpdateStage::ready);
        co_return false;
    }

    _set(UpdateStage::installing);
    Launcher *launcher = platform::find<Launcher>();
    bool started = false;
    if (launcher) {
        try {
            co_await launcher->start(copy.path, installerArguments);
            started = true;
        } catch (const LaunchError &) {
        }
    }
    if (!started) {
        QDir(QFileInfo(copy.path).absolutePath()).removeRecursively();
        if (self)
            _set(UpdateStage::ready);
        co_return false;
    }
    launcher->quit(0);
    co_return true;
}

void Updater::_dropDownloadFolder()
{
    if (!m_downloadFolder.isEmpty())
        QDir(m_downloadFolder).removeRecursively();
    m_downloadFolder.clear();
}

void Updater::dispose()
{
    m_released = true;
    if (m_timer) {
        m_timer->stop();
        delete m_timer;
        m_timer = nullptr;
    }
    disconnect(this, &Updater::changed, nullptr, nullptr);
}

void Updater::_set(UpdateStage stage)
{
    if (stage == m_stage || m_released)
        return;
    m_stage = stage;
    Q_EMIT changed();
}
