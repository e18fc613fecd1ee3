#pragma once

#include <QWidget>

#include <optional>

class FitLine;
class QLabel;
class QTimer;
class Spinner;

// The dark block of the amount to pay: its label and note, then the amount with its unit
// shrinking to fit, or a message in its place.
class AmountDisplay : public QWidget
{
    Q_OBJECT
public:
    struct Content
    {
        QString label;
        QString note;
        std::optional<QString> amount;
        std::optional<QString> unit;
        QString message;
        QString amountKey;
        // The amount is being worked out: a spinner beside it at once, and after a second a
        // line that says so in place of the note.
        bool working = false;
        bool operator==(const Content &) const = default;
    };

    static inline const QString workingKey = QStringLiteral("amount-working");
    static inline const QString workingTextKey = QStringLiteral("amount-working-text");
    static inline const QString workingText = QStringLiteral("در حال محاسبهٔ قیمت…");
    static constexpr int workingTextDelayMs = 1000;

    explicit AmountDisplay(const Content &content, QWidget *parent = nullptr);

    // Shows other content with the same widgets: the amount changes with every scan.
    void setContent(const Content &content);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Content m_content;
    QLabel *m_label;
    QLabel *m_note;
    QLabel *m_saying;
    QLabel *m_message;
    FitLine *m_amount;
    Spinner *m_spinner;
    QTimer *m_sayLater;
};
