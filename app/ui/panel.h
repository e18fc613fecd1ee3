#pragma once

#include <QString>
#include <QWidget>

class QLabel;

// A white block of a form or detail screen, with an optional title above its child.
class Panel : public QWidget
{
    Q_OBJECT
public:
    explicit Panel(QWidget *child, QString title = {}, int padding = 16, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; } // none without a title

private:
    QLabel *m_title = nullptr;
};
