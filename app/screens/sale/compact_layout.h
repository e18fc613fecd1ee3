#pragma once

#include "sale_state.h"

#include <QCoroTask>
#include <QHash>
#include <QWidget>

#include <functional>

class CompactCart;
class CompactSearchField;
class QLineEdit;
class QToolButton;

// The till for narrow windows and touch: one column with a top bar, the search row with the
// camera, the results or the cart with its options and totals, and the sale bar. No rail, no
// keys. It keeps nothing of its own: it draws the state and calls its actions.
class CompactLayout : public QWidget
{
    Q_OBJECT
public:
    static inline const QString scanKey = QStringLiteral("till-scan");
    static inline const QString clearKey = QStringLiteral("compact-clear");
    static inline const QString clearDialogKey = QStringLiteral("compact-clear-dialog");
    static inline const QString clearYesKey = QStringLiteral("compact-clear-yes");
    static inline const QString signOutKey = QStringLiteral("compact-sign-out");
    static inline const QString warehouseKey = QStringLiteral("till-warehouse");
    static inline const QString offlineKey = QStringLiteral("compact-offline");
    static inline const QString noticeKey = QStringLiteral("compact-notice");
    static inline const QString viewOnlyKey = QStringLiteral("compact-view-only");
    static inline const QString resultsKey = QStringLiteral("compact-results");
    // Result rows: "compact-result-" + position from 0.
    static inline const QString resultKey = QStringLiteral("compact-result-");
    static inline const QString lockKey = QStringLiteral("compact-lock");
    static inline const QString emptyKey = QStringLiteral("compact-empty");
    static inline const QString cartKey = QStringLiteral("compact-cart");
    static inline const QString countKey = QStringLiteral("compact-count");
    // Cart cards: "compact-line-" + position from 0, then "-add", "-qty", "-remove", "-total".
    static inline const QString lineKey = QStringLiteral("compact-line-");
    static inline const QString customerKey = QStringLiteral("compact-customer");
    static inline const QString discountKey = QStringLiteral("compact-discount");
    // Chips: "seller-" + id, "method-" + key.
    static inline const QString sellerKey = QStringLiteral("seller-");
    static inline const QString methodKey = QStringLiteral("method-");
    static inline const QString destinationKey = QStringLiteral("compact-destination");
    static inline const QString totalsKey = QStringLiteral("compact-totals");
    static inline const QString saleBarKey = QStringLiteral("compact-sale-bar");
    static inline const QString sellKey = QStringLiteral("sell");

    // Dialogs open over `over`, which outlives a change of layout.
    CompactLayout(SaleScreenState &state, QWidget *over, QWidget *parent = nullptr);

    QLineEdit *searchField() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _render();
    void _renderTop();
    void _renderResults();
    // The cart or the results, and the sale bar; `touched` is a line to keep in view.
    void _renderCart(int touched);
    void _focus(SaleFocus focus);
    QWidget *_topBar();
    QWidget *_rest();
    QWidget *_results();
    QWidget *_saleBar();
    QCoro::Task<> _askClear();
    // Draws the holder's child anew unless it was drawn from the same key.
    void _redraw(QWidget *holder, const QString &key, const std::function<QWidget *()> &build);

    SaleScreenState &m_state;
    QWidget *m_over;
    QWidget *m_topBar;
    QWidget *m_phase;
    QWidget *m_till;
    QWidget *m_offline;
    CompactSearchField *m_search;
    QToolButton *m_scan;
    QWidget *m_notice;
    QWidget *m_viewOnly;
    QWidget *m_rest;
    CompactCart *m_cart;
    QWidget *m_saleBar;
    QHash<QWidget *, QString> m_drawn;
    bool m_shown = false;
    bool m_low = false; // a short window: the sale bar keeps to one line
};
