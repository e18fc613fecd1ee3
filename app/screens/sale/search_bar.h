#pragma once

#include <QLineEdit>
#include <QWidget>

class KeyCap;
class QHBoxLayout;
class QLabel;
class SaleScreenState;
class Spinner;

// The one search field of the desktop layout: a search icon, or a spinner while the service is
// asked, at its start and the F2 key at its end.
class SaleSearchField : public QLineEdit
{
    Q_OBJECT
public:
    explicit SaleSearchField(QWidget *parent = nullptr);

    void setSearching(bool searching);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_icon;
    Spinner *m_spinner;
    KeyCap *m_key;
};

// The top bar of the sale and price sections: the search field, then (selling) the customer
// button, the warehouse menu, the clock and who works the till. The field lives as long as the
// bar, so redrawing never takes the keyboard away from it.
class SaleSearchBar : public QWidget
{
    Q_OBJECT
public:
    static inline const QString fieldKey = QStringLiteral("till-search");
    static inline const QString customerKey = QStringLiteral("till-customer");
    static inline const QString warehouseKey = QStringLiteral("till-warehouse");
    static inline const QString clockKey = QStringLiteral("till-clock");

    SaleSearchBar(SaleScreenState &state, QWidget *over, QWidget *parent = nullptr);

    SaleSearchField *field() const { return m_field; }
    void render(bool lookUp);
    // Drawn again as last time: the customer or the cart's lock may have changed.
    void refresh() { render(m_lookUp); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_customerButton();
    QWidget *_warehouseMenu();

    SaleScreenState &m_state;
    QWidget *m_over;
    SaleSearchField *m_field;
    QHBoxLayout *m_row;
    QWidget *m_tail = nullptr;
    QString m_drawn; // what the tail shows, so that it is not built again unchanged
    bool m_lookUp = false;
};
