#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class Updater;

// The bar above every page that offers a downloaded update: it takes no room unless a release
// is ready or installing, asks once more before installing, and says so when the installer
// could not be started.
class UpdateBanner : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateBanner(Updater *updater, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void _rebuild();
    QCoro::Task<> _install();
    void clear();

    QPointer<Updater> m_updater;
    bool m_confirming = false;
    bool m_failedToStart = false;
    // The confirmed install has not yet ended the program or come back refused.
    bool m_installing = false;
    QHBoxLayout *m_row;
    QColor m_fill;
};
