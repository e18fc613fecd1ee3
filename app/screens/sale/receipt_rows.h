#pragma once

#include "api/pos_models.h"

#include <QWidget>

#include <memory>
#include <vector>

class QScrollArea;
class QVBoxLayout;
class SaleScreenState;

// The receipt's lines: the heads over the cart's rows and the goods waiting for the sale that is
// out, or the empty cart's line. Rows are kept while the pane lives and bound to a line again
// on change, so a scan adds or refreshes one row and nothing else moves.
class ReceiptRows : public QWidget
{
public:
    // The quantity dialog opens over `over`.
    ReceiptRows(SaleScreenState &state, QWidget *over, QWidget *parent);
    ~ReceiptRows() override;

    // The rows, bound again to the lines; the row at `touched` (an added or changed line) is
    // kept in view, and no row moves otherwise.
    void render(int touched = -1);
    // One row in place.
    void renderLine(int position);

private:
    struct Row;

    Row *_row(std::vector<std::unique_ptr<Row>> &rows, size_t at, int insertAt);
    void _bind(Row &row, const CartLine &line, const QString &key, int position, bool editable);
    void _keepInView(int position);

    SaleScreenState &m_state;
    QWidget *m_over;
    QWidget *m_heads = nullptr;
    QWidget *m_empty = nullptr;
    QScrollArea *m_scroller = nullptr;
    QVBoxLayout *m_list = nullptr;
    QWidget *m_waitingCaption = nullptr;
    std::vector<std::unique_ptr<Row>> m_rows; // the cart's lines first, spare rows hidden
    std::vector<std::unique_ptr<Row>> m_waitingRows;
};
