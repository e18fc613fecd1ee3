#pragma once

#include <functional>

class QWidget;

// Runs `work` once the window has painted its first frame, or after a short wait when it is not
// shown by then: what no first frame needs waits until the user sees the window.
void afterFirstFrame(QWidget *window, std::function<void()> work);
