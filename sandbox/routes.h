#pragma once

#include "server.h"

namespace sandbox {

void authRoutes(Router &router);
void posRoutes(Router &router);
void catalogueRoutes(Router &router);
void shiftRoutes(Router &router);
void invoiceRoutes(Router &router);
void paymentRoutes(Router &router);
void releaseRoutes(Router &router);
void controlRoutes(Router &router);

// Shared by selling and the drawer shift.
std::optional<std::int64_t> openShiftId(Db &db);

// Reads goods as the till sees them, with the stock of one warehouse.
class ItemReader
{
public:
    ItemReader(Db &db, std::int64_t warehouseId);
    json item(std::int64_t variantId); // null when there is no such good

private:
    std::int64_t m_warehouse;
    Stmt m_variant;
    Stmt m_codes;
    Stmt m_stock;
};

// The warehouse of a request; refuses with 422 when it is missing or unknown.
std::int64_t warehouseOf(Db &db, std::optional<std::int64_t> id);

} // namespace sandbox
