#pragma once

#include "tone.h"

#include <QWidget>

// A square tile with an icon half its side: filled in the strong colour with a white icon, or
// on the soft colour with the icon in the strong colour.
class IconTile : public QWidget
{
    Q_OBJECT
public:
    IconTile(QString icon, Tone tone, qreal side, bool filled = false, QWidget *parent = nullptr);

    qreal side() const { return m_side; }
    qreal radius() const { return m_side >= 48 ? 16 : 12; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    Tone m_tone;
    qreal m_side;
    bool m_filled;
};
