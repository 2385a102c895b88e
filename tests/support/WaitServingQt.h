#pragma once

#include "WaitFor.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>

namespace chxtest {

// Waits for a condition while this thread keeps serving Qt's events, so that what it waits
// for (a timer, a bus answer, a window appearing) can happen meanwhile.
inline bool waitServing(const std::function<bool()>& condition,
                        std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    return waitFor(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return condition();
        },
        limit);
}

} // namespace chxtest
