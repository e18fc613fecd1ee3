#pragma once

#include "api/invoices.h"
#include "desktop/receipt_data.h"

#include <QCoroTask>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLineEdit;
class QScrollArea;
class Session;
class TillPrefs;

// The shop's sales invoices, newest first, page by page, with a search; the chosen one shown as
// its receipt, to print again on the roll or as the service's A4 page, or to open in full.
// It lives while it is the chosen section: leaving it forgets rows, selection and search.
class InvoicesSection : public QWidget
{
    Q_OBJECT
public:
    static inline const QString searchKey = QStringLiteral("invoice-search");
    static inline const QString rowKey = QStringLiteral("invoice-row-"); // + the invoice's id
    static inline const QString olderKey = QStringLiteral("invoice-older");
    static inline const QString listStateKey = QStringLiteral("invoice-list-state");
    static inline const QString previewKey = QStringLiteral("invoice-preview");
    static inline const QString headingKey = QStringLiteral("invoice-heading");
    static inline const QString paperKey = QStringLiteral("invoice-paper");
    static inline const QString reprintKey = QStringLiteral("invoice-reprint");
    static inline const QString a4Key = QStringLiteral("invoice-a4");
    static inline const QString detailsKey = QStringLiteral("invoice-details");
    static inline const QString payKey = QStringLiteral("invoice-pay");
    static constexpr int searchDelayMs = 350;

    // Opens the full invoice over the section and resolves when it is closed; with `pay`, its
    // payment page opens over it at once.
    using OpenInvoice = std::function<QCoro::Task<>(qint64 id, bool pay)>;

    InvoicesSection(Session &session, TillPrefs &prefs, QString unit, OpenInvoice open,
        QWidget *parent = nullptr);

    const std::vector<InvoiceSummary> &rows() const { return m_rows; }
    bool loading() const { return m_loading; }
    std::optional<qint64> selectedId() const { return m_selected; }
    const std::optional<InvoiceDetail> &detail() const { return m_detail; }

    // The next page, or page 1 again with `reset`; only the latest request's reply is used.
    QCoro::Task<> _load(bool reset = false);
    QCoro::Task<> _pick(InvoiceSummary summary);
    // Opens the invoice, then reloads the list and chooses the same invoice again.
    QCoro::Task<> _details(qint64 id, bool pay);
    ReceiptData _receipt(const InvoiceDetail &detail) const;

private:
    void _render();
    QWidget *_tableHead();
    QWidget *_listState();
    QWidget *_rowsPage();
    QWidget *_row(const InvoiceSummary &invoice);
    QWidget *_preview();
    QWidget *_loaded(const InvoiceDetail &detail);
    void _reprint();
    void _printA4();
    QCoro::Task<> _job(std::function<QCoro::Task<bool>()> job);

    Session &m_session;
    TillPrefs &m_prefs;
    QString m_unit;
    OpenInvoice m_open;

    QTimer m_debounce;
    std::vector<InvoiceSummary> m_rows;
    int m_pages = 0;
    bool m_more = false;
    bool m_loading = false;
    std::optional<QString> m_error;
    int m_generation = 0;
    std::optional<qint64> m_selected;
    std::optional<InvoiceDetail> m_detail;
    bool m_printing = false;

    QLineEdit *m_search;
    QScrollArea *m_rowsScroller;
    QWidget *m_listState;
    QWidget *m_previewHolder;
};
