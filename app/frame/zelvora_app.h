#pragma once

#include "frame/gate.h"
#include "screens/main_shell.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class BannerFrame;
class Session;
class Updater;

// The root of the interface: owns the two long-lived objects, imposes right to left, and lays
// the window out as the update banner above the gate. Dialogs opened later get a banner too.
class ZelvoraApp : public QObject
{
    Q_OBJECT
public:
    // Builds the sale screen with the root's updater, so its settings show the update state.
    using SaleScreenMaker = std::function<QWidget *(Session &, Updater *, QWidget *parent)>;

    struct Options
    {
        QString baseUrl;
        SaleScreenMaker saleScreen;
    };

    // Builds the frame into `window`, which it does not own.
    ZelvoraApp(QWidget *window, Options options, QObject *parent = nullptr);
    ~ZelvoraApp() override;

    Updater &updater() { return *m_updater; }
    // Created on first use, with its restore started and not awaited.
    Session &session();
    _Gate *gate() const { return m_gate.data(); }

protected:
    // Closing the window while money is out asks first.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> _askToClose();

    QWidget *m_window;
    bool m_closing = false;
    Options m_options;
    std::unique_ptr<Updater> m_updater;
    std::unique_ptr<Session> m_session;
    BannerFrame *m_bannerFrame = nullptr;
    QPointer<_Gate> m_gate;
};
