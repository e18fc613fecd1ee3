#pragma once

#include <QtGlobal>

#include <functional>

// Told of money recorded at this till outside a sale: the account it went into (rials above 0)
// or came out of (below 0). The sale screen keeps the drawer's share in the shift log. Called
// even when the page that recorded it has closed meanwhile: the money moved all the same.
using CashHook = std::function<void(qint64 accountId, qint64 rials)>;
