#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QVariantAnimation>

#include <functional>

// The 34 × 34 plus / minus button of a cart row; a change between primary and plain fades over
// 200 ms.
class _StepButton : public QAbstractButton
{
    Q_OBJECT
public:
    _StepButton(QString icon, std::function<void()> onTap, bool primary, QWidget *parent = nullptr);

    bool isPrimary() const { return m_primary; }
    void setPrimary(bool primary);
    // Another glyph on the same button (a delete mark in place of the minus).
    void setIcon(const QString &icon);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_icon;
    bool m_primary;
    QVariantAnimation m_fade;
};
