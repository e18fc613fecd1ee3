/*
 * Builds a rounded Surface in the tone's soft colour holding a 20-pixel icon and a bold small-text
 * label, both in the tone's strong colour.
 */
#include "notice_box.h"

#include "icons.h"
#include "text.h"

#include <QHBoxLayout>
#include <QLabel>

NoticeBox::NoticeBox(const QString &text, Tone tone, const QString &icon, QWidget *parent)
    : Surface(softColor(tone), 12, Qt::transparent, parent)
{
    // Maximum vertically keeps the box at its content's height in a column.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    const QColor strong = strongColor(tone);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    auto *glyph = new QLabel(this);
    glyph->setPixmap(icons::pixmap(icon, strong, 20));
    glyph->setFixedSize(20, 20);
    // Top-aligned so the icon stays beside the first line when the text wraps.
    row->addWidget(glyph, 0, Qt::AlignTop);
    m_text = ::textLabel(text, TextStyle::small, strong, this);
    m_text->setObjectName(QStringLiteral("notice-text"));
    QFont font = m_text->font();
    font.setWeight(QFont::Bold);
    m_text->setFont(font);
    row->addWidget(m_text, 1);
}
