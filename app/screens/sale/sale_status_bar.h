#pragma once

class QWidget;
class SaleScreenState;

// The wide till's status bar: the keys that do something here, the price list's state, the
// outbox's count and the shift's figures. Its buttons act on `state` while `owner` lives.
QWidget *saleStatusBar(SaleScreenState &state, QWidget *owner);
