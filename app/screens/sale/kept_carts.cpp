#include "kept_carts.h"

#include "api/session.h"
#include "api/till.h"
#include "platform/clock.h"
#include "sale_state.h"

#include <QPointer>

#include <memory>

namespace keptcarts {

namespace {

// Lives as long as the session (its child), so it outlasts the sale screen that kept it.
class Kept : public QObject
{
public:
    static inline const QString name = QStringLiteral("zv-kept-carts");

    explicit Kept(QObject *parent)
        : QObject(parent)
    {
        setObjectName(name);
    }

    QString email;
    std::vector<HeldCart> carts;
    bool counter = false; // the last cart was the one on the counter
    std::optional<qint64> warehouseId;
};

Kept *keptOf(Session &session)
{
    // By name: a class without its own meta-object would match any child of the session.
    return dynamic_cast<Kept *>(
        session.findChild<QObject *>(Kept::name, Qt::FindDirectChildrenOnly));
}

} // namespace

void keep(Session &session, const SaleScreenState &state)
{
    const std::optional<QString> &ended = session.endedFor();
    if (!ended || ended->isEmpty())
        return;
    const Till &till = state.till();
    std::vector<HeldCart> carts = till.held();
    // A cart out for sale or in doubt is kept by the journal, under its key.
    const bool counter = !till.lines().empty() && !till.locked();
    if (counter) {
        HeldCart cart;
        cart.lines = till.lines();
        cart.at = Clock::current().now();
        cart.customer = till.customer();
        cart.sellerId = till.sellerId();
        cart.discountRial = till.discountRial();
        cart.discountPercent = till.discountPercent();
        carts.push_back(std::move(cart));
    }
    if (carts.empty())
        return;
    delete keptOf(session); // an older till's, of a session that ended before
    auto *kept = new Kept(&session);
    kept->email = *ended;
    kept->carts = std::move(carts);
    kept->counter = counter;
    kept->warehouseId = till.warehouseId();
}

void bringBack(Session &session, SaleScreenState &state)
{
    if (!keptOf(session))
        return;
    const QPointer<Session> sessionGuard(&session);
    const QPointer<SaleScreenState> stateGuard(&state);
    auto once = std::make_shared<QMetaObject::Connection>();
    const auto tryNow = [sessionGuard, stateGuard, once] {
        if (!sessionGuard || !stateGuard)
            return;
        Kept *kept = keptOf(*sessionGuard);
        const std::optional<Profile> &profile = sessionGuard->profile();
        Till &till = stateGuard->till();
        if (!kept) {
            QObject::disconnect(*once);
            return;
        }
        // Another user's till leaves them where they are, for their owner's next sign-in.
        if (!profile || profile->email != kept->email || !till.setup() || !till.warehouseId())
            return;
        QObject::disconnect(*once);
        if (kept->warehouseId && kept->warehouseId != till.warehouseId()) {
            for (const Option &warehouse : till.setup()->warehouses)
                if (warehouse.id == *kept->warehouseId)
                    stateGuard->setWarehouse(warehouse.id);
        }
        const bool counter = kept->counter;
        std::vector<HeldCart> carts = std::move(kept->carts);
        delete kept;
        const std::optional<HeldCart> last = till.keepHeld(std::move(carts));
        if (counter && last && till.lines().empty() && !till.locked())
            till.resume(*last);
    };
    *once = QObject::connect(&state.till(), &Till::changed, &state, tryNow);
}

} // namespace keptcarts
