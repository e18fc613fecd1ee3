#pragma once

#include "api/models.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class Tappable;
class QVBoxLayout;
class Spinner;
class Till;

// The sheet that finds a contact at the service by name or mobile, or returns the sale to the
// walk-in customer. Accepted with chosen() set; dismissed (Esc, a click outside) rejected.
class CustomerPicker : public QDialog
{
    Q_OBJECT
public:
    static inline const QString key = QStringLiteral("customer-picker");
    static inline const QString searchKey = QStringLiteral("customer-search");
    static inline const QString busyKey = QStringLiteral("customer-busy");
    static inline const QString walkInKey = QStringLiteral("customer-walk-in");
    static inline const QString errorKey = QStringLiteral("customer-error");
    static inline const QString resultKey = QStringLiteral("customer-result-");
    static inline const QString emptyKey = QStringLiteral("customer-empty");

    // Sits over the bottom 60 % of `over`, dimming the rest of it while open.
    CustomerPicker(Till &till, QWidget *over);

    const std::optional<Option> &chosen() const { return m_chosen; }

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void _onChanged();
    QCoro::Task<> _search(QString text);
    void _choose(Option option);
    void _showResults();
    void _render();
    // Row 0 is the walk-in entry, then the results; -1 is none.
    Tappable *_row(int index) const;
    void _move(int step);
    void _setCurrent(int index);

    Till &m_till;
    QPointer<QWidget> m_over;
    QPointer<QWidget> m_scrim;
    std::vector<Option> m_results;
    QTimer m_timer;
    std::optional<QString> m_error;
    // Every search (and every blanking) takes the next number; only the latest may speak.
    quint64 m_searchGen = 0;
    bool m_busy = false;
    std::optional<Option> m_chosen;

    int m_current = -1;
    QLineEdit *m_search;
    Tappable *m_walkIn = nullptr;
    QWidget *m_close = nullptr;
    QScrollArea *m_scroller = nullptr;
    Spinner *m_spinner;
    QLabel *m_errorLine;
    QVBoxLayout *m_rows;
    QLabel *m_empty;
};

// Opens the picker over `over` and waits: none when dismissed, the walk-in entry as id 0 with
// an empty name, otherwise the chosen contact.
QCoro::Task<std::optional<Option>> chooseCustomer(Till &till, QWidget *over);
