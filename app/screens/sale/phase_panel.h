#pragma once

#include "screens/sale/sale_state.h"

class QWidget;

// What both layouts show while the till is not ready: the spinner, the failure with a retry, or
// the notice that the user has no warehouse.
QWidget *phasePanel(SaleScreenState &state, SalePhase phase);
