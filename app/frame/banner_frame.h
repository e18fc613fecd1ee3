#pragma once

#include <QObject>
#include <QPointer>

class Updater;
class QWidget;

// Puts an update banner at the top of every dialog the program opens, above whatever layout
// the dialog has: the banner takes the top of the window and the dialog's contents margin
// grows by the banner's height, so the dialog's own layout fills the rest.
class BannerFrame : public QObject
{
    Q_OBJECT
public:
    explicit BannerFrame(Updater *updater, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach(QWidget *window);

    QPointer<Updater> m_updater;
};
