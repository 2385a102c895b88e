/*
 * Timer that hands the dispatcher's chunk on when it fires; destruction first waits for firing.
 */
#include "watchpost/ChunkDispatcherTimer.h"

#include "watchpost/AbstractChunkDispatcher.h"

ChunkDispatcherTimer::ChunkDispatcherTimer(AbstractChunkDispatcher& owner) : dispatcher(owner) {}

ChunkDispatcherTimer::~ChunkDispatcherTimer()
{
    stopAndWait();
}

void ChunkDispatcherTimer::fire()
{
    dispatcher.dispatchChunk();
}
