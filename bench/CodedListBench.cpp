/*
 * Measures the round trip of revision data through its coded forms: revision records converted to
 * tagIdlRevisionInfo and back, and a list of revision entries encoded to a wide string and decoded
 * again. entry and revisions build the same fixed data on every run, so both benchmarks see equal
 * inputs. Only the conversions inside the state loops are timed; building the data happens before
 * them.
 */
#include "zbcommon/IdlCodedLists.h"
#include "zbcommon/IdlConversions.h"
#include "zbcommon/IdlRecords.h"
#include "zbcommon/RevisionInfo.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Number of revisions in the first benchmark and of entries in the second; it also scales
// SetItemsProcessed, so the items-per-second figure counts records.
constexpr int RECORDS = 10'000;

// Entry i lies in folder i % 100 and gets action i % 4 + 1, so actions cycle 1 to 4; every tenth
// entry (i = 0, 10, 20 and so on) also gets a copy source whose revision is i.
RevisionEntry entry(int index)
{
    const std::wstring name = L"folder" + std::to_wstring(index % 100) + L"/file" + std::to_wstring(index) + L".txt";
    RevisionEntry made(FileLocation(L"/home/user/work/" + name), FileLocation(L"/trunk/" + name), index % 4 + 1);
    if (index % 10 == 0)
        made.setCopyFrom(FileLocation(L"/trunk/old/" + name), index);
    return made;
}

std::vector<RevisionInfo> revisions()
{
    std::vector<RevisionInfo> made;
    made.reserve(RECORDS);
    for (int i = 0; i < RECORDS; ++i) {
        // Revision numbers run from 1 to RECORDS and dates rise by one per revision; revision i +
        // 1 holds entries 3i to 3i + 2, e.g. the second revision holds entries 3, 4 and 5.
        RevisionInfo info(L"1:modified", L"Automatic commit by the event adapter", i + 1, 1'700'000'000 + i, 1);
        for (int e = 0; e < 3; ++e)
            info.getEntries().push_back(entry(i * 3 + e));
        made.push_back(info);
    }
    return made;
}

// One history answer of RECORDS revisions, as a server builds it and a client takes it apart.
void BM_RevisionRecords_encodeDecode(benchmark::State& state)
{
    const std::vector<RevisionInfo> history = revisions();
    // Sized once outside the loop, so each timed round writes into the same records instead of
    // allocating new ones.
    std::vector<tagIdlRevisionInfo> records(history.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < history.size(); ++i)
            toIdlRevisionInfo(history[i], records[i], true);
        // decoded is made fresh in each round, so its allocation and growth are part of the timed
        // work.
        std::vector<RevisionInfo> decoded;
        decoded.reserve(records.size());
        for (tagIdlRevisionInfo& record : records)
            decoded.push_back(fromIdlRevisionInfo(record, true));
        benchmark::DoNotOptimize(decoded.data());
    }
    state.SetItemsProcessed(state.iterations() * RECORDS);
}
BENCHMARK(BM_RevisionRecords_encodeDecode)->Unit(benchmark::kMillisecond);

// One coded entry list of RECORDS changed items, out and back.
void BM_RevisionEntryList_encodeDecode(benchmark::State& state)
{
    std::vector<RevisionEntry> entries;
    entries.reserve(RECORDS);
    for (int i = 0; i < RECORDS; ++i)
        entries.push_back(entry(i));
    for (auto _ : state) {
        wchar_t* text = encodeRevisionEntries(entries, true);
        std::vector<RevisionEntry> decoded = decodeRevisionEntries(text, true);
        benchmark::DoNotOptimize(decoded.data());
    }
    state.SetItemsProcessed(state.iterations() * RECORDS);
}
BENCHMARK(BM_RevisionEntryList_encodeDecode)->Unit(benchmark::kMillisecond);

} // namespace
