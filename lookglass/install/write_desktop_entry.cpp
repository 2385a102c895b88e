// Writes Lookglass's applications-menu entry: at build time, and again when `cmake --install`
// runs, naming the program under the prefix given then.
// Usage: lookglass_desktop_entry <installed program> <entry file>
#include "platform/base/AtomicFile.h"
#include "platform/desktop/DesktopEntry.h"

#include <cstdio>
#include <exception>

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fputs("usage: lookglass_desktop_entry <installed program> <entry file>\n", stderr);
        return 2;
    }
    try {
        platform::DesktopEntry entry;
        entry.name = "Chronodex";
        entry.comment = "Browse, view, restore and tag past versions of your tracked folders";
        entry.command = {argv[1]};
        entry.icon = "chronodex";
        // The menu's own keys, beside those every entry of the system has.
        const std::string text = platform::desktopEntryText(entry)
                                 + "GenericName=Folder History\n"
                                   "Keywords=history;version;backup;restore;\n"
                                   "Categories=Utility;FileTools;\n";
        platform::replaceFileAtomically(argv[2], text);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lookglass_desktop_entry: %s\n", error.what());
        return 1;
    }
}
