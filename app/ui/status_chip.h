#pragma once

#include "tone.h"

#include <QWidget>

// A pill with the soft colour behind small bold text in the strong colour.
class StatusChip : public QWidget
{
    Q_OBJECT
public:
    StatusChip(QString text, Tone tone, QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    Tone tone() const { return m_tone; }
    // Says something else in place, without a new chip.
    void set(const QString &text, Tone tone);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    Tone m_tone;
};
