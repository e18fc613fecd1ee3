#pragma once

#include "screens/sale/sale_state.h"

#include <QDialog>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the cart's discount, as an amount in the display unit or as a percentage.
// The answer is none when the dialog was dismissed.
class DiscountDialog : public QDialog
{
    Q_OBJECT
public:
    static inline const QString inputKey = QStringLiteral("discount-input");
    static inline const QString amountKey = QStringLiteral("discount-amount");
    static inline const QString percentKey = QStringLiteral("discount-percent");
    static inline const QString removeKey = QStringLiteral("discount-remove");
    static inline const QString applyKey = QStringLiteral("discount-apply");
    static inline const QString errorKey = QStringLiteral("discount-error");

    // `current` is the discount the cart has now, as it would be typed; it opens selected, so
    // Enter keeps it and typing replaces it.
    DiscountDialog(
        const QString &unit, bool percent, QWidget *parent = nullptr, const QString &current = {});

    const std::optional<DiscountAnswer> &answer() const { return m_answer; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void _setPercent(bool percent);
    void _answer(bool remove);

    QString m_unit;
    QString m_unitWord;
    bool m_percent = false;
    std::optional<DiscountAnswer> m_answer;
    QPushButton *m_amountChoice;
    QPushButton *m_percentChoice;
    QLineEdit *m_input;
    QLabel *m_suffix;
    QLabel *m_error;
};
