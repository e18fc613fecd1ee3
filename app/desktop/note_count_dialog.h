#pragma once

#include "desktop/store.h"

#include <QDialog>

#include <vector>

class QLabel;
class QLineEdit;

// The drawer counted note by note: one count a note or coin, in the display unit, and their sum
// kept up to date as the cashier types. Accepted with the counts; the sum is the counted cash.
class NoteCountDialog : public QDialog
{
    Q_OBJECT
public:
    static inline const QString sumKey = QStringLiteral("notes-sum");
    static inline const QString applyKey = QStringLiteral("notes-apply");
    // The count field of one note: this followed by the note's worth in rials.
    static inline const QString countKey = QStringLiteral("note-");

    // `notes` in rials, largest first; `counted` the counts kept from an earlier count.
    NoteCountDialog(const std::vector<qint64> &notes, QString unit,
        const std::vector<NoteCount> &counted, QWidget *parent = nullptr);

    // The notes with a count above 0, in the list's order.
    std::vector<NoteCount> counts() const;
    qint64 sum() const { return countedSum(counts()); }

private:
    void _showSum();

    QString m_unit;
    std::vector<std::pair<qint64, QLineEdit *>> m_fields;
    QLabel *m_sum;
};
