/*
 * Times EventChunkFilter::filterEventChunk on a made-up chunk shaped like a burst of work in one
 * folder. burstChunk builds the chunk once. Each round copies it outside the timed part, so only
 * making the filter and filtering are measured. Every event is paired with the NullDispatcher
 * instance.
 */
#include "watchpost/EventChunkFilter.h"
#include "watchpost/NullDispatcher.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A chunk as a burst in one folder makes it: every file created, changed twice, renamed and,
// for a quarter of them, deleted again; plus changes in sibling folders that stay.
AbstractChunkDispatcher::Chunk burstChunk(int events)
{
    AbstractChunkDispatcher::Chunk chunk;
    chunk.reserve(static_cast<std::size_t>(events));
    FSEvent::Timestamp timestamp;
    timestamp.seconds = 1'000'000;
    int serial = 0;
    // Every event shares one timestamp and gets a serial one higher than the event before it.
    auto add = [&](FSEvent::EventType type, const std::wstring& file, const std::wstring& newfile = L"") {
        chunk.push_back({FSEvent(type, file, newfile, timestamp, ++serial, false), &NullDispatcher::instance()});
    };
    const std::wstring root = L"/nonexistent-bench-root/job/";
    // Each file adds five or six events, so the loop can overshoot; it stops once the chunk holds
    // at least `events` items.
    for (int file = 0; static_cast<int>(chunk.size()) < events; ++file) {
        const std::wstring name = root + L"burst/file" + std::to_wstring(file) + L".txt";
        add(FSEvent::CREATED, name);
        add(FSEvent::CHANGED, name);
        add(FSEvent::CHANGED, name);
        add(FSEvent::RENAMED, name, name + L".renamed");
        if (file % 4 == 0)
            add(FSEvent::DELETED, name + L".renamed");
        add(FSEvent::CHANGED, root + L"other" + std::to_wstring(file % 50) + L"/kept" + std::to_wstring(file) + L".doc");
    }
    // Cuts the chunk back to exactly `events` items; because the loop never leaves it short, the
    // fill value is never used.
    chunk.resize(static_cast<std::size_t>(events), chunk.back());
    return chunk;
}

void BM_EventChunkFilter_filterEventChunk(benchmark::State& state)
{
    const AbstractChunkDispatcher::Chunk original = burstChunk(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The copy is kept out of the timing; each round filters its own fresh copy of the
        // unfiltered chunk.
        state.PauseTiming();
        AbstractChunkDispatcher::Chunk chunk = original;
        state.ResumeTiming();
        EventChunkFilter filter;
        filter.filterEventChunk(chunk);
        benchmark::DoNotOptimize(chunk.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EventChunkFilter_filterEventChunk)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
