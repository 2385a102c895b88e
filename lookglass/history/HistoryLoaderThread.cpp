/*
 * Builds a folder's full history model and each item's type with delegates made on the running
 * thread, publishing results only after every step succeeded.
 */
#include "lookglass/history/HistoryLoaderThread.h"

#include "zbcommon/CommunicationException.h"
#include "zbcommon/RepositoryBrowserDelegate.h"
#include "zbcommon/TrackedObjectManagerDelegate.h"
#include "zbcommon/TrackingJobManagerDelegate.h"

void HistoryLoaderThread::call()
{
    // Cleared first, so a failed call leaves a null model and no types.
    model.reset();
    itemTypes.clear();
    try {
        RepositoryBrowserDelegate browser;
        TrackingJobManagerDelegate jobs;
        TrackedObjectManagerDelegate objects;
        auto built = std::make_unique<FatHistoryModel>(path, browser, jobs, objects, false);
        const std::vector<int> firstRevisions = built->firstRevisionOfItems();
        std::vector<FileTypeDescription> types;
        types.reserve(firstRevisions.size());
        // firstRevisions runs parallel to items(), so each item is described at its own first
        // revision.
        for (std::size_t i = 0; i < firstRevisions.size(); ++i)
            types.push_back(FileTypeIconHelper::describe(built->items()[i].object.getPath(), firstRevisions[i], browser));
        // The tagged-only setting is applied before the model is handed over.
        built->setTaggedOnly(taggedOnly);
        model = std::move(built);
        itemTypes = std::move(types);
    } catch (const CommunicationException&) {
        // Logged by the delegate; the list shows no folder.
    }
}
