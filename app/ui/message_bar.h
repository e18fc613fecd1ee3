#pragma once

#include <QString>

class QWidget;

// Shows a short message in a bar at the bottom of the context's window for 4 seconds, in
// place of the one showing, if any.
void showMessageBar(QWidget *context, const QString &text);
