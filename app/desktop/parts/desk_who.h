#pragma once

#include <QWidget>

#include <optional>

// Who works the till and from where, after a chip that tells whether the service is reached.
class DeskWho : public QWidget
{
    Q_OBJECT
public:
    DeskWho(std::optional<QString> name, std::optional<QString> place, bool offline,
        QWidget *parent = nullptr);
};
