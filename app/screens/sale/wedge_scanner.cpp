#include "wedge_scanner.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

namespace {

// A character a scanner types for a code: letters, digits and signs, never a blank.
bool codeCharacter(const QKeyEvent *key)
{
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key->text();
    if (text.size() != 1)
        return false;
    const QChar c = text.front();
    return c.isLetterOrNumber() || (c.isPrint() && !c.isSpace());
}

} // namespace

WedgeScanner::WedgeScanner(QWidget *screen, std::function<QLineEdit *()> field, QObject *parent)
    : QObject(parent)
    , m_screen(screen)
    , m_field(std::move(field))
{
}

bool WedgeScanner::_mine(QObject *watched) const
{
    if (!watched->isWidgetType() || !m_screen->isVisible())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // A key goes first to the focused widget and then up to its parents: only the first counts.
    // Anything focused in the sale screen's window counts (the screen shows there, whatever
    // Tab reached); dialogs and pages are windows of their own. With no focus at all the key
    // goes to the window.
    const QWidget *focused = QApplication::focusWidget();
    if (focused)
        return widget == focused && widget->window() == m_screen->window();
    return widget == m_screen->window();
}

void WedgeScanner::_forget()
{
    m_keys.clear();
    m_target.clear();
    m_targetText.reset();
}

bool WedgeScanner::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !_mine(watched))
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    QLineEdit *field = m_field ? m_field() : nullptr;
    if (key->isAutoRepeat() || (field && watched == field)) {
        _forget(); // the search field takes scans itself
        return false;
    }
    const quint64 now = key->timestamp();
    const bool close = !m_keys.empty() && now >= m_last && now - m_last <= quint64(gapMs);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        const bool scan = close && int(m_keys.size()) >= shortest && field && field->isVisible()
            && field->isEnabled();
        if (!scan) {
            _forget();
            return false;
        }
        // What the burst typed where it landed is taken back.
        if (auto *edit = qobject_cast<QLineEdit *>(m_target.data()); edit && m_targetText) {
            edit->setText(*m_targetText);
            edit->setCursorPosition(m_targetCursor);
        }
        _retype(field);
        return true; // Enter never reaches the button or field it was meant for
    }
    if (!codeCharacter(key)) {
        _forget();
        return false;
    }
    if (!close) {
        _forget();
        m_target = static_cast<QWidget *>(watched);
        if (auto *edit = qobject_cast<QLineEdit *>(watched)) {
            m_targetText = edit->text();
            m_targetCursor = edit->cursorPosition();
        }
    }
    m_keys.push_back({key->key(), key->modifiers(), key->text()});
    m_last = now;
    return false; // it goes where it was going; taken back only if a code ends here
}

void WedgeScanner::_retype(QLineEdit *field)
{
    const std::vector<Key> keys = std::move(m_keys);
    _forget();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll(); // the code replaces a search half typed
    for (const Key &key : keys) {
        QKeyEvent press(QEvent::KeyPress, key.key, key.modifiers, key.text);
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, key.key, key.modifiers, key.text);
        QApplication::sendEvent(field, &release);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    QKeyEvent enterUp(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enterUp);
}
