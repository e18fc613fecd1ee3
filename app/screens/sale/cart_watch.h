#pragma once

#include "json.h"

#include <QString>

#include <optional>
#include <vector>

class Till;

// What the views were last told of the till, so that they are told only the part that changed
// since: the lines, one line, or only the totals; or something beyond the cart (the setup, the
// warehouse, the held carts, the lock), which redraws the whole screen.
class CartWatch
{
public:
    struct Change
    {
        bool beyondCart = false;
        bool lines = false; // lines added, removed or reordered
        int touched = -1; // the line added or changed, when one was
    };

    Change take(const Till &till);

private:
    struct Seen
    {
        qint64 variantId;
        double qty;
        qint64 priceRial;
        QString name;
        bool operator==(const Seen &) const = default;
    };
    std::vector<Seen> m_lines;
    size_t m_waiting = 0;
    QString m_frame;
    std::optional<json::Json> m_setup;
};
