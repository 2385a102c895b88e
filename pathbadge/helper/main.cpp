// The file-manager extension's helper: its boxes and the view-or-restore dialog, in a process of
// its own, since no toolkit may be loaded into the file manager.
#include "HelperTask.h"

#include "zbcommon/Logger.h"

#include <QApplication>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const std::optional<pathbadge::HelperRequest> request = pathbadge::parseHelperArguments(arguments);
    if (!request) {
        std::fputs("usage: chronodex-pathbadge-helper --information TEXT | --error TEXT\n"
                   "       chronodex-pathbadge-helper --view-or-restore REVISION PATH COMPANION-PATH\n",
                   stderr);
        return 2;
    }
    // A log of its own: the file manager's process holds "CHX-ShellExt.log" while it logs.
    Logger::getInstance()->setLogFileName(L"CHX-ShellExtHelper.log");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    runHelperRequest(*request);
    return 0;
}
