#pragma once

#include "api/docs.h"
#include "api/invoices.h"
#include "screens/cash_hook.h"

#include <QCoroTask>
#include <QDialog>

#include <optional>

class QScrollArea;
class Session;

// One invoice in full: who it is with, what it is for, what is paid and what is still owed; the
// starting point for receiving or paying the rest, returning goods, voiding and sending its PDF.
// A page of its own over the till; it loads again after anything was recorded from it.
class InvoiceScreen : public QDialog
{
    Q_OBJECT
public:
    static inline const QString backKey = QStringLiteral("invoice-back");
    static inline const QString reloadKey = QStringLiteral("invoice-reload");
    static inline const QString pdfKey = QStringLiteral("invoice-pdf");
    static inline const QString menuKey = QStringLiteral("invoice-menu");
    static inline const QString settleKey = QStringLiteral("settle");
    static inline const QString contactKey = QStringLiteral("invoice-contact");
    static inline const QString statusKey = QStringLiteral("invoice-status");
    static inline const QString totalKey = QStringLiteral("invoice-total");
    static inline const QString progressKey = QStringLiteral("invoice-progress");
    static inline const QString paidKey = QStringLiteral("invoice-paid");
    static inline const QString remainingKey = QStringLiteral("invoice-remaining");
    static inline const QString settleShortcutKey = QStringLiteral("invoice-settle-shortcut");
    static inline const QString shareShortcutKey = QStringLiteral("invoice-share-shortcut");
    static inline const QString returnShortcutKey = QStringLiteral("invoice-return-shortcut");
    static inline const QString voidShortcutKey = QStringLiteral("invoice-void-shortcut");
    static inline const QString returnedKey = QStringLiteral("invoice-returned-"); // + line id
    static inline const QString paymentKey = QStringLiteral("invoice-payment");
    static inline const QString notesKey = QStringLiteral("invoice-notes");
    static inline const QString failedKey = QStringLiteral("invoice-failed");
    static inline const QString lineNoteKey = QStringLiteral("invoice-line-note-");
    static inline const QString refundKey = QStringLiteral("invoice-refund");
    static inline const QString voidMoneyKey = QStringLiteral("invoice-void-money");
    static inline const QString lineNoteText
        = QStringLiteral("مبلغ ردیف با مالیات و سهم آن از تخفیف فاکتور");
    static constexpr int bodyWidth = 560;

    InvoiceScreen(Session &session, qint64 id, QWidget *parent = nullptr);

    // Opens the invoice over the opener's window and resolves when it is closed. `cash` hears of
    // the money its payments and returns move.
    // With `pay`, the payment page opens over it as soon as the invoice is in, when something
    // is still owed.
    static QCoro::Task<> show(
        Session &session, qint64 id, QWidget *opener, CashHook cash = {}, bool pay = false);
    void setCashHook(CashHook cash) { m_cash = std::move(cash); }

    const std::optional<InvoiceDetail> &detail() const { return m_detail; }
    bool sharing() const { return m_sharing; }

    // Loads the invoice again; the one shown stays until the new one is in.
    QCoro::Task<> _load();
    std::optional<SettleDirection> _settleable() const;
    // Fetches the PDF into the temporary folder and hands it to the system.
    QCoro::Task<> _share();

private:
    void _render();
    QWidget *_topBar();
    QWidget *_body();
    QWidget *_header(const InvoiceDetail &detail);
    QWidget *_shortcuts(const InvoiceDetail &detail);
    QWidget *_lines(const InvoiceDetail &detail);
    QWidget *_payments(const InvoiceDetail &detail);
    QWidget *_footer();
    void _menu();
    // Opens a screen that records something over the invoice; what it records reloads it.
    template <typename Screen> Screen *_open();
    void _pay();
    void _return();
    void _void();
    QString _unitWord() const;

    Session &m_session;
    CashHook m_cash;
    qint64 m_id;
    Docs m_docs;
    std::optional<InvoiceDetail> m_detail;
    std::optional<QString> m_error;
    bool m_sharing = false;
    bool m_payAtOnce = false;

    QWidget *m_bar;
    QWidget *m_content;
    QWidget *m_footer;
    QScrollArea *m_scroller = nullptr;
};
