/*
 * Runs `Logger` against real files in a `TestEnvironment`. The tests cover size-based rotation
 * with a single ".1" file, the level threshold read from the settings file, UTF-8 appending,
 * moving an old UTF-16 file aside, entries kept to one line, echoing to standard output and
 * standard error, a file held by another process or not yet openable, concurrent threads,
 * `LogTracer`, and the process-wide instance used by helper code. Each test writes the settings
 * file before its `Logger` logs anything. Results are compared after `withoutTimestamps` strips
 * the 16-character stamp and the blank after it.
 */
#include "zbcommon/LogTracer.h"
#include "zbcommon/Logger.h"
#include "zbcommon/PathUtil.h"
#include "zbcommon/StringUtil.h"
#include "zbcommon/TimeUtil.h"

#include "platform/base/SettingsFile.h"
#include "platform/base/TextEncoding.h"

#include "LogFileReader.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using chxtest::TestEnvironment;
using chxtest::readLogFile;
using chxtest::withoutTimestamps;

namespace {

class LoggerTest : public ::testing::Test {
protected:
    // Every log path is placed in the data home of this fixture's environment.
    fs::path logPath() const { return env.dataHome() / "CHX-Test.log"; }
    std::wstring logPathText() const { return platform::fromUtf8(logPath().string()); }
    std::vector<std::wstring> loggedLines() const { return withoutTimestamps(readLogFile(logPath())); }

    void setLogLevel(const std::string& line)
    {
        // This overwrites the whole settings file with one line, so any earlier key such as
        // configfile is dropped.
        TestEnvironment::writeFile(platform::settingsFilePath(), line + "\n");
    }

    // Writes one line of every level and form.
    static void writeEveryLevel(Logger& logger)
    {
        // Nine lines in level order: two ERROR, one INFO, four DEBUG and two EVENT. The plain
        // forms take the text first and the class second; the f forms take the class first and
        // then a printf-style format.
        logger.error(L"plain error", L"A::f()");
        logger.errorf(L"A::f()", L"error %d", 1);
        logger.infof(L"A::f()", L"info %s", L"text");
        logger.debug(L"plain debug", L"A::f()");
        logger.debugf(L"A::f()", L"debug %d", 5);
        logger.entering(L"A::f()");
        logger.exiting(L"A::f()");
        logger.eventFinalf(L"A::f()", L"final %d", 6);
        logger.eventRawf(L"A::f()", L"raw %d", 8);
    }

    TestEnvironment env;
};

} // namespace

TEST_F(LoggerTest, AFullFileIsMovedAsideAndOnlyOnePreviousFileIsKept)
{
    setLogLevel("loglevel=1");
    Logger logger(logPathText());
    // 600 bytes is far less than 40 lines need, so the file is moved aside at least once.
    logger.setMaxFileSize(600);
    for (int line = 0; line < 40; ++line)
        logger.errorf(L"A::f()", L"line %d", line);

    const fs::path previous = logPath().string() + ".1";
    EXPECT_LE(fs::file_size(logPath()), 600u);
    EXPECT_LE(fs::file_size(previous), 600u);
    // Only one previous file is kept: a further rotation replaces ".1" rather than creating ".2".
    EXPECT_FALSE(fs::exists(logPath().string() + ".2"));
    const std::vector<std::wstring> newest = loggedLines();
    ASSERT_FALSE(newest.empty());
    EXPECT_EQ(newest.back(), L"ERROR A::f() line 39");
    const std::vector<std::wstring> before = withoutTimestamps(readLogFile(previous));
    ASSERT_FALSE(before.empty());
    // Nothing between the two files is lost: the previous file ends where the newest begins.
    EXPECT_EQ(before.back().substr(0, 18) + std::to_wstring(std::stoi(before.back().substr(18)) + 1), newest.front());
}

TEST_F(LoggerTest, ThresholdDecidesWhichLevelsAreWrittenAndEchoed)
{
    const std::vector<std::wstring> all = {
        L"ERROR A::f() plain error", L"ERROR A::f() error 1",   L"INFO A::f() info text",
        L"DEBUG A::f() plain debug", L"DEBUG A::f() debug 5",   L"DEBUG A::f() ENTERING",
        L"DEBUG A::f() EXITING",     L"EVENT FINAL A::f() final 6", L"EVENT RAW A::f() raw 8",
    };
    struct Case {
        std::optional<std::string> settings; // nothing: no settings file at all
        std::size_t expectedLines;
    };
    // With no settings file nothing is written. A file without a loglevel key, or with an
    // unreadable value, behaves like level 1 (the two ERROR lines). Level 2 adds INFO, 5 adds the
    // four DEBUG lines, 6 adds EVENT FINAL and 8 adds EVENT RAW.
    const std::vector<Case> cases = {
        {std::nullopt, 0}, {"configfile=/x/zb.xml", 2}, {"loglevel=oops", 2}, {"loglevel=0", 0},
        {"loglevel=1", 2}, {"loglevel=2", 3},           {"loglevel=5", 7},    {"loglevel=6", 8},
        {"loglevel=8", 9},
    };
    for (const auto& [settings, expectedLines] : cases) {
        // Both files are removed for each case, so no case sees an earlier case's settings or
        // lines.
        fs::remove(platform::settingsFilePath());
        fs::remove(logPath());
        if (settings)
            setLogLevel(*settings);
        Logger logger(logPathText());

        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        writeEveryLevel(logger);
        const std::string echoedErrors = testing::internal::GetCapturedStderr();
        const std::string echoed = testing::internal::GetCapturedStdout();

        const std::vector<std::wstring> expected(all.begin(), all.begin() + expectedLines);
        const auto label = settings.value_or("no settings file");
        if (expectedLines == 0) {
            EXPECT_FALSE(fs::exists(logPath())) << label;
        } else {
            EXPECT_EQ(loggedLines(), expected) << label;
        }
        // ERROR lines reach standard error (the journal under the systemd units), the rest
        // standard output.
        const auto errorCount = std::min<std::size_t>(expectedLines, 2);
        EXPECT_EQ(withoutTimestamps(platform::fromUtf8(echoedErrors)),
                  std::vector<std::wstring>(expected.begin(), expected.begin() + errorCount))
            << label;
        EXPECT_EQ(withoutTimestamps(platform::fromUtf8(echoed)),
                  std::vector<std::wstring>(expected.begin() + errorCount, expected.end()))
            << label;
    }
}

TEST_F(LoggerTest, FileIsUtf8WithLineFeedsAndIsAppendedTo)
{
    setLogLevel("loglevel=1");
    TestEnvironment::writeFile(logPath(), "old\n");
    Logger logger(logPathText());
    logger.error(L"\u00e4 \U0001F600", L"S");

    const std::string bytes = TestEnvironment::readFile(logPath());
    const std::string expectedTail = " ERROR S \xc3\xa4 \xf0\x9f\x98\x80\n";
    // The old "old\n", a 16-character stamp and the tail must make up the whole file. This proves
    // nothing else, such as a byte order mark, was written.
    ASSERT_EQ(bytes.size(), 4 + 16 + expectedTail.size()) << "16 time stamp characters: " << bytes;
    EXPECT_EQ(bytes.substr(0, 4), "old\n") << "old content kept";
    EXPECT_EQ(bytes.substr(bytes.size() - expectedTail.size()), expectedTail);
    const std::wstring stamp = readLogFile(logPath()).substr(4, 16);
    EXPECT_TRUE(chxtest::matchesDigitPattern(stamp, L"dddd-dd-dd dd:dd")) << stamp;
    // A file already in UTF-8 is appended to, so no old-form copy appears.
    EXPECT_FALSE(fs::exists(logPath().string() + Logger::OLD_FORM_SUFFIX));
}

TEST_F(LoggerTest, FileInTheOldUtf16FormIsRenamedAsideNotAppendedTo)
{
    setLogLevel("loglevel=1");
    // The old form is UTF-16LE with CRLF line ends.
    const std::string oldLines = platform::toUtf16Le(L"2026-01-02 03:04 ERROR S old\r\n");
    TestEnvironment::writeFile(logPath(), oldLines);
    Logger logger(logPathText());
    // ERROR lines also go to standard error, which is captured here so it stays out of the test
    // output.
    testing::internal::CaptureStderr();
    logger.error(L"new", L"S");
    logger.error(L"newer", L"S");
    testing::internal::GetCapturedStderr();

    // The old content is moved untouched to the suffixed name, and the log then holds only the new
    // lines.
    EXPECT_EQ(TestEnvironment::readFile(logPath().string() + Logger::OLD_FORM_SUFFIX), oldLines);
    EXPECT_EQ(loggedLines(), (std::vector<std::wstring> {L"ERROR S new", L"ERROR S newer"}));
}

// However long an entry, and whatever line breaks its text holds, it is one whole line: the
// next entry never joins it, and a reader of the file reads every entry as written.
TEST_F(LoggerTest, TextsAreTakenAsGivenOrFormattedAndEachEntryIsOneWholeLine)
{
    setLogLevel("loglevel=8");
    Logger logger(logPathText());
    // The text is longer than 600 characters and must still come out as one whole line.
    const std::wstring longText = std::wstring(600, L'm') + L"END";
    // Plain error treats its text literally, so "%s %d" is printed as written. A null class prints
    // as unknown-class.
    logger.error(L"100% %s %d", nullptr);
    logger.debugf(nullptr, L"%s=%d", L"count", 3);
    logger.eventRawf(L"S", L"%s", longText.c_str());
    // Each CR or LF becomes one blank, so "\r\n" turns into two blanks.
    logger.errorf(L"S", L"reason: %s", (std::wstring(520, L'r') + L"\nsecond part\r\nthird").c_str());
    logger.error(L"after", L"S");

    EXPECT_EQ(loggedLines(), (std::vector<std::wstring>{
                                 L"ERROR unknown-class 100% %s %d",
                                 L"DEBUG unknown-class count=3",
                                 L"EVENT RAW S " + longText,
                                 L"ERROR S reason: " + std::wstring(520, L'r') + L" second part  third",
                                 L"ERROR S after",
                             }));
}

TEST_F(LoggerTest, ThresholdIsReadOnceUnlessNegative)
{
    setLogLevel("loglevel=-1");
    Logger logger(logPathText());
    // A negative level logs nothing and leaves the threshold to be read again at the next line.
    logger.error(L"dropped", L"S");
    EXPECT_EQ(logger.getLogLevel(), -1);

    setLogLevel("loglevel=1");
    logger.error(L"kept", L"S");
    // Once a non-negative level has been read, later changes to the settings file are ignored.
    setLogLevel("loglevel=0");
    logger.error(L"still kept", L"S");
    EXPECT_EQ(logger.getLogLevel(), 1);
    EXPECT_EQ(loggedLines(), (std::vector<std::wstring> {L"ERROR S kept", L"ERROR S still kept"}));
}

TEST_F(LoggerTest, SetLogFileNameMovesLaterLinesIntoTheDataDirectory)
{
    // Cached paths would still point at another test's settings; the cache is cleared so the
    // configfile written here is used.
    PathUtil::forgetCachedPaths();
    const fs::path configFolder = env.root() / "cfg";
    TestEnvironment::writeFile(platform::settingsFilePath(),
                               "loglevel=1\nconfigfile=" + (configFolder / "my.xml").string() + "\n");
    Logger logger(logPathText());
    logger.error(L"first", L"S");
    // A bare file name is placed in the folder of the configfile from the settings file. Setting
    // the same name again keeps appending to that file.
    logger.setLogFileName(L"CHX-GUI.log");
    logger.error(L"second", L"S");
    logger.setLogFileName(L"CHX-GUI.log");
    logger.error(L"third", L"S");

    EXPECT_EQ(loggedLines(), std::vector<std::wstring> {L"ERROR S first"});
    EXPECT_EQ(withoutTimestamps(readLogFile(configFolder / "CHX-GUI.log")),
              (std::vector<std::wstring> {L"ERROR S second", L"ERROR S third"}));
    // The cache is cleared again so later tests derive paths from their own settings.
    PathUtil::forgetCachedPaths();
}

TEST_F(LoggerTest, SecondProcessOnTheSameFileOnlyEchoes)
{
    setLogLevel("loglevel=1");
    Logger first(logPathText());
    first.error(L"from the first", L"S");

    const fs::path childOutput = env.root() / "child.out";
    const fs::path childErrors = env.root() / "child.err";
    // Anything still buffered would otherwise be written twice, once by each process after the
    // fork.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // The child sends its standard output and standard error to files the parent reads later.
        const int out = ::open(childOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(childErrors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0)
            ::_exit(2);
        // The first `Logger` still holds the file, so this one cannot open it. For each line it
        // prints the notice to standard output and echoes the entry to standard error, writing
        // nothing to the file.
        Logger second(logPathText());
        second.error(L"from the second", L"S");
        second.error(L"again", L"S");
        std::fflush(stdout);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // The first process keeps writing to the file as before.
    first.error(L"still the first", L"S");
    EXPECT_EQ(loggedLines(), (std::vector<std::wstring> {L"ERROR S from the first", L"ERROR S still the first"}));

    const std::string notice = "Could not open log file " + logPath().string() + "\n";
    // The notice appears once per line logged, so twice here.
    EXPECT_EQ(TestEnvironment::readFile(childOutput), notice + notice);
    EXPECT_EQ(withoutTimestamps(readLogFile(childErrors)),
              (std::vector<std::wstring> {L"ERROR S from the second", L"ERROR S again"}));
}

TEST_F(LoggerTest, UnopenableFileIsRetriedAtTheNextLine)
{
    setLogLevel("loglevel=1");
    const fs::path folder = env.root() / "later";
    // The folder does not exist yet, so opening the log fails at the first line.
    Logger logger(platform::fromUtf8((folder / "CHX.log").string()));
    testing::internal::CaptureStdout();
    logger.error(L"lost", L"S");
    const std::string echoed = testing::internal::GetCapturedStdout();
    EXPECT_NE(echoed.find("Could not open log file " + (folder / "CHX.log").string() + "\n"), std::string::npos);

    // Once the folder exists, the next line opens the file; the earlier line stays lost.
    fs::create_directories(folder);
    testing::internal::CaptureStdout();
    logger.error(L"found", L"S");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(withoutTimestamps(readLogFile(folder / "CHX.log")), std::vector<std::wstring> {L"ERROR S found"});
}

TEST_F(LoggerTest, ThreadsLoggingAtOnceKeepEveryLineWhole)
{
    setLogLevel("loglevel=5");
    Logger logger(logPathText());
    constexpr int threadCount = 6;
    constexpr int linesPerThread = 100;
    testing::internal::CaptureStdout();
    {
        // Each `jthread` joins when the block ends, so all lines are written before the captured
        // output is read.
        std::vector<std::jthread> threads;
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back([&logger, t] {
                for (int i = 0; i < linesPerThread; ++i)
                    logger.debugf(L"T", L"thread %d line %d", t, i);
            });
    }
    testing::internal::GetCapturedStdout();

    const auto lines = loggedLines();
    // 6 threads times 100 lines gives 600 lines. A lost line or two lines joined together would
    // change this count.
    ASSERT_EQ(lines.size(), std::size_t(threadCount * linesPerThread));
    std::vector<int> nextLine(threadCount, 0);
    for (const auto& line : lines) {
        int t = -1, i = -1;
        // A torn or interleaved line would fail to scan as exactly two numbers.
        ASSERT_EQ(std::swscanf(line.c_str(), L"DEBUG T thread %d line %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < threadCount);
        // Lines from different threads may interleave, but each thread's numbers must rise by one
        // at a time.
        EXPECT_EQ(i, nextLine[t]++) << "each thread's lines stay in order";
    }
}

TEST_F(LoggerTest, TracerWritesEnteringAndExitingAlsoOnException)
{
    setLogLevel("loglevel=5");
    Logger logger(logPathText());
    try {
        // The tracer writes ENTERING when it is constructed and EXITING when it is destroyed, and
        // the destruction also happens while the exception unwinds.
        LogTracer tracer(L"Job::run()", &logger);
        logger.debug(L"inside", L"Job::run()");
        throw std::runtime_error("leaves the block");
    } catch (const std::runtime_error&) {
    }
    { LogTracer unnamed(nullptr, &logger); }
    EXPECT_EQ(loggedLines(), (std::vector<std::wstring> {L"DEBUG Job::run() ENTERING", L"DEBUG Job::run() inside",
                                                          L"DEBUG Job::run() EXITING",
                                                          L"DEBUG unknown-class ENTERING",
                                                          L"DEBUG unknown-class EXITING"}));
}

TEST(ProcessLogger, HelpersWriteTheirTraceLinesIntoTheDataDirectory)
{
    TestEnvironment env;
    const fs::path configFolder = env.root() / "cfg";
    TestEnvironment::writeFile(platform::settingsFilePath(),
                               "loglevel=5\nconfigfile=" + (configFolder / "zb.xml").string() + "\n");
    // Point the process's logger at this environment, as a freshly started program would be.
    PathUtil::forgetCachedPaths();
    // The process-wide instance is the one the helpers log through.
    Logger* logger = Logger::getInstance();
    // Forgetting the level makes the instance read this environment's loglevel=5 at its next line.
    logger->forgetLogLevel();
    logger->setLogFileName(L"CHX.log");

    testing::internal::CaptureStdout();
    // Each helper writes its own trace lines through the process-wide `Logger`.
    StringUtil::convertToUTF8(L"x");
    StringUtil::convertFromUTF8("x");
    TimeUtil::getRevisionDate(70000);
    testing::internal::GetCapturedStdout();

    // The const char* overload's trace is followed by the trace of the const string& overload it
    // calls.
    EXPECT_EQ(withoutTimestamps(readLogFile(configFolder / "CHX.log")),
              (std::vector<std::wstring> {
                  L"DEBUG StringUtil::convertToUTF8(const wstring&) ENTERING",
                  L"DEBUG StringUtil::convertToUTF8(const wstring&) EXITING",
                  L"DEBUG StringUtil::convertFromUTF8(const char*) ENTERING",
                  L"DEBUG StringUtil::convertFromUTF8(const string&) ENTERING",
                  L"DEBUG StringUtil::convertFromUTF8(const string&) EXITING",
                  L"DEBUG TimeUtil::getRevisionDate ENTERING",
                  L"DEBUG TimeUtil::getRevisionDate Convert SvnRevisionDate: 70000 to CTime",
                  L"DEBUG TimeUtil::getRevisionDate CTime instance created.",
                  L"DEBUG TimeUtil::getRevisionDate EXITING",
              }));

    // Removing the settings and resetting the level and paths keeps this environment from leaking
    // into later tests through the shared instance.
    fs::remove(platform::settingsFilePath());
    logger->forgetLogLevel();
    PathUtil::forgetCachedPaths();
}
