/*
 * Redirects the process-wide logger to a log file for the test and reads it back for assertions.
 * The constructor writes a settings file with the log level set, clears PathUtil's caches and the
 * logger's remembered level so the new settings are read afresh, then records the log file's path;
 * the destructor clears both again so the next test starts fresh. Each query rereads the whole
 * file, so it sees every line logged up to that call.
 */
#pragma once

#include "zbcommon/Logger.h"
#include "zbcommon/PathUtil.h"

#include "platform/base/SettingsFile.h"
#include "platform/base/TextEncoding.h"

#include "LogFileReader.h"
#include "TestEnvironment.h"

#include <algorithm>
#include <string>
#include <vector>

namespace chxtest {

// Sends the lines of the process's logger to a log of the test's own, with every level
// written.
class ProcessLog {
public:
    explicit ProcessLog(TestEnvironment& env)
    {
        TestEnvironment::writeFile(platform::settingsFilePath(), "loglevel=8\n");
        PathUtil::forgetCachedPaths();
        Logger::getInstance()->setLogFileName(L"model-test.log");
        Logger::getInstance()->forgetLogLevel();
        path_ = Logger::getInstance()->getLogFilePath();
        (void)env;
    }
    ~ProcessLog()
    {
        PathUtil::forgetCachedPaths();
        Logger::getInstance()->forgetLogLevel();
    }

    // Lines without time stamps: "LEVEL source message".
    std::vector<std::wstring> lines() const
    {
        return withoutTimestamps(readLogFile(platform::toUtf8(path_)));
    }

    std::vector<std::wstring> errors() const
    {
        std::vector<std::wstring> found;
        for (const std::wstring& line : lines()) {
            if (line.rfind(L"ERROR ", 0) == 0)
                found.push_back(line);
        }
        return found;
    }

    bool contains(const std::wstring& line) const
    {
        const auto all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }

private:
    std::wstring path_;
};

} // namespace chxtest
