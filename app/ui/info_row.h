#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QLabel;

// A label at the start and its value at the end, the value wrapping within its share.
class InfoRow : public QWidget
{
    Q_OBJECT
public:
    InfoRow(const QString &label, const QString &value, std::optional<QColor> valueColour = {},
        bool emphasis = false, QWidget *parent = nullptr);

    QLabel *valueLabel() const { return m_value; }

private:
    QLabel *m_value;
};
