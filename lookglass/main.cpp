// Lookglass's program entry. The main window and its bus server come with the start-up code;
// until then the program only says so.
#include <cstdio>

int main()
{
    std::fputs("lookglass: the main window is not available in this build yet.\n", stderr);
    return 0;
}
