#pragma once

#include <functional>

class QObject;

// Runs `work` once the frame now due has been painted: behind the window's update request,
// which waits at low priority. Nothing runs when `context` is gone by then.
void afterFrame(QObject *context, std::function<void()> work);
