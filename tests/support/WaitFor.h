#pragma once

#include <chrono>
#include <functional>

namespace chxtest {

// Polls a condition until it holds or the limit passes; returns whether it held.
// Limits are generous on purpose: a slow or loaded machine must not fail a test.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::milliseconds limit = std::chrono::seconds(20),
             std::chrono::milliseconds interval = std::chrono::milliseconds(10));

} // namespace chxtest
