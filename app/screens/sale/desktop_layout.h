#pragma once

#include "desktop/parts/till_section.h"
#include "sale_state.h"

#include <QDateTime>
#include <QWidget>

#include <functional>

class GoodsArea;
class HeldSection;
class InvoicesSection;
class OutboxSection;
class ReportSection;
class SettingsSection;
class QStackedWidget;
class ReceiptPane;
class SaleSearchBar;

// "today at 09:05", "yesterday" or "3 days ago": how long ago the price list was saved.
QString savedWhen(const QDateTime &savedAt, const QDateTime &now);

// The till for wide windows: the rail, the section's top bar, the offline banner, the section's
// body and the status bar, driven by mouse and keyboard alike. It keeps nothing of its own: it
// draws the state and calls its actions.
class DesktopLayout : public QWidget
{
    Q_OBJECT
public:
    static inline const QString bannerKey = QStringLiteral("offline-banner");
    static inline const QString syncKey = QStringLiteral("till-sync");
    static inline const QString shiftTotalKey = QStringLiteral("shift-total");
    static inline const QString outboxCountKey = QStringLiteral("outbox-count");

    explicit DesktopLayout(SaleScreenState &state, QWidget *parent = nullptr);

    SaleSearchBar *searchBar() const { return m_searchBar; }
    // Holds the keyboard for the shortcut keys when no field has it.
    QWidget *keysFocus() const { return m_keysFocus; }

private:
    void _render();
    void _bindKeys();
    void _focus(SaleFocus focus);
    QWidget *_rail();
    QWidget *_pageBar();
    QWidget *_banner();
    QWidget *_saleBody(bool lookUp);
    InvoicesSection *_invoices();
    ReportSection *_report();
    OutboxSection *_outbox();
    SettingsSection *_settings();
    QString _shopName() const;
    // Draws the holder's child anew unless it was drawn from the same key.
    void _redraw(QWidget *holder, const QString &key, const std::function<QWidget *()> &build);

    SaleScreenState &m_state;
    QWidget *m_keysFocus;
    // Holders whose one child is drawn anew on every change.
    QWidget *m_rail;
    QWidget *m_pageBar;
    QWidget *m_banner;
    QWidget *m_phase;
    QWidget *m_status;
    // Kept for the screen's life: the search field keeps the keyboard, the goods their grid.
    SaleSearchBar *m_searchBar;
    GoodsArea *m_goods;
    ReceiptPane *m_pane;
    QWidget *m_till;
    QStackedWidget *m_body;
    HeldSection *m_held = nullptr;
    ReportSection *m_report = nullptr;
    SettingsSection *m_settings = nullptr;
    OutboxSection *m_outbox = nullptr;
    InvoicesSection *m_invoices = nullptr;
    QHash<QWidget *, QString> m_drawn;
    bool m_shown = false;

protected:
    void showEvent(QShowEvent *event) override;
};
