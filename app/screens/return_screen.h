#pragma once

#include "api/docs.h"
#include "api/invoices.h"
#include "screens/cash_hook.h"

#include <QCoroTask>
#include <QDialog>

#include <optional>
#include <vector>

class MainButton;
class QComboBox;
class QLabel;
class QLineEdit;
class Session;
class ZvSwitch;

// Takes back goods of an invoice: a quantity per returnable line, whether money changed hands
// and through which cash box or bank. Deletes itself when closed.
class ReturnScreen : public QDialog
{
    Q_OBJECT
public:
    static inline const QString key = QStringLiteral("return-screen");
    static inline const QString qtyKey = QStringLiteral("return-qty-"); // + the line id
    static inline const QString refundKey = QStringLiteral("return-refund");
    static inline const QString accountKey = QStringLiteral("return-account");
    static inline const QString noteKey = QStringLiteral("return-note");
    static inline const QString amountKey = QStringLiteral("return-amount");
    static inline const QString doneAmountKey = QStringLiteral("return-done-amount");
    static inline const QString errorKey = QStringLiteral("return-error");
    static inline const QString emptyKey = QStringLiteral("return-empty");
    static inline const QString saveKey = QStringLiteral("save-return");
    static inline const QString doneKey = QStringLiteral("return-done");
    static inline const QString doneOkKey = QStringLiteral("return-done-ok");

    ReturnScreen(Session &session, const InvoiceDetail &invoice, QWidget *parent);

    // Hears of a refund once it is recorded.
    void setCashHook(CashHook cash) { m_cash = std::move(cash); }

Q_SIGNALS:
    void returned(); // a return was recorded

private:
    QWidget *_linesPanel();
    QWidget *_refundPanel(bool sale);
    QCoro::Task<> _save();
    QCoro::Task<> _finish(QString message, QString amount);
    std::function<void()> _cashMoved() const;
    void _render();

    Session &m_session;
    CashHook m_cash;
    QString m_unit;
    qint64 m_id;
    bool m_sale;
    std::vector<Option> m_accounts;
    ReturnDraft m_draft;
    bool m_busy = false;
    std::optional<QString> m_error;

    QLineEdit *m_firstQty = nullptr; // where typing starts
    ZvSwitch *m_refund = nullptr;
    QWidget *m_accountRow = nullptr;
    QComboBox *m_account = nullptr;
    QLabel *m_note = nullptr;
    QLabel *m_amount = nullptr;
    QLabel *m_errorLine = nullptr;
    MainButton *m_save = nullptr;
};
