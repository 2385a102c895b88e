#include "lookglass/calls/HubworksCallerThread.h"

#include "lookglass/calls/ProcessingIndicator.h"

#include "zbcommon/CommunicationException.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>

namespace {
constexpr int WAIT_SLICE_MS = 250;
} // namespace

HubworksCallerThread::~HubworksCallerThread()
{
    // The worker only uses the object's own fields, so an owner that goes away during a call
    // waits for the call to end instead of destroying a running thread.
    wait();
}

void HubworksCallerThread::startCall() { start(QThread::InheritPriority); }

void HubworksCallerThread::run()
{
    try {
        call();
    } catch (const CommunicationException&) {
        // The delegate has written its log line; the caller sees the preset result.
    }
    // Should the notice fail, the waiting side's timer still sees the thread end.
    static_cast<void>(callEnded_.give());
}

void HubworksCallerThread::waitProcessingEvents(HubworksCallerThread& thread)
{
    // An event loop of its own rather than waiting in slices: events are handled as they come,
    // so the window never stalls for a slice, and the loop ends when the worker does. The end
    // comes as the thread's own notice rather than QThread's queued signal, whose event Qt
    // hands between the threads under locks the thread sanitizer cannot see.
    QEventLoop loop;
    QSocketNotifier ended(thread.callEnded_.descriptor(), QSocketNotifier::Read);
    QObject::connect(&ended, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        if (!thread.isRunning())
            loop.quit();
    });
    if (thread.isRunning()) {
        guard.start(WAIT_SLICE_MS);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // The notice comes just before the thread has quite ended.
    thread.wait();
    // Taking it orders the call's results before the caller reads them.
    thread.callEnded_.take();
}

void HubworksCallerThread::runWithIndicator(HubworksCallerThread& thread)
{
    startProcessingIndicator();
    thread.startCall();
    waitProcessingEvents(thread);
    stopProcessingIndicator();
}
