#pragma once

#include "pathbadge/core/MenuCommand.h"
#include "pathbadge/core/MenuFacts.h"
#include "pathbadge/core/ShellInterfaces.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Logger;

namespace pathbadge {

// The context-menu handler: one "Chronodex" submenu whose commands follow the tracking state of
// the first selected item. The menu is built from facts the core server gave earlier (the
// host's thread never waits for it), and a chosen command goes to a runner that carries it out
// elsewhere.
class CZBShExt : public IShellExtInit, public IContextMenu {
public:
    // `configFileExists` tells whether the product is set up (the process-wide cached check by
    // default); without it no menu is offered.
    CZBShExt(MenuFactsSource& facts, std::shared_ptr<MenuCommandRunner> commands,
             std::function<bool()> configFileExists = {});

    platform::HRESULT Initialize(const std::vector<std::wstring>& selectedPaths) override;
    platform::HRESULT QueryContextMenu(ContextMenuSink& menu, unsigned index, unsigned first, unsigned last,
                                       unsigned flags) override;
    platform::HRESULT InvokeCommand(unsigned verb) override;
    platform::HRESULT GetCommandString() override;

    // The revision items of a tracked file; true when there are more than `maximum`.
    bool addRevisionItems(const MenuFacts& facts, std::vector<MenuEntry>& submenu, unsigned first, int& used,
                          int maximum);
    bool addTaggedRevisionItems(const MenuFacts& facts, std::vector<MenuEntry>& submenu, unsigned first, int& used,
                                int maximum);

private:
    void addCommand(std::vector<MenuEntry>& submenu, unsigned first, int& used, const std::wstring& label, int code,
                    bool enabled);
    void addTrackedItemCommands(const MenuFacts& facts, const FileLocation& location, std::vector<MenuEntry>& submenu,
                                unsigned first, int& used, bool enabled);
    void addLeftOutItemCommands(const MenuFacts& facts, const FileLocation& location, std::vector<MenuEntry>& submenu,
                                unsigned first, int& used, bool enabled);
    // Pause or resume, when the item is the job's folder.
    void addJobFolderCommands(const MenuFacts& facts, const FileLocation& location, std::vector<MenuEntry>& submenu,
                              unsigned first, int& used, bool enabled);

    MenuFactsSource& facts_;
    std::shared_ptr<MenuCommandRunner> commands_;
    std::function<bool()> configFileExists_;

    std::wstring path;
    TrackedObjectRecord trackedObject;
    TrackingJob job;
    std::wstring leftOutCheckout;
    int itemCount = 0;
    std::map<int, int> commandOfOffset;
    std::map<int, int> revisionOfCommand;
    Logger* logger = nullptr;
};

} // namespace pathbadge
