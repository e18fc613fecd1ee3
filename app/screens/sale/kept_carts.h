#pragma once

class SaleScreenState;
class Session;

// The carts of a session that the service ended under the cashier (the counter's cart and the
// held ones) are kept beside the session, in memory, and come back when the same user signs in
// again: the counter's cart on the counter, the held ones held. A sign-out by the user keeps
// nothing.
namespace keptcarts {

// As the sale screen goes: keeps its carts when the service ended the session.
void keep(Session &session, const SaleScreenState &state);
// As a sale screen opens: once its till is set up for the user whose carts were kept, puts
// them back.
void bringBack(Session &session, SaleScreenState &state);

} // namespace keptcarts
