#pragma once

#include "zbcommon/ThreadPoolTimer.h"

class AbstractChunkDispatcher;

// The one-shot timer of a chunk dispatcher: when it fires, the dispatcher hands on its chunk.
class ChunkDispatcherTimer : public ThreadPoolTimer {
public:
    explicit ChunkDispatcherTimer(AbstractChunkDispatcher& dispatcher);
    // Waits for a firing that runs on another thread.
    ~ChunkDispatcherTimer() override;

protected:
    void fire() override;

private:
    AbstractChunkDispatcher& dispatcher;
};
