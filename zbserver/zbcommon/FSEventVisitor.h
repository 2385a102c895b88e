#pragma once

class FSEvent;

// Treats each type of file event in its own operation; an operation may transform the event.
class FSEventVisitor {
public:
    virtual ~FSEventVisitor() = default;
    virtual void visitChangedEvent(FSEvent& event) = 0;
    virtual void visitDeletedEvent(FSEvent& event) = 0;
    virtual void visitCreatedEvent(FSEvent& event) = 0;
    virtual void visitRenamedEvent(FSEvent& event) = 0;
};
