/*
 * Builds a modal dialog that asks for the reason a piece of waiting work is set aside, with the
 * work's name in the title and, when given, the server's refusal on a muted line. The cancel
 * button rejects directly. Apply goes through _apply, which keeps the dialog open until reason()
 * holds non-blank text. The caller reads reason() after the dialog is accepted.
 */
#include "set_aside_dialog.h"

#include "ui/colors.h"
#include "ui/dialog_buttons.h"
#include "ui/text.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

SetAsideDialog::SetAsideDialog(const QString &name, const QString &refusal, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("set-aside-dialog"));
    const QString title = QStringLiteral("کنار گذاشتن %1").arg(name);
    setWindowTitle(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);
    column->addWidget(textLabel(title, TextStyle::title, std::nullopt, this));
    // An empty refusal adds no line, so the explanation follows the title directly.
    if (!refusal.isEmpty())
        column->addWidget(textLabel(QStringLiteral("پاسخ سرور: ") + refusal, TextStyle::body,
            QColor::fromRgb(colors::muted), this));
    // clang-format off
    column->addWidget(textLabel(QStringLiteral("پولش جابه‌جا شده است. کنار گذاشته‌ها با دلیلشان در گزارش نوبت می‌مانند."), TextStyle::body, std::nullopt, this));
    // clang-format on
    column->addWidget(textLabel(QStringLiteral("دلیل"), TextStyle::small, std::nullopt, this));
    m_reason = new QLineEdit(this);
    // The field and the error label take the keys the header publishes, so they can be looked up
    // by object name.
    m_reason->setObjectName(reasonKey);
    column->addWidget(m_reason);
    // Starts with empty text and stays blank until _apply finds no reason.
    m_error = textLabel(QString(), TextStyle::small, QColor::fromRgb(colors::danger), this);
    m_error->setObjectName(errorKey);
    column->addWidget(m_error);

    const DialogButtons buttons
        = addDialogButtons(this, column, QStringLiteral("انصراف"), applyKey);
    buttons.apply->setText(QStringLiteral("کنار گذاشتن"));
    connect(buttons.dismiss, &QPushButton::clicked, this, &QDialog::reject);
    // Apply is not wired to accept, so a blank reason can never close the dialog as accepted.
    connect(buttons.apply, &QPushButton::clicked, this, &SetAsideDialog::_apply);
    setMinimumWidth(420);
    m_reason->setFocus();
}

QString SetAsideDialog::reason() const
{
    // Trimmed, so a reason of only spaces counts as none here and in _apply.
    return m_reason->text().trimmed();
}

void SetAsideDialog::_apply()
{
    if (reason().isEmpty()) {
        m_error->setText(QStringLiteral("دلیل را بنویسید."));
        // Focus goes back to the field so the user can type the missing reason at once.
        m_reason->setFocus();
        return;
    }
    accept();
}
