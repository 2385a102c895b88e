// How long the core server takes to answer while it commits a large file: starts the real core
// server (in a home of its own under the temporary folder) on the session bus, tracks a folder,
// and measures the longest answer of getRevisionInfo, isInSync and of Watchpost-style reports
// (notifyChanged), first on the idle server, then while a file of --size-mb MB is committed.
// With --memory-calls N it measures instead the server's resident memory over N calls of
// getTrackedObject and getRevisionInfo (half each, alternating).
// Usage: chx_commit_answer_bench [--size-mb N | --memory-calls N] [--hubworks <program>]
//        (--size-mb 1024 by default)
// Run it on a bus of its own: dbus-run-session -- build/default/bench/chx_commit_answer_bench
#include "hubworks/WireRecords.h"
#include "proxies/HubworksBusClient.h"

#include <sdbus-c++/sdbus-c++.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using Client = HubworksBusClient;

// Wire object for a path, built fresh at each call site from the path alone, with an empty second
// field and a fixed revision value.
hubworks::wire::Object objectOf(const fs::path& path)
{
    return {path.string(), std::string(), hubworks::wire::Revision(0, 0, 1, "", "", "", "")};
}

// The longest answer and the number of calls of each kind; a call that failed (a timed-out
// report among them) is counted apart.
class Answers {
public:
    // Times one call on the steady clock and counts an sdbus::Error as a failed call; any other
    // exception passes through and leaves no figure. The time is taken before the lock, so the
    // threads do not wait on each other while calling.
    void time(const std::string& kind, const std::function<void()>& call)
    {
        const auto start = Clock::now();
        bool failed = false;
        try {
            call();
        } catch (const sdbus::Error&) {
            failed = true;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::lock_guard lock(mutex_);
        // operator[] makes a zeroed Figure on the first call of a kind, so longest starts at 0 and
        // the max keeps the slowest call.
        Figure& figure = figures_[kind];
        figure.longest = std::max(figure.longest, seconds);
        ++figure.calls;
        figure.failed += failed ? 1 : 0;
    }
    struct Figure {
        double longest = 0;
        int calls = 0;
        int failed = 0;
    };
    // Returns a copy taken under the lock, so the caller can read it while other threads are still
    // recording.
    std::map<std::string, Figure> figures()
    {
        std::lock_guard lock(mutex_);
        return figures_;
    }

private:
    std::mutex mutex_;
    std::map<std::string, Figure> figures_;
};

struct Work {
    fs::path root;
    fs::path folder() const { return root / "docs"; }
    fs::path repository() const { return root / "repository"; }
};

// Forks, and in the child points HOME and the XDG folders into work.root/home before exec, so the
// server's configuration, data and cache stay inside the work folder; 127 is the child's exit code
// when exec fails. The parent only gets the child's pid and does not wait here.
pid_t startServer(const std::string& program, const Work& work)
{
    const fs::path home = work.root / "home";
    fs::create_directories(home);
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
        const std::string configFile = (work.root / "zb.xml").string();
        ::execl(program.c_str(), program.c_str(), "-configfile", configFile.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

std::unique_ptr<Client> connectWhenServing()
{
    // Polls up to 200 times with 50 ms between tries, about ten seconds in all; a
    // getRepositoryPath call that answers without an sdbus::Error counts as the server being up.
    for (int attempt = 0; attempt < 200; ++attempt) {
        try {
            auto client = std::make_unique<Client>();
            client->getRepositoryPath();
            return client;
        } catch (const sdbus::Error&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    throw std::runtime_error("the core server did not come onto the bus");
}

void writeLargeFile(const fs::path& path, long megabytes)
{
    std::ofstream out(path, std::ios::binary);
    // One 1 MiB block is refilled for each megabyte, so even a 1024 MB file needs only this one
    // buffer in memory.
    std::vector<char> block(1 << 20);
    unsigned value = 12345;
    for (long i = 0; i < megabytes; ++i) {
        // Content that does not compress, as most large files (media, archives) do not.
        for (char& byte : block) {
            // Each byte is the high 8 bits of the running value after one multiply-add step; the
            // fixed seed 12345 makes every run write the same content.
            value = value * 1103515245u + 12345u;
            byte = static_cast<char>(value >> 24);
        }
        out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
}

// Reads and reports as the clients make them, until `stop`.
void callInLoops(const Work& work, Answers& answers, const std::atomic<bool>& stop)
{
    // Two threads with a Client each, so reads and reports do not share a connection; both check
    // stop only between calls, so a slow call delays the end of the phase.
    const fs::path small = work.folder() / "small.txt";
    std::thread reader([&] {
        Client client;
        while (!stop) {
            answers.time("getRevisionInfo", [&] { client.getRevisionInfo(objectOf(small), 6); });
            answers.time("isInSync", [&] { client.isInSync(objectOf(work.folder())); });
        }
    });
    std::thread reporter([&] {
        Client client;
        while (!stop) {
            answers.time("notifyChanged (report)", [&] { client.notifyChanged(small.string()); });
            // Reports are spaced 20 ms apart, while the reads follow one another with no pause.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    reader.join();
    reporter.join();
}

// Recording counts as finished when the second element of getSystemState is 0.
bool recordingDone(Client& client) { return std::get<1>(client.getSystemState()) == 0; }

void printFigures(const std::map<std::string, Answers::Figure>& idle, const std::map<std::string, Answers::Figure>& busy)
{
    std::printf("%-24s %14s %18s %8s %8s\n", "call", "idle longest s", "committing longest", "calls", "failed");
    // Rows follow the busy figures; a kind that was seen only in the busy phase shows 0.0 as its
    // idle longest.
    for (const auto& [kind, figure] : busy) {
        const auto found = idle.find(kind);
        std::printf("%-24s %14.3f %18.3f %8d %8d\n", kind.c_str(), found == idle.end() ? 0.0 : found->second.longest,
                    figure.longest, figure.calls, figure.failed);
    }
}

void measureAnswers(Client& client, const Work& work, long megabytes);

// Reads VmRSS of the given process from /proc; atol skips the spaces after the label and stops at
// " kB". It returns -1 when no such line was read, for example once the process has gone.
long residentKib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

void measureMemory(Client& client, pid_t server, const Work& work, long calls)
{
    const fs::path small = work.folder() / "small.txt";
    std::printf("%10s %12s\n", "calls", "VmRSS KiB");
    // Prints about nine samples: with calls = 80 they fall at 0, 10, ..., 80. With fewer than 8
    // calls the step is clamped to 1, so every round prints. The loop runs one extra round so the
    // final count is printed before the break.
    for (long made = 0; made <= calls; ++made) {
        if (made % (calls / 8 > 0 ? calls / 8 : 1) == 0 || made == calls)
            std::printf("%10ld %12ld\n", made, residentKib(server));
        if (made == calls)
            break;
        // Even rounds call getTrackedObject and odd rounds getRevisionInfo, so each method gets
        // half of the calls.
        if (made % 2 == 0)
            client.getTrackedObject(small.string());
        else
            client.getRevisionInfo(objectOf(small), 6);
    }
}

int run(long megabytes, long memoryCalls, const std::string& program)
{
    const char* temporary = std::getenv("TMPDIR");
    // mkdtemp fills in the XXXXXX in place, so pattern becomes the path of the folder it created.
    std::string pattern = std::string(temporary && *temporary ? temporary : "/tmp") + "/chx-commit-bench-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make the work folder");
    const Work work{pattern};
    fs::create_directories(work.folder());
    // small.txt exists before tracking starts and is the target of every read and report in both
    // modes.
    std::ofstream(work.folder() / "small.txt") << "small\n";

    const pid_t server = startServer(program, work);
    auto client = connectWhenServing();
    if (!client->createNewRepository(work.repository().string()))
        throw std::runtime_error("the core server did not make the repository");
    // error carries a message and a code; a nonzero code stops the run with that message.
    const auto [id, error] = client->createTrackingJob(work.folder().string(), hubworks::wire::Options(0, 1, 1, 0, ""));
    if (error.get<1>() != 0)
        throw std::runtime_error("the core server did not track the folder: " + error.get<0>());

    if (memoryCalls > 0) {
        measureMemory(*client, server, work, memoryCalls);
    } else {
        measureAnswers(*client, work, megabytes);
    }
    // quitHubworks and then waitpid, so the server has ended before the work folder it uses is
    // removed.
    client->quitHubworks();
    int status = 0;
    ::waitpid(server, &status, 0);
    fs::remove_all(work.root);
    return 0;
}

void measureAnswers(Client& client, const Work& work, long megabytes)
{
    // Idle phase: three seconds of reads and reports while only small.txt is tracked, then a wait
    // until recording is done, so the busy phase starts from a quiet server.
    Answers idle;
    std::atomic<bool> stop = false;
    std::thread idleCalls([&] { callInLoops(work, idle, stop); });
    std::this_thread::sleep_for(std::chrono::seconds(3));
    stop = true;
    idleCalls.join();
    while (!recordingDone(client))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

    const fs::path large = work.folder() / "large.bin";
    writeLargeFile(large, megabytes);
    Answers busy;
    stop = false;
    const auto start = Clock::now();
    // The clock starts before notifyCreated, so the commit time includes the report; the loop
    // threads start only after it.
    client.notifyCreated(large.string(), 0);
    std::thread busyCalls([&] { callInLoops(work, busy, stop); });
    // Done only when recording is over and the large file's revision info has a nonzero second
    // element, so a quiet moment before the commit really starts does not end the wait.
    while (!(recordingDone(client) && std::get<1>(client.getRevisionInfo(objectOf(large), 1)) != 0))
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const double committing = std::chrono::duration<double>(Clock::now() - start).count();
    stop = true;
    busyCalls.join();

    std::printf("commit of a %ld MB file: %.1f s\n", megabytes, committing);
    printFigures(idle.figures(), busy.figures());
}

} // namespace

int main(int argc, char* argv[])
{
    long megabytes = 1024;
    long memoryCalls = 0;
    std::string program = CHX_HUBWORKS_PROGRAM;
    // Flags are read in pairs; a last flag with no value after it is ignored, and unknown flags
    // are skipped.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--size-mb") == 0)
            megabytes = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--memory-calls") == 0)
            memoryCalls = std::atol(argv[i + 1]);
        else if (std::strcmp(argv[i], "--hubworks") == 0)
            program = argv[i + 1];
    }
    // A missing or non-numeric value after --size-mb gives 0 from atol and fails this check, even
    // when --memory-calls is used.
    if (megabytes <= 0) {
        std::cerr << "usage: chx_commit_answer_bench [--size-mb N | --memory-calls N] [--hubworks <program>]\n";
        return 2;
    }
    try {
        return run(megabytes, memoryCalls, program);
    } catch (const std::exception& failure) {
        std::cerr << "chx_commit_answer_bench: " << failure.what() << "\n";
        return 1;
    }
}
