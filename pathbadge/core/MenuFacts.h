#pragma once

#include "zbcommon/RevisionInfo.h"
#include "zbcommon/RevisionTag.h"
#include "zbcommon/TrackedObjectRecord.h"
#include "zbcommon/TrackingJob.h"

#include <optional>
#include <string>
#include <vector>

namespace pathbadge {

// What the core server said about the first selected item, everything the context menu is
// built from, so that building it asks nobody.
struct MenuFacts {
    // False when the core server could not be asked: no menu.
    bool reached = true;
    // Only what the emblem's answer told while the menu's own facts were on their way: the job
    // that holds the item and whether it tracks it, without its record or revisions.
    bool provisional = false;
    // The job whose folder holds the item (id 0: none).
    TrackingJob job;
    // Whether that job tracks the item (its rules may exclude it).
    bool itemTracked = false;
    // The user's own checkout the item lies in, which the job leaves out: nothing in it is
    // recorded (empty: none).
    std::wstring leftOutCheckout;
    // The item's record when the job tracks it and the core server knows it; empty otherwise.
    TrackedObjectRecord object;
    bool objectIsFile = false;
    // For a tracked file: the tagged-only default and what it shows, the newest revisions
    // (one more than a menu shows) or the tags, in the core server's order.
    bool taggedOnly = false;
    std::vector<RevisionInfo> revisions;
    std::vector<RevisionTag> tags;
    // For an item outside every job.
    bool canStartTracking = false;
    bool isDirectory = false;

    // Whether both give the same menu and the same commands.
    bool sameMenuAs(const MenuFacts& other) const;
};

// Where a handler finds the facts of an item: nothing while they are not known yet.
class MenuFactsSource {
public:
    virtual ~MenuFactsSource() = default;
    virtual std::optional<MenuFacts> factsFor(const std::wstring& path) = 0;
};

} // namespace pathbadge
