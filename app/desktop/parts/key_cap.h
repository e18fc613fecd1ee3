#pragma once

#include <QWidget>

// A keyboard key's name in a small light-grey box, always written left to right.
class KeyCap : public QWidget
{
    Q_OBJECT
public:
    explicit KeyCap(QString keyName, QWidget *parent = nullptr);

    const QString &keyName() const { return m_keyName; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_keyName;
};
