#pragma once

#include <functional>

// A page's reload that waits for the core server lets the event loop run, so a page slot can ask
// for another reload meanwhile; that one is made once more after the running one, so that the
// newest answer is the one shown.
class RepeatedRefresh {
public:
    void run(const std::function<void()>& reload)
    {
        if (running) {
            again = true;
            return;
        }
        running = true;
        do {
            again = false;
            reload();
        } while (again);
        running = false;
    }

private:
    bool running = false;
    bool again = false;
};
