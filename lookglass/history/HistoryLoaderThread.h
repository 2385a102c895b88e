#pragma once

#include "lookglass/calls/HubworksCallerThread.h"
#include "lookglass/history/FatHistoryModel.h"
#include "lookglass/history/FileTypeIconHelper.h"

#include <memory>
#include <string>
#include <vector>

// Builds a folder's history model on a worker thread: the core server's whole history and tags,
// each child's sync state, and the type of each child (asking the core server about children
// that no longer exist), so the window stays responsive however long the history is.
class HistoryLoaderThread : public HubworksCallerThread {
public:
    std::wstring path;
    bool taggedOnly = false;

    // Results; the model is null when the core server could not be asked.
    std::unique_ptr<FatHistoryModel> model;
    std::vector<FileTypeDescription> itemTypes; // one per item

    void call() override;
};
