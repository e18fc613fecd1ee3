#pragma once

#include <QWidget>

// The till's one top-level window: title, place, size and the smallest size it may take. On
// Windows it also follows the user's light or dark setting for its title bar.
class MainWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr QPoint initialPosition {10, 10};
    static constexpr QSize initialSize {1366, 768};
    static constexpr QSize minimumSize {1000, 640};

    MainWindow();

#ifdef Q_OS_WIN
protected:
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    void applyTitleBarTheme();
#endif
};
