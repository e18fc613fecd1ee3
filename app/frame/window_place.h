#pragma once

#include <QList>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>

#include <optional>

class QWidget;

// Where the main window stands: its inner rectangle (without the window manager's frame) and
// whether it is maximised; the rectangle is the one it returns to from maximised.
struct WindowPlace
{
    QRect geometry;
    bool maximized = false;
    // The smallest size it may be dragged to: the default one, unless the screen is smaller
    // still, where a window wider than the screen could not be used at all.
    QSize minimum;
    bool operator==(const WindowPlace &) const = default;
};

struct WindowDefaults
{
    QSize size {1366, 768};
    QPoint offset {10, 10};
    QSize minimum {1000, 640};
    // The frame a window manager adds, before the window has one to measure: a title bar
    // above, thin borders elsewhere, a thicker one below (openbox's is 5 px).
    QMargins frame {4, 32, 4, 8};
};

// The place to open in. A saved place is kept while it lies inside one of the screens'
// available areas, moved or made smaller so that its frame does too; otherwise (none saved, or the
// screens changed) the window opens at the default offset in the primary screen's available area
// with the default size, and when that size does not fit there, as large as fits and maximised.
WindowPlace placeWindow(const std::optional<WindowPlace> &saved, const QList<QRect> &available,
    const QRect &primary, const WindowDefaults &defaults = {});

// Brings the running till's window to the front as the user left it: back from the task bar if
// it was minimised, and maximised still if it was (a second start must not un-maximise it).
void bringForward(QWidget *window);

// Opens the window where it was left and remembers where it is left: size, position and the
// maximised state, in "window.json" in the user's folder of this computer. Written a moment
// after the window stops moving, and when the application quits.
class WindowMemory : public QObject
{
    Q_OBJECT
public:
    static inline const QString fileName = QStringLiteral("window.json");

    // Places `window` before it is first shown.
    explicit WindowMemory(QWidget *window);

    static std::optional<WindowPlace> read(const QString &path);
    static bool write(const QString &path, const WindowPlace &place);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _save();

    QWidget *m_window;
    std::optional<QString> m_path;
    QTimer m_saveTimer;
};
