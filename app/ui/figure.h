#pragma once

#include <QColor>
#include <QWidget>

class FitLine;
class QLabel;

// A caption above a value that shrinks to fit, aligned to the start or the end side.
class Figure : public QWidget
{
    Q_OBJECT
public:
    Figure(const QString &caption, const QString &value, const QColor &colour,
        bool alignEnd = false, bool onDark = false, QWidget *parent = nullptr);

    QLabel *captionLabel() const { return m_caption; }
    FitLine *valueLine() const { return m_value; }

private:
    QLabel *m_caption;
    FitLine *m_value;
};
