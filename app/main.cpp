#include "main.h"

#include "api/session.h"
#include "config.h"
#include "frame/first_frame.h"
#include "frame/window_place.h"
#include "frame/zelvora_app.h"
#include "platform/camera_reader.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/instance_lock.h"
#include "platform/launcher.h"
#include "platform/links.h"
#include "platform/printing.h"
#include "platform/private_files.h"
#include "platform/qt/desktop_links.h"
#include "platform/qt/desktop_sharing.h"
#include "platform/qt/keychain_store.h"
#include "platform/qt/loaded_camera_readers.h"
#include "platform/qt/loaded_printing.h"
#include "platform/qt/process_launcher.h"
#include "platform/registry.h"
#include "platform/secure_store.h"
#include "platform/sharing.h"
#include "screens/sale/sale_screen.h"
#include "ui/empty_state.h"
#include "ui/theme.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {

// A library in the data/ folder beside the program, named without prefix or suffix.
QString dataLibrary(const QString &name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/") + name);
}

} // namespace

void registerPlatformServices()
{
    platform::registerGuarded("secure store", [] {
        platform::provide<SecureStore>(
            std::make_shared<KeychainStore>(QStringLiteral("zelvora-till")));
    });
    platform::registerGuarded(
        "folders", [] { platform::provide<Folders>(std::make_shared<StandardFolders>()); });
    platform::registerGuarded(
        "links", [] { platform::provide<LinkOpener>(std::make_shared<DesktopLinks>()); });
    platform::registerGuarded(
        "clock", [] { platform::provide<Clock>(std::make_shared<SystemClock>()); });
    platform::registerGuarded(
        "launcher", [] { platform::provide<Launcher>(std::make_shared<ProcessLauncher>()); });
    platform::registerGuarded("printing", [] {
        platform::provide<Printing>(
            std::make_shared<LoadedPrinting>(dataLibrary(QStringLiteral("zelvora_printing"))));
    });
    platform::registerGuarded(
        "sharing", [] { platform::provide<Sharing>(std::make_shared<DesktopSharing>()); });
#ifndef Q_OS_WIN
    // The Windows till has no camera reader: its scanner screen takes typed codes.
    platform::registerGuarded("camera reader", [] {
        platform::provide<CameraReaders>(
            std::make_shared<LoadedCameraReaders>(dataLibrary(QStringLiteral("zelvora_camera"))));
    });
#endif
}

// The window holds only the reason the till did not start, and a way to close it.
static void refuseStart(QWidget *window, const QString &why)
{
    applyTheme(*qApp);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    window->setLayoutDirection(Qt::RightToLeft);
    auto *column = new QVBoxLayout(window);
    column->setContentsMargins(0, 0, 0, 0);
    auto *refusal = new EmptyState(
        QStringLiteral("error"), why, [window] { window->close(); }, QStringLiteral("بستن"),
        window);
    refusal->setObjectName(QStringLiteral("start-refused"));
    column->addWidget(refusal);
}

bool installQtTranslations()
{
    static QTranslator *installed = nullptr;
    if (installed)
        return true;
    auto *translator = new QTranslator(qApp);
    if (!translator->load(
            QStringLiteral("qtbase_fa"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}

extern "C" int zelvora_app_main(QWidget *window, int argc, const char *const *argv)
{
    registerPlatformServices();
    installQtTranslations();

    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    const config::BaseUrlChoice base
        = config::baseUrl(arguments, qEnvironmentVariable("ZELVORA_BASE_URL"));
    if (base.url.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(base.error));
        return 2;
    }

    if (const QString folder = Folders::current().appSupport(); !folder.isEmpty()) {
        auto *lock = new InstanceLock(folder, window);
        // Held at once; a later start is listened for once the window is drawn.
        switch (lock->acquire(false)) {
        case InstanceLock::Outcome::held:
            // The stored session is asked for now: the keyring answers on its own thread while
            // this one builds the window.
            if (auto *keychain = dynamic_cast<KeychainStore *>(platform::find<SecureStore>()))
                keychain->readAhead(Session::tokenKey);
            break;
        case InstanceLock::Outcome::elsewhere:
            std::fprintf(stderr, "Zelvora Till is already open for this user on this computer.\n");
            return 3;
        case InstanceLock::Outcome::failed:
            // The window says why, and nothing else starts in it.
            std::fprintf(stderr, "%s\n", qPrintable(lock->why()));
            refuseStart(window, lock->why());
            return 0;
        }
        // Files and folders an older version left open to every user of the computer.
        privatefiles::narrowFolder(folder);
        QObject::connect(
            lock, &InstanceLock::raiseWanted, window, [window] { bringForward(window); });
        afterFirstFrame(window, [lock = QPointer<InstanceLock>(lock)] {
            if (lock)
                lock->listen();
        });
    }

    // Where the window was left, once this process holds the user's folder.
    new WindowMemory(window);

    applyTheme(*qApp);
    // The system bars of a phone (status and navigation colours) have no desktop counterpart.
    const ZelvoraApp::SaleScreenMaker saleScreen
        = [](Session &session, Updater *updater, QWidget *parent) {
              return new SaleScreen(session, parent, updater);
          };
    auto *root = new ZelvoraApp(window, {base.url, saleScreen}, window);
    Q_UNUSED(root);
    return 0;
}
