#include "sale_state.h"

#include "api/till.h"
#include "format.h"

#include <algorithm>
#include <cmath>

// The cart actions of the views, each handed to the till as it is.

void SaleScreenState::step(const CartLine &line, int by)
{
    m_till->setQty(line, line.qty + by);
}

void SaleScreenState::applyQty(const CartLine &line, const QString &text)
{
    // "nan", "1e15" and "1,5" are no quantity a cart can hold.
    if (const std::optional<double> qty = format::parseQuantity(text))
        m_till->setQty(line, *qty);
}

void SaleScreenState::applyDiscount(const DiscountAnswer &answer)
{
    if (answer.remove || answer.text.trimmed().isEmpty()) {
        m_till->setDiscount();
        return;
    }
    if (answer.percent) {
        bool ok = false;
        const double percent = format::latinDigits(answer.text).trimmed().toDouble(&ok);
        if (ok && !std::isnan(percent))
            m_till->setDiscount(std::clamp(percent, 0.0, 100.0));
        return;
    }
    if (const std::optional<qint64> rial = format::parseAmount(answer.text, unit()))
        m_till->setDiscount(std::nullopt, *rial);
}

void SaleScreenState::chooseSeller(qint64 id)
{
    // Clearing is choosing the chosen seller again.
    if (id < 0) {
        if (const std::optional<qint64> chosen = m_till->sellerId())
            m_till->toggleSeller(*chosen);
        return;
    }
    m_till->toggleSeller(id);
}

void SaleScreenState::chooseDestination(qint64 id)
{
    Destination destination;
    if (m_till->method() == QLatin1String("cash"))
        destination.cash = id;
    else if (m_till->method() == QLatin1String("pos"))
        destination.terminal = id;
    else
        destination.bank = id;
    m_till->setDestination(destination);
}

void SaleScreenState::setMethod(const QString &method)
{
    // The amount handed over was for the method it was entered with.
    if (!m_till->locked())
        m_tendered.reset();
    m_till->setMethod(method);
}

void SaleScreenState::clearCart()
{
    if (!m_till->locked())
        m_tendered.reset();
    m_till->clear();
}

void SaleScreenState::hold()
{
    if (m_till->lines().empty() || m_till->locked())
        return;
    m_tendered.reset();
    m_till->hold();
    Q_EMIT focusWanted(SaleFocus::search);
}

void SaleScreenState::resume(const HeldCart &cart)
{
    m_till->resume(cart);
    go(TillSection::sale);
}
