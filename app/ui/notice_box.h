#pragma once

#include "surface.h"
#include "tone.h"

class QLabel;

// A soft-coloured box with an icon and a short text in the tone's strong colour.
class NoticeBox : public Surface
{
    Q_OBJECT
public:
    NoticeBox(const QString &text, Tone tone, const QString &icon, QWidget *parent = nullptr);

    QLabel *textLabel() const { return m_text; }

private:
    QLabel *m_text;
};
