#pragma once

#include <QWidget>

class QVBoxLayout;
class SaleScreenState;
class Session;

// The till's main page for as long as the user is signed in: owns the state, and shows it in
// the layout that fits the window.
class SaleScreen : public QWidget
{
    Q_OBJECT
public:
    explicit SaleScreen(Session &session, QWidget *parent = nullptr);
    ~SaleScreen() override;

    SaleScreenState &state() const { return *m_state; }
    QWidget *view() const { return m_view; }

private:
    SaleScreenState *m_state;
    QVBoxLayout *m_column;
    QWidget *m_view = nullptr;
};
