/*
 * Holds the context-menu handler's logic. Initialize keeps the first selected path and the item
 * count. QueryContextMenu clears what the last menu decided, reads the facts known for that path
 * and builds one of several submenu shapes, recording per offset the command code plus the job,
 * tracked object, left-out checkout and revision numbers the commands need. InvokeCommand maps the
 * host's offset back through that record into a MenuCommand for the runner, so it acts only on the
 * most recent QueryContextMenu. Revision labels that would read alike are told apart first by
 * seconds, then by revision number.
 */
#include "pathbadge/core/ZBShExt.h"

#include "pathbadge/core/MenuFactsReader.h"

#include "zbcommon/FileLocation.h"
#include "zbcommon/Logger.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/TimeUtil.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cwchar>

namespace pathbadge {

namespace {

// The host grants fewer identifiers than the largest menu needs: no menu.
constexpr unsigned MINIMUM_IDENTIFIERS = 20;
// Any bit set in the high word marks the verb as text rather than an offset.
constexpr unsigned HIGH_WORD = 0xFFFF0000u;
constexpr const wchar_t* MENU_TITLE = L"Chronodex";

MenuEntry separator()
{
    MenuEntry entry;
    entry.kind = MenuEntry::Kind::Separator;
    return entry;
}

std::size_t countOf(const std::vector<std::wstring>& labels, const std::wstring& label)
{
    return static_cast<std::size_t>(std::count(labels.begin(), labels.end(), label));
}

std::wstring withoutTrailingBlanks(const std::wstring& text)
{
    // All blanks or an empty text gives an empty string; "a  " gives "a".
    const std::size_t last = text.find_last_not_of(L' ');
    return last == std::wstring::npos ? std::wstring() : text.substr(0, last + 1);
}

// The revision's local date and time with seconds, for items the minutes do not tell apart.
std::wstring dateTimeWithSeconds(std::int64_t revisionTime)
{
    const auto time = static_cast<std::time_t>(revisionTime);
    std::tm local{};
    // When the local time cannot be computed, the minute-level string is used unchanged.
    if (localtime_r(&time, &local) == nullptr)
        return TimeUtil::getRevisionDateTimeString(revisionTime);
    // Sixteen wide characters hold "HH:MM:SS" and its terminator.
    wchar_t clock[16];
    std::swprintf(clock, sizeof clock / sizeof clock[0], L"%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    return TimeUtil::getRevisionDateString(revisionTime) + L" " + clock;
}

// Items that would read alike get what tells them apart: first `sharper` (when given), then the
// revision number. The others keep their text.
void distinguishAlike(std::vector<std::wstring>& labels, const std::vector<int>& revisions,
                      const std::function<std::wstring(std::size_t)>& sharper)
{
    // Duplicates are counted on this unchanged copy, so a label already rewritten in the loop does
    // not change the counts for later ones.
    const std::vector<std::wstring> plain = labels;
    if (sharper) {
        for (std::size_t i = 0; i < labels.size(); ++i) {
            if (countOf(plain, plain[i]) > 1)
                labels[i] = sharper(i);
        }
    }
    // A second pass counts the sharpened labels. Any still alike fall back to the plain text plus
    // the revision number: two "Revision X" items with equal seconds, revisions 5 and 4, become
    // "Revision X (revision 5)" and "Revision X (revision 4)".
    const std::vector<std::wstring> sharpened = labels;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (countOf(sharpened, sharpened[i]) > 1)
            labels[i] = withoutTrailingBlanks(plain[i]) + L" (revision " + std::to_wstring(revisions[i]) + L")";
    }
}

} // namespace

CZBShExt::CZBShExt(MenuFactsSource& facts, std::shared_ptr<MenuCommandRunner> commands,
                   std::function<bool()> configFileExists)
    : facts_(facts)
    , commands_(std::move(commands))
    , configFileExists_(configFileExists ? std::move(configFileExists) : [] { return PathUtil::configFileExists(); })
{
}

platform::HRESULT CZBShExt::Initialize(const std::vector<std::wstring>& selectedPaths)
{
    logger = Logger::getInstance();
    // An empty selection or an empty first path is rejected. Only the first path is kept, and the
    // count later disables commands when several items are selected.
    if (selectedPaths.empty() || selectedPaths.front().empty())
        return platform::E_INVALIDARG;
    itemCount = static_cast<int>(selectedPaths.size());
    path = selectedPaths.front();
    return platform::S_OK;
}

platform::HRESULT CZBShExt::QueryContextMenu(ContextMenuSink& menu, unsigned index, unsigned first, unsigned last,
                                             unsigned flags)
{
    // What an earlier menu decided must not reach this one's commands.
    trackedObject = TrackedObjectRecord();
    job = TrackingJob();
    leftOutCheckout.clear();
    commandOfOffset.clear();
    revisionOfCommand.clear();

    // No setup, a default-only query or too few identifiers yield no popup and zero identifiers
    // used. For example, first 100 and last 115 leave 15, under the 20 required.
    if (!configFileExists_() || (flags & CMF_DEFAULTONLY) != 0 || last - first < MINIMUM_IDENTIFIERS)
        return platform::S_OK;
    const FileLocation location(path);
    if (location.isEmpty())
        return platform::S_OK;
    // Missing facts, or facts from a server that was not reached, leave the menu out.
    const std::optional<MenuFacts> facts = facts_.factsFor(path);
    if (!facts || !facts->reached)
        return platform::S_OK;

    // With several items selected the commands show but are disabled; revision items are only
    // built for a single item anyway.
    const bool enabled = itemCount <= 1;
    int used = 0;
    std::vector<MenuEntry> submenu;
    bool hasSubmenu = false;
    // A left-out checkout takes precedence over the tracked state. A tracked job may add both the
    // item's commands and the include command, when the object is valid but the item is not
    // tracked.
    if (facts->job.isValid() && !facts->leftOutCheckout.empty()) {
        hasSubmenu = true;
        leftOutCheckout = facts->leftOutCheckout;
        addLeftOutItemCommands(*facts, location, submenu, first, used, enabled);
    } else if (facts->job.isValid()) {
        if (facts->object.isValid() || (facts->provisional && facts->itemTracked)) {
            hasSubmenu = true;
            trackedObject = facts->object;
            addTrackedItemCommands(*facts, location, submenu, first, used, enabled);
        }
        if (!facts->itemTracked) {
            hasSubmenu = true;
            addCommand(submenu, first, used, L"Include into tracking", COMMAND_INCLUDE, enabled);
        }
    } else if (facts->canStartTracking) {
        hasSubmenu = true;
        addCommand(submenu, first, used, L"Start Tracking", COMMAND_START_TRACKING, enabled);
    } else if (facts->isDirectory) {
        hasSubmenu = true;
        // This disabled entry takes an identifier but gets no command code, so InvokeCommand
        // rejects its offset.
        submenu.push_back(MenuEntry{MenuEntry::Kind::Command, first + used, L"Not trackable", false});
        ++used;
    }
    if (hasSubmenu)
        menu.insertPopup(index, MENU_TITLE, submenu);
    // The code is the count of identifiers used; for example, five commands return 5.
    return static_cast<platform::HRESULT>(used);
}

void CZBShExt::addTrackedItemCommands(const MenuFacts& facts, const FileLocation& location,
                                      std::vector<MenuEntry>& submenu, unsigned first, int& used, bool enabled)
{
    // Revision items appear only for a file when exactly one item is selected; anything else gets
    // the job-folder commands instead.
    if (facts.objectIsFile && itemCount == 1) {
        const bool more = facts.taggedOnly
                              ? addTaggedRevisionItems(facts, submenu, first, used, MenuFactsReader::MAXIMUM_REVISION_ITEMS)
                              : addRevisionItems(facts, submenu, first, used, MenuFactsReader::MAXIMUM_REVISION_ITEMS);
        if (more)
            addCommand(submenu, first, used, L"More...", COMMAND_HISTORY, enabled);
        // The separator appears only when revision items, a placeholder or "More..." precede it.
        if (used > 0)
            submenu.push_back(separator());
    } else {
        addJobFolderCommands(facts, location, submenu, first, used, enabled);
    }
    addCommand(submenu, first, used, L"History...", COMMAND_HISTORY, enabled);
    addCommand(submenu, first, used, L"Tag current...", COMMAND_TAG, enabled);
    addCommand(submenu, first, used, L"Exclude from tracking", COMMAND_EXCLUDE, enabled);
}

// Nothing of the item is recorded and rules change nothing there: its history and tag commands
// say why, and no include or exclude pretends otherwise.
void CZBShExt::addLeftOutItemCommands(const MenuFacts& facts, const FileLocation& location,
                                      std::vector<MenuEntry>& submenu, unsigned first, int& used, bool enabled)
{
    addJobFolderCommands(facts, location, submenu, first, used, enabled);
    addCommand(submenu, first, used, L"History...", COMMAND_HISTORY, enabled);
    addCommand(submenu, first, used, L"Tag current...", COMMAND_TAG, enabled);
}

void CZBShExt::addJobFolderCommands(const MenuFacts& facts, const FileLocation& location,
                                    std::vector<MenuEntry>& submenu, unsigned first, int& used, bool enabled)
{
    // The job is kept only when the item is the job's own folder. Because the query cleared it,
    // any other item gets no pause or resume command.
    if (facts.job.getPath() == location)
        job = facts.job;
    if (!job.isValid())
        return;
    if (job.isActive())
        addCommand(submenu, first, used, L"Pause Tracking...", COMMAND_PAUSE, enabled);
    else
        addCommand(submenu, first, used, L"Resume Tracking...", COMMAND_RESUME, enabled);
    submenu.push_back(separator());
}

void CZBShExt::addCommand(std::vector<MenuEntry>& submenu, unsigned first, int& used, const std::wstring& label,
                          int code, bool enabled)
{
    // The identifier is first plus the offset, while the code is keyed by the offset, which is
    // what the host passes back as the verb. With first 100, the third command gets identifier 102
    // and verb 2.
    submenu.push_back(MenuEntry{MenuEntry::Kind::Command, first + static_cast<unsigned>(used), label, enabled});
    commandOfOffset[used] = code;
    ++used;
}

bool CZBShExt::addRevisionItems(const MenuFacts& facts, std::vector<MenuEntry>& submenu, unsigned first, int& used,
                                int maximum)
{
    const int returned = static_cast<int>(facts.revisions.size());
    // With 12 revisions and a maximum of 10, ten are shown and true is returned, so "More..." is
    // added.
    const int shown = std::min(maximum, returned);
    std::vector<std::wstring> labels;
    std::vector<int> numbers;
    for (int i = 0; i < shown; ++i) {
        const RevisionInfo& revision = facts.revisions[static_cast<std::size_t>(i)];
        labels.push_back(L"Revision " + TimeUtil::getRevisionDateTimeString(revision.getDate()));
        numbers.push_back(revision.getRevision());
    }
    distinguishAlike(labels, numbers, [&](std::size_t i) {
        return L"Revision " + dateTimeWithSeconds(facts.revisions[i].getDate());
    });
    for (int i = 0; i < shown; ++i) {
        const int code = COMMAND_FIRST_REVISION + i;
        // The revision number is recorded per code, so InvokeCommand can recover it from the code
        // alone.
        revisionOfCommand[code] = numbers[static_cast<std::size_t>(i)];
        addCommand(submenu, first, used, labels[static_cast<std::size_t>(i)], code, true);
    }
    return shown < returned;
}

bool CZBShExt::addTaggedRevisionItems(const MenuFacts& facts, std::vector<MenuEntry>& submenu, unsigned first,
                                      int& used, int maximum)
{
    const int count = static_cast<int>(facts.tags.size());
    const int shown = std::min(maximum, count);
    // The first tags, the last of them first.
    std::vector<std::wstring> labels;
    std::vector<int> numbers;
    // The first `shown` tags are listed in reverse: with three tags, the items are tag 2, tag 1
    // and tag 0.
    for (int k = shown - 1; k >= 0; --k) {
        const RevisionTag& tag = facts.tags[static_cast<std::size_t>(k)];
        labels.push_back(L"Revision " + tag.name);
        numbers.push_back(tag.revision + 1);
    }
    // With no sharper given, tags that read alike go straight to revision-number suffixes.
    distinguishAlike(labels, numbers, {});
    for (int k = shown - 1, item = 0; k >= 0; --k, ++item) {
        // The code follows the tag's index, not the item's position, so tag 2 listed first gets
        // COMMAND_FIRST_REVISION + 2.
        const int code = COMMAND_FIRST_REVISION + k;
        revisionOfCommand[code] = numbers[static_cast<std::size_t>(item)];
        addCommand(submenu, first, used, labels[static_cast<std::size_t>(item)], code, true);
    }
    // `used` counts the whole submenu, so this placeholder appears only when nothing came before
    // it. It has no command code.
    if (used == 0) {
        submenu.push_back(MenuEntry{MenuEntry::Kind::Command, first + static_cast<unsigned>(used),
                                    L"No tagged revisions", false});
        ++used;
    }
    return shown < count;
}

platform::HRESULT CZBShExt::InvokeCommand(unsigned verb)
{
    if ((verb & HIGH_WORD) != 0)
        return platform::E_INVALIDARG;
    // Offsets with no recorded code, such as placeholders, are rejected.
    const auto code = commandOfOffset.find(static_cast<int>(verb));
    if (code == commandOfOffset.end())
        return platform::E_INVALIDARG;

    MenuCommand command;
    command.code = code->second;
    // These fields carry what the last QueryContextMenu recorded; if it cleared them, the cleared
    // values are passed on.
    command.path = path;
    command.job = job;
    command.object = trackedObject;
    command.leftOutCheckout = leftOutCheckout;
    const bool isRevision = command.code >= COMMAND_FIRST_REVISION && command.code <= COMMAND_LAST_REVISION;
    if (isRevision) {
        const auto revision = revisionOfCommand.find(command.code);
        // A revision code whose number was not recorded is rejected instead of running without a
        // revision.
        if (revision == revisionOfCommand.end())
            return platform::E_INVALIDARG;
        command.revision = revision->second;
    }
    commands_->run(command);
    return platform::S_OK;
}

platform::HRESULT CZBShExt::GetCommandString()
{
    return platform::S_OK;
}

} // namespace pathbadge
