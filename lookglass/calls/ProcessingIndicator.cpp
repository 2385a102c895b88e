/*
 * A single file-scope pointer holds the registered indicator; start and stop forward to it and do
 * nothing while it is null.
 */
#include "lookglass/calls/ProcessingIndicator.h"

namespace {
// Main thread only, like everything that shows.
ProcessingIndicator* current = nullptr;
} // namespace

void setProcessingIndicator(ProcessingIndicator* indicator) { current = indicator; }

ProcessingIndicator* processingIndicator() { return current; }

void startProcessingIndicator()
{
    if (current)
        current->startProcessing();
}

void stopProcessingIndicator()
{
    if (current)
        current->stopProcessing();
}
