#pragma once

#include <QCoreApplication>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>

namespace chxtest {

// The tray tests' process runs on a virtual X display with a private session bus; this is
// that bus's address.
const std::string& trayTestBusAddress();

// Runs a blocking bus call of the test (a panel asking the program) on a thread of its own
// while this thread keeps serving Qt's events, so that the program can answer.
template <typename Call>
auto whileQtServes(Call call) -> decltype(call())
{
    auto result = std::async(std::launch::async, std::move(call));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (result.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("the program did not answer the panel within 30 s");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return result.get();
}

} // namespace chxtest
