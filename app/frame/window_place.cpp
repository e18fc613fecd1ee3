/*
 * Decides where the main window opens and remembers where it was left. placeWindow is a pure
 * function from a saved place, the screens' available areas and the primary area to a geometry, a
 * maximised flag and a minimum size. WindowMemory calls it once when constructed, with what read
 * loads from window.json, and applies the result. It then watches the window's moves, resizes and
 * state changes, and writes its place through write a second after the last of them, and at once
 * on close or quit.
 */
#include "window_place.h"

#include "api/local_file.h"
#include "json.h"
#include "platform/folders.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <algorithm>

WindowPlace placeWindow(const std::optional<WindowPlace> &saved, const QList<QRect> &available,
    const QRect &primary, const WindowDefaults &defaults)
{
    // With a 1024×600 primary area the room is 1016×560, so the minimum becomes 1000×560; an empty
    // room keeps the default minimum.
    const QRect room = primary.marginsRemoved(defaults.frame);
    const QSize minimum
        = room.isEmpty() ? defaults.minimum : defaults.minimum.boundedTo(room.size());
    // A saved rectangle smaller than the minimum is discarded, not enlarged.
    if (saved && saved->geometry.width() >= minimum.width()
        && saved->geometry.height() >= minimum.height()) {
        // The first area that wholly contains the saved rectangle wins; one that straddles two
        // screens matches none and falls through to the default.
        for (const QRect &area : available) {
            if (!area.contains(saved->geometry))
                continue;
            // Moved, or made smaller, so that its frame is on the screen too: a rectangle that
            // fills the area would put the title bar above it and the bottom border below.
            const QRect inside = area.marginsRemoved(defaults.frame);
            // If that area cannot hold the minimum inside its frame, the search stops and the
            // default place is used.
            if (inside.width() < minimum.width() || inside.height() < minimum.height())
                break;
            QRect kept = saved->geometry;
            kept.setSize(kept.size().boundedTo(inside.size()));
            // The clamp runs from the inside's left edge to the last left edge at which the
            // rectangle still fits; after boundedTo that range is never empty.
            kept.moveLeft(
                std::clamp(kept.left(), inside.left(), inside.right() - kept.width() + 1));
            kept.moveTop(std::clamp(kept.top(), inside.top(), inside.bottom() - kept.height() + 1));
            return {kept, saved->maximized, minimum};
        }
    }
    // With the default 1366×768 size and 10,10 offset, a 1920×1040 area gives a 1912×1000 room,
    // which fits, so the window opens at the offset; a 1366×768 area gives a 1358×728 room, which
    // does not, so it opens 1358×728 at the room's corner and maximised.
    const bool fits = room.width() >= defaults.size.width() + defaults.offset.x()
        && room.height() >= defaults.size.height() + defaults.offset.y();
    const QSize size = defaults.size.boundedTo(room.size()).expandedTo(minimum);
    const QPoint at = room.topLeft() + (fits ? defaults.offset : QPoint());
    return {QRect(at, size), !fits, minimum};
}

void bringForward(QWidget *window)
{
    const Qt::WindowStates states = window->windowState();
    // Only the minimised flag is cleared; a maximised flag is kept, so the window comes back
    // maximised.
    if (states & Qt::WindowMinimized)
        window->setWindowState((states & ~Qt::WindowMinimized) | Qt::WindowActive);
    window->show();
    window->raise();
    window->activateWindow();
}

namespace {

constexpr auto saveDelay = std::chrono::milliseconds(1000);

QList<QRect> availableAreas()
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas << screen->availableGeometry();
    return areas;
}

} // namespace

WindowMemory::WindowMemory(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    // With no application-support folder there is no path: the window is placed from the defaults
    // and never saved.
    if (const QString folder = Folders::current().appSupport(); !folder.isEmpty())
        m_path = QDir(folder).filePath(fileName);
    const QScreen *primary = QGuiApplication::primaryScreen();
    const WindowPlace place = placeWindow(m_path ? read(*m_path) : std::nullopt, availableAreas(),
        primary ? primary->availableGeometry() : QRect());
    window->setMinimumSize(place.minimum.boundedTo(window->minimumSize()));
    if (!place.geometry.isEmpty())
        window->setGeometry(place.geometry);
    if (place.maximized)
        window->setWindowState(window->windowState() | Qt::WindowMaximized);

    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(saveDelay);
    connect(&m_saveTimer, &QTimer::timeout, this, &WindowMemory::_save);
    // Saving on aboutToQuit covers a quit that comes before the delay has run out.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &WindowMemory::_save);
    window->installEventFilter(this);
}

bool WindowMemory::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowStateChange:
            // Changes made before the window is visible, such as the placement at construction,
            // start no save.
            if (m_window->isVisible())
                m_saveTimer.start();
            break;
        case QEvent::Close:
            _save();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

void WindowMemory::_save()
{
    m_saveTimer.stop();
    // A hidden window, or one with no path, writes nothing.
    if (!m_path || !m_window->isVisible())
        return;
    const bool maximized = m_window->isMaximized();
    // Minimised or full-screen are passing states: the place it returns to is kept.
    if (m_window->isMinimized() || m_window->isFullScreen())
        return;
    const QRect normal = maximized ? m_window->normalGeometry() : m_window->geometry();
    // The minimum is left empty: placeWindow works it out again from the screens when the place is
    // read.
    write(*m_path, {normal.isValid() ? normal : m_window->geometry(), maximized, {}});
}

std::optional<WindowPlace> WindowMemory::read(const QString &path)
{
    const std::optional<QByteArray> bytes = localfile::read(path);
    if (!bytes)
        return std::nullopt;
    const std::optional<json::Json> value = json::parse(*bytes);
    if (!value || !value->is_object())
        return std::nullopt;
    // Far past any screen, and kept far from the limits of int that QRect adds up in.
    const auto coordinate = [&value](std::string_view key) {
        // Each coordinate is clamped to ±100000; a throw from requiredInteger is caught below and
        // counts as no saved place.
        return int(std::clamp<qint64>(json::requiredInteger(*value, key), -100000, 100000));
    };
    try {
        const QRect geometry(
            coordinate("x"), coordinate("y"), coordinate("width"), coordinate("height"));
        // A zero or negative size counts as no saved place.
        if (geometry.width() <= 0 || geometry.height() <= 0)
            return std::nullopt;
        return WindowPlace {geometry, json::flag(*value, "maximized"), {}};
    } catch (const json::FormatError &) {
        return std::nullopt; // a file of another shape counts as none
    }
}

bool WindowMemory::write(const QString &path, const WindowPlace &place)
{
    json::Json object = json::Json::object();
    object["x"] = place.geometry.x();
    object["y"] = place.geometry.y();
    object["width"] = place.geometry.width();
    object["height"] = place.geometry.height();
    object["maximized"] = place.maximized;
    // The result of localfile::replace is returned; _save does not look at it.
    return localfile::replace(path, json::dump(object));
}
