#pragma once

// What shows the user that a core-server call is running: the main window's busy indicator.
// The window registers itself; without one the hooks do nothing.
class ProcessingIndicator {
public:
    virtual ~ProcessingIndicator() = default;
    virtual void startProcessing() = 0;
    virtual void stopProcessing() = 0;

protected:
    ProcessingIndicator() = default;
    ProcessingIndicator(const ProcessingIndicator&) = default;
    ProcessingIndicator& operator=(const ProcessingIndicator&) = default;
};

// The indicator the hooks switch (null: none); the caller keeps it alive while it is set.
void setProcessingIndicator(ProcessingIndicator* indicator);
ProcessingIndicator* processingIndicator();

void startProcessingIndicator();
void stopProcessingIndicator();
