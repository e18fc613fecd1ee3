#include "discount_dialog.h"

#include "format.h"
#include "ui/colors.h"
#include "ui/dialog_buttons.h"
#include "ui/text.h"
#include "ui/theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

DiscountDialog::DiscountDialog(const QString &unit, bool percent, QWidget *parent)
    : QDialog(parent)
    , m_unitWord(unit == format::toman ? QStringLiteral("تومان") : QStringLiteral("ریال"))
{
    setObjectName(QStringLiteral("discount-dialog"));
    setWindowTitle(QStringLiteral("تخفیف"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(12);
    column->addWidget(textLabel(QStringLiteral("تخفیف"), TextStyle::title, std::nullopt, this));

    auto *choice = new QHBoxLayout;
    choice->setSpacing(8);
    auto *group = new QButtonGroup(this);
    m_amountChoice = new QPushButton(QStringLiteral("مبلغ (%1)").arg(m_unitWord), this);
    m_amountChoice->setObjectName(amountKey);
    m_percentChoice = new QPushButton(QStringLiteral("درصد"), this);
    m_percentChoice->setObjectName(percentKey);
    for (QPushButton *button : {m_amountChoice, m_percentChoice}) {
        button->setCheckable(true);
        button->setAutoDefault(false);
        button->setProperty("zvSize", "compact");
        group->addButton(button);
        choice->addWidget(button, 1);
    }
    connect(m_amountChoice, &QPushButton::clicked, this, [this] { _setPercent(false); });
    connect(m_percentChoice, &QPushButton::clicked, this, [this] { _setPercent(true); });
    column->addLayout(choice);

    auto *field = new QHBoxLayout;
    m_input = new QLineEdit(this);
    m_input->setObjectName(inputKey);
    m_input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field->addWidget(m_input, 1);
    m_suffix = textLabel(QString(), TextStyle::body, std::nullopt, this);
    field->addWidget(m_suffix);
    column->addLayout(field);

    const DialogButtons buttons
        = addDialogButtons(this, column, QStringLiteral("حذف تخفیف"), applyKey);
    buttons.dismiss->setObjectName(removeKey);
    connect(buttons.dismiss, &QPushButton::clicked, this, [this] { _answer(true); });
    connect(buttons.apply, &QPushButton::clicked, this, [this] { _answer(false); });

    _setPercent(percent);
    setMinimumWidth(380);
    m_input->setFocus();
}

void DiscountDialog::_setPercent(bool percent)
{
    m_percent = percent;
    m_percentChoice->setChecked(percent);
    m_amountChoice->setChecked(!percent);
    for (QPushButton *button : {m_amountChoice, m_percentChoice}) {
        button->setProperty("zvButton", button->isChecked() ? buttonLook::filled : "");
        repolish(button);
    }
    m_suffix->setText(percent ? QStringLiteral("٪") : m_unitWord);
}

void DiscountDialog::_answer(bool remove)
{
    m_answer = DiscountAnswer {remove, m_percent, m_input->text()};
    accept();
}
