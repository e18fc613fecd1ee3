#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QKeyEvent;
class QLineEdit;
class QWidget;

// A keyboard-wedge barcode scanner types its code fast and ends it with Enter. Wherever the
// focus is in the sale screen's window (the customer button, a result tile, the cart, a field,
// nowhere), such a burst is taken back from where it landed and typed into the search field
// instead, Enter included, so that it adds the good as a scan there does. Typing by hand is
// left alone: its keys come further apart. Keys already bound for the search field are never
// touched.
class WedgeScanner : public QObject
{
    Q_OBJECT
public:
    // Keys of one burst come at most this far apart, Enter included.
    static constexpr qint64 gapMs = 50;
    // Shorter bursts are no code (a quick hand, a key held down).
    static constexpr int shortest = 6;

    // Watches the keys that reach `screen` while it is shown; `field` gives the search field of
    // the layout shown now (none while there is none to type into). Install it on the
    // application.
    // The gaps are read from the keys' own times, when they were pressed, so that a busy moment
    // of the till never makes typing look like a scan.
    WedgeScanner(QWidget *screen, std::function<QLineEdit *()> field, QObject *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Key
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };

    bool _mine(QObject *watched) const;
    void _forget();
    void _retype(QLineEdit *field);

    QWidget *m_screen;
    std::function<QLineEdit *()> m_field;
    std::vector<Key> m_keys;
    quint64 m_last = 0;
    // Where the burst began, and what a field there held before it, to be put back.
    QPointer<QWidget> m_target;
    std::optional<QString> m_targetText;
    int m_targetCursor = 0;
};
