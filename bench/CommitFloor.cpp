// The floor for one revision per change: makes a phase of bench/run.py's history burst in a
// working copy and commits each change as a revision of its own through the Subversion library,
// in one process (no bus, no watcher, no queue).
// Usage: chx_commit_floor <working copy> <phase> <n>
//   phase: added (n new files in the new folder "new"), modified (an appended byte to m<i>.txt),
//   renamed (m<i>.txt to r<i>.txt), removed (k<i>.txt); files i are in folder burst/d<i % 100>.
// Prints: <wall seconds> <CPU seconds> <revisions>
#include "hubworks/SvnClient.h"

#include "platform/svn/AprPool.h"
#include "platform/svn/SvnError.h"
#include "platform/svn/SvnPath.h"

#include <svn_client.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

using hubworks::SvnClient;
using platform::AprPool;
using platform::checkSvn;

// Path of file i in the burst tree, e.g. prefix "m" and i = 205 give <copy>/burst/d5/m205.txt.
std::string fileOf(const std::string& copy, const char* prefix, int i)
{
    return copy + "/burst/d" + std::to_string(i % 100) + "/" + prefix + std::to_string(i) + ".txt";
}

// User plus system CPU time of this process in seconds, so the printed figure includes the work
// done inside the Subversion library.
double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class Floor {
public:
    // commitWith is called once, with "floor", before any commit is made.
    explicit Floor(std::string copy) : copy_(std::move(copy)) { client_.commitWith("floor"); }

    // Each call makes one revision. Depth empty commits only the named targets and never their
    // children. A failing commit throws through checkSvn before revisions_ is counted.
    void commit(const std::vector<std::string>& targets)
    {
        // Scratch pool under the client's pool, released when commit returns, so memory does not
        // build up over n commits.
        AprPool scratch(client_.pool());
        std::vector<std::string> canonical;
        for (const std::string& target : targets)
            canonical.push_back(platform::canonicalPath(target));
        checkSvn(svn_client_commit6(hubworks::stringArray(canonical, scratch), svn_depth_empty, FALSE, FALSE, FALSE,
                                    FALSE, FALSE, nullptr, nullptr, client_.commitCallback(), client_.commitBaton(),
                                    client_.context(), scratch));
        ++revisions_;
    }

    void add(const std::string& path)
    {
        AprPool scratch(client_.pool());
        checkSvn(svn_client_add5(platform::canonicalPath(path).c_str(), svn_depth_empty, FALSE, FALSE, FALSE, TRUE,
                                 client_.context(), scratch));
    }

    void run(const std::string& phase, int n)
    {
        // The new folder is added and committed as a revision of its own, and then each file is
        // committed alone, so n files give n + 1 revisions.
        if (phase == "added") {
            const std::string folder = copy_ + "/burst/new";
            std::filesystem::create_directories(folder);
            add(folder);
            commit({folder});
            for (int i = 0; i < n; ++i) {
                const std::string path = folder + "/c" + std::to_string(i) + ".txt";
                std::ofstream(path) << "new\n";
                add(path);
                commit({path});
            }
        } else if (phase == "modified") {
            for (int i = 0; i < n; ++i) {
                const std::string path = fileOf(copy_, "m", i);
                // Appends one byte, so every file changes and each commit has content to send.
                std::ofstream(path, std::ios::app) << "x";
                commit({path});
            }
        } else if (phase == "renamed") {
            for (int i = 0; i < n; ++i) {
                const std::string from = fileOf(copy_, "m", i);
                const std::string to = fileOf(copy_, "r", i);
                AprPool scratch(client_.pool());
                checkSvn(svn_client_move7(hubworks::stringArray({platform::canonicalPath(from)}, scratch),
                                          platform::canonicalPath(to).c_str(), FALSE, FALSE, TRUE, FALSE, nullptr,
                                          nullptr, nullptr, client_.context(), scratch));
                // The old and the new path are committed together, so each move lands in a single
                // revision.
                commit({from, to});
            }
        } else if (phase == "removed") {
            for (int i = 0; i < n; ++i) {
                const std::string path = fileOf(copy_, "k", i);
                AprPool scratch(client_.pool());
                checkSvn(svn_client_delete4(hubworks::stringArray({platform::canonicalPath(path)}, scratch), FALSE,
                                            FALSE, nullptr, nullptr, nullptr, client_.context(), scratch));
                commit({path});
            }
        } else {
            throw std::invalid_argument("unknown phase " + phase);
        }
    }

    int revisions() const { return revisions_; }

private:
    std::string copy_;
    SvnClient client_;
    int revisions_ = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::cerr << "usage: chx_commit_floor <working copy> <phase> <n>\n";
        return 2;
    }
    try {
        // The working copy path is made absolute and canonical once; the paths built from it by
        // fileOf and run start from it.
        Floor floor(platform::absoluteCanonicalPath(argv[1]));
        const double cpuBefore = cpuSeconds();
        const auto began = std::chrono::steady_clock::now();
        // atoi gives 0 for a non-number, so the run then makes no revision, or just the folder's
        // one for "added".
        floor.run(argv[2], std::atoi(argv[3]));
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - began;
        // Wall seconds, CPU seconds and revision count on one line, separated by spaces.
        std::cout << wall.count() << " " << cpuSeconds() - cpuBefore << " " << floor.revisions() << "\n";
    } catch (const std::exception& failure) {
        std::cerr << failure.what() << "\n";
        return 1;
    }
    return 0;
}
