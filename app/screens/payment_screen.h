#pragma once

#include "api/invoices.h"
#include "screens/cash_hook.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

#include <optional>

class MainButton;
class PaymentDraft;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class Session;
struct PaymentReceipt;

// Records money received from the invoice's customer or paid to its supplier: the amount, how it
// falls on the invoice, the method and where the money went. Deletes itself when closed.
class PaymentScreen : public QDialog
{
    Q_OBJECT
public:
    static inline const QString key = QStringLiteral("payment-screen");
    static inline const QString loadErrorKey = QStringLiteral("pay-load-error");
    static inline const QString contactKey = QStringLiteral("pay-contact");
    static inline const QString contactLineKey = QStringLiteral("pay-contact-due");
    static inline const QString amountKey = QStringLiteral("pay-amount");
    static inline const QString fillKey = QStringLiteral("pay-fill");
    static inline const QString invoiceKey = QStringLiteral("pay-invoice-"); // + the invoice id
    static inline const QString shareKey = QStringLiteral("pay-share-"); // + the invoice id
    static inline const QString onAccountKey = QStringLiteral("pay-on-account");
    static inline const QString noOpenKey = QStringLiteral("pay-no-open");
    static inline const QString methodKey = QStringLiteral("pay-method-"); // + the method key
    static inline const QString destinationKey = QStringLiteral("pay-destination");
    static inline const QString chequeDueKey = QStringLiteral("cheque-due");
    static inline const QString chequeSayadiKey = QStringLiteral("cheque-sayadi");
    static inline const QString chequeBankKey = QStringLiteral("cheque-bank");
    static inline const QString checkbookKey = QStringLiteral("cheque-book");
    static inline const QString noCheckbookKey = QStringLiteral("cheque-no-book");
    static inline const QString referenceKey = QStringLiteral("pay-reference");
    static inline const QString errorKey = QStringLiteral("pay-error");
    static inline const QString saveKey = QStringLiteral("pay-save");
    static inline const QString resultKey = QStringLiteral("pay-result");
    static inline const QString resultOkKey = QStringLiteral("pay-result-ok");

    PaymentScreen(Session &session, const InvoiceDetail &invoice, QWidget *parent);

    // Hears of a payment in cash once it is recorded.
    void setCashHook(CashHook cash) { m_cash = std::move(cash); }

Q_SIGNALS:
    void saved(); // a payment was recorded

private:
    bool _receive() const;
    QCoro::Task<> _load();
    QCoro::Task<> _save();
    QCoro::Task<> _finish(const PaymentReceipt &receipt);
    std::function<void()> _cashMoved() const;
    void _fillRemainder();
    void _render();
    void _buildForm();
    QWidget *_contactPanel();
    QWidget *_amountPanel();
    QWidget *_methodPanel();
    QWidget *_descriptionPanel();
    void _renderInvoices();
    void _renderMethod();
    QWidget *_destination(const QString &label, const std::vector<Option> &options,
        std::optional<qint64> chosen, std::function<void(qint64)> choose);
    QWidget *_chequeFields();
    QString _money(qint64 rials, bool withUnit = true) const;

    Session &m_session;
    CashHook m_cash;
    QString m_unit;
    PaymentDraft *m_draft;
    std::optional<QString> m_loadError;
    std::optional<QString> m_saveError;
    std::optional<QString> m_shownMethod; // the method whose destination is drawn

    QVBoxLayout *m_column;
    QPointer<QWidget> m_body; // the spinner, the load error or the form
    bool m_formBuilt = false;
    QLabel *m_contactLine = nullptr;
    QLineEdit *m_amount = nullptr;
    QPushButton *m_fill = nullptr;
    QVBoxLayout *m_invoices = nullptr;
    std::optional<QString> m_invoicesShown; // what the invoices' panel was drawn from
    QList<QPushButton *> m_chips;
    QVBoxLayout *m_destination = nullptr;
    QLabel *m_errorLine = nullptr;
    MainButton *m_save = nullptr;
};
