/*
 * Compares the till with the snapshot kept from the previous call and reports the narrowest
 * redraw. A change in the setup, the frame or the number of waiting goods counts as beyond the
 * cart. Otherwise it reports which lines changed. The snapshot is replaced on every call, early
 * return included, so each call measures against the one just before it.
 */
#include "cart_watch.h"

#include "api/till.h"

#include <algorithm>

CartWatch::Change CartWatch::take(const Till &till)
{
    std::vector<Seen> lines;
    lines.reserve(till.lines().size());
    for (const CartLine &line : till.lines())
        lines.push_back({line.item.variantId, line.qty, line.item.priceRial, line.item.name});
    const bool sameSetup = m_setup == till.setupJson();
    if (!sameSetup)
        m_setup = till.setupJson();
    // The frame packs five things into one string: whether there is a setup, the warehouse (-1 for
    // none), the held count, the lock and the doubt flag. A change in any of them is beyond the
    // cart.
    const QString frame = QStringLiteral("%1 %2 %3 %4 %5")
                              .arg(bool(till.setup()))
                              .arg(till.warehouseId().value_or(-1))
                              .arg(till.held().size())
                              .arg(till.locked())
                              .arg(till.inDoubt());
    const bool sameWaiting = till.waiting().size() == m_waiting;
    const bool sameFrame = sameSetup && frame == m_frame;
    const std::vector<Seen> before = std::exchange(m_lines, std::move(lines));
    m_waiting = till.waiting().size();
    m_frame = frame;
    Change change;
    if (!sameFrame || !sameWaiting) {
        change.beyondCart = true;
        return change;
    }
    // The one line that differs, when only one does; a line added goes at the end.
    int differing = 0;
    const size_t common = std::min(before.size(), m_lines.size());
    for (size_t i = 0; i < common; ++i) {
        if (!(before[i] == m_lines[i])) {
            change.touched = int(i);
            ++differing;
        }
    }
    // Same length: no differing line leaves touched at -1, meaning totals only; one differing line
    // reports its index with lines false; two or more set lines and drop touched.
    if (before.size() == m_lines.size()) {
        change.lines = differing > 1;
        if (differing > 1)
            change.touched = -1;
        return change;
    }
    change.lines = true;
    // With 3 lines before and 4 now, and the first 3 equal, touched is 3. A removal, or an append
    // that also changed a line, gives -1.
    const bool appended = m_lines.size() == before.size() + 1 && differing == 0;
    change.touched = appended ? int(m_lines.size()) - 1 : -1;
    return change;
}
