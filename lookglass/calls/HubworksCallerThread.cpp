#include "lookglass/calls/HubworksCallerThread.h"

#include "lookglass/calls/ProcessingIndicator.h"

#include "zbcommon/CommunicationException.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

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
}

void HubworksCallerThread::waitProcessingEvents(HubworksCallerThread& thread)
{
    while (thread.isRunning()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        thread.wait(QDeadlineTimer(WAIT_SLICE_MS));
    }
}

void HubworksCallerThread::runWithIndicator(HubworksCallerThread& thread)
{
    startProcessingIndicator();
    thread.startCall();
    waitProcessingEvents(thread);
    stopProcessingIndicator();
}
