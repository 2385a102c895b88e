#pragma once

#include <QEventLoop>
#include <QThread>

#include <exception>
#include <functional>
#include <memory>

// Runs `call` on a thread of its own (where it makes its own delegates) while the UI thread
// keeps serving everything but user input, and hands back its result or its exception.
template <typename Result>
Result callOffTheUiThread(const std::function<Result()>& call)
{
    Result result{};
    std::exception_ptr failure;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            result = call();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    thread->wait();
    if (failure)
        std::rethrow_exception(failure);
    return result;
}
