#pragma once

#include "lookglass/history/HistoryModel.h"

// The model of no folder: no points, no items; the folder counts as existing.
class EmptyHistoryModel : public HistoryModel {
public:
    int count() const override { return 0; }
    std::set<int> changedItems(int, int) const override { return {}; }
    std::int64_t dateAt(int) const override { return 0; }
    const std::vector<ItemState>& itemStatesAt(int) const override { return states_; }
    bool folderExistsAt(int) const override { return true; }
    const std::vector<HistoryItem>& items() const override { return items_; }
    void setTaggedOnly(bool) override {}
    FileLocation path() const override { return {}; }

private:
    std::vector<ItemState> states_;
    std::vector<HistoryItem> items_;
};
