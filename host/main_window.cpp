/*
 * Sets up the till's top-level window with its title, first place and size in logical pixels, and
 * smallest size. On Windows it also reads the user's app theme choice from the registry, once at
 * construction and again on each colourisation-change message, and sets the window's dark
 * title-bar attribute to match.
 */
#include "main_window.h"

#ifdef Q_OS_WIN
#include <QSettings>
#include <dwmapi.h>
#include <windows.h>
#endif

MainWindow::MainWindow()
{
    setWindowTitle(QStringLiteral("صندوق زلورا"));
    // Logical pixels: Qt scales them to the monitor's DPI.
    move(initialPosition);
    resize(initialSize);
    setMinimumSize(minimumSize);
#ifdef Q_OS_WIN
    applyTitleBarTheme();
#endif
}

#ifdef Q_OS_WIN
void MainWindow::applyTitleBarTheme()
{
    const QSettings personalize(
        QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant light = personalize.value(QStringLiteral("AppsUseLightTheme"));
    // With no such value in the registry, the title bar is left as the system draws it; a value of
    // 0 means the user chose dark apps.
    if (!light.isValid())
        return;
    const BOOL dark = light.toInt() == 0;
    constexpr DWORD immersiveDarkMode = 20;
    DwmSetWindowAttribute(reinterpret_cast<HWND>(winId()), immersiveDarkMode, &dark, sizeof dark);
}

bool MainWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    const MSG *msg = static_cast<const MSG *>(message);
    if (msg->message == WM_DWMCOLORIZATIONCOLORCHANGED)
        applyTitleBarTheme();
    return QWidget::nativeEvent(eventType, message, result);
}
#endif
