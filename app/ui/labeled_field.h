#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

// A text field with its label above, an optional help line and the line of its check below.
// The field carries `key` as its name, the check line `key` + "-check".
class LabeledField : public QWidget
{
    Q_OBJECT
public:
    LabeledField(const QString &label, const QString &key, const QString &help = {},
        QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QLabel *checkLabel() const { return m_check; }
    // Shows the check's text under the field and marks the field; an empty text clears both.
    void setCheck(const QString &text);

private:
    QLineEdit *m_edit;
    QLabel *m_check;
};
