#pragma once

#include "api/pos_models.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class Till;
class QVBoxLayout;

// The held-carts section: one row per cart put aside, to resume or drop, or a hint when there
// is none. It follows the till and rebuilds only when the held list itself has changed.
class HeldSection : public QWidget
{
    Q_OBJECT
public:
    static inline const QString resumeKey = QStringLiteral("held-resume-");
    static inline const QString dropKey = QStringLiteral("held-drop-");
    static inline const QString hintKey = QStringLiteral("held-empty");
    static inline const QString cardKey = QStringLiteral("held-card");
    static inline const QString noteKey = QStringLiteral("held-note");

    HeldSection(Till &till, QString unit, std::function<void(const HeldCart &)> resume,
        QWidget *parent = nullptr);

private:
    // What the rows show that can change: the carts and the walk-in name.
    struct Shown
    {
        std::vector<quint64> ids;
        QString walkIn;
        bool operator==(const Shown &) const = default;
    };

    Shown _shown() const;
    void _render();
    QWidget *_list();
    QWidget *_row(const HeldCart &cart, int position, const QString &walkIn);
    void _act(quint64 id, bool resume);

    Till &m_till;
    QString m_unit;
    std::function<void(const HeldCart &)> m_resume;
    std::optional<Shown> m_shownNow;
    QVBoxLayout *m_column;
    QWidget *m_body = nullptr;
};
