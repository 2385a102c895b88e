// AsyncExecute starts a program or opens a file without waiting; DummyCall does nothing.
#include "rigging/ActionFrame.h"
#include "rigging/SetupActions.h"

#include "platform/base/DetachedProcess.h"
#include "zbcommon/StringUtil.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace rigging {
namespace {

constexpr const wchar_t* EXECUTE_SOURCE = L"AsyncExecute";

// "Open": a program is started with the further items as its arguments, one item each; any
// other file is handed to the desktop's opener.
std::vector<std::string> openCommand(const std::vector<std::wstring>& items)
{
    const std::string target = StringUtil::convertToUTF8(items.front());
    std::error_code error;
    if (std::filesystem::is_regular_file(target, error) && ::access(target.c_str(), X_OK) == 0) {
        std::vector<std::string> command{target};
        for (std::size_t i = 1; i < items.size(); ++i)
            if (!items[i].empty())
                command.push_back(StringUtil::convertToUTF8(items[i]));
        return command;
    }
    return {"xdg-open", target};
}

} // namespace
} // namespace rigging

std::uint32_t AsyncExecute(rigging::InstallSession* session)
{
    using namespace rigging;
    return runActionWithItems(*session, EXECUTE_SOURCE, 1, {0}, [&](const ActionItems& items) {
        // The desktop's opener fails on its own for a missing file, after this action has
        // returned: the fault is named here, and nothing is started.
        std::error_code missing;
        if (!std::filesystem::exists(StringUtil::convertToUTF8(items.front()), missing)) {
            logError(EXECUTE_SOURCE, L"Cannot open " + items.front() + L": "
                                 + StringUtil::convertFromUTF8(missing ? missing.message() : "no such file or folder"));
            return ACTION_SUCCEEDED;
        }
        try {
            platform::startDetached(openCommand(items));
        } catch (const std::exception& error) {
            logError(EXECUTE_SOURCE, L"Cannot open " + items.front() + L": " + StringUtil::convertFromUTF8(error.what()));
        }
        return ACTION_SUCCEEDED;
    });
}

std::uint32_t DummyCall(rigging::InstallSession*)
{
    return rigging::ACTION_SUCCEEDED;
}
