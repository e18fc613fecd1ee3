#pragma once

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QVBoxLayout;
class SaleScreenState;
class Session;
class Updater;

// The till's main page for as long as the user is signed in: owns the state, and shows it in
// the layout that fits the window. Only the view is made anew when the width crosses the line;
// the state, and with it the cart, the search and the section, stays.
class SaleScreen : public QWidget
{
    Q_OBJECT
public:
    // Windows at least this many logical pixels wide get the desktop layout.
    static constexpr int wideFrom = 900;

    // `updater` is the root's, none when it keeps none; the settings section shows its state.
    explicit SaleScreen(Session &session, QWidget *parent = nullptr, Updater *updater = nullptr);
    ~SaleScreen() override;

    SaleScreenState &state() const { return *m_state; }
    QWidget *view() const { return m_view; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _fit();

    SaleScreenState *m_state;
    QVBoxLayout *m_column;
    QWidget *m_view = nullptr;
    QPointer<QLineEdit> m_searchField; // the shown layout's, where a scanner's burst is typed
};
