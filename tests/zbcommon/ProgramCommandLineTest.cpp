/*
 * Table-driven checks of the program's command-line parsing. parse takes the whole command text
 * and decides whether the process was started for work and which config file was named.
 * findRegistrationRequest scans an argument vector for registration switches, and commandLineText
 * joins arguments back into one text.
 */
#include "zbcommon/ProgramCommandLine.h"

#include <gtest/gtest.h>

namespace {

struct CommandLineCase {
    const wchar_t* text;
    bool startedForWork;
    // A null pointer means the case expects no config file at all, which is different from an
    // empty path.
    const wchar_t* configFile; // null: none set
};

TEST(ProgramCommandLineTest, WorkAndConfigurationFileFollowTheRules)
{
    // Only empty text, the exact "-Embedding", or text carrying a complete -configfile switch
    // count as work. Case and trailing blanks matter. The path runs to the end of the text, blanks
    // included, and when the switch repeats, the last one wins.
    const CommandLineCase cases[] = {
        {L"", true, nullptr},
        {L"-Embedding", true, nullptr},
        {L"/Embedding", false, nullptr},
        {L"-embedding", false, nullptr},
        {L"-Embedding ", false, nullptr},
        {L"-configfile /cfg/my zb.xml", true, L"/cfg/my zb.xml"},
        {L"-configfile", false, nullptr},
        {L"-configfile ", false, nullptr},
        // The path is what follows the switch, whatever comes before it.
        {L"-Embedding -configfile /x", true, L"/x"},
        {L"-configfile /a -configfile /b", true, L"/b"},
        {L"-Service", false, nullptr},
        {L"anything", false, nullptr},
    };
    for (const auto& c : cases) {
        const auto commandLine = ProgramCommandLine::parse(c.text);
        EXPECT_EQ(commandLine.startedForWork, c.startedForWork) << "'" << testing::PrintToString(std::wstring(c.text)) << "'";
        if (c.configFile)
            EXPECT_EQ(commandLine.configFile, std::optional<std::wstring>(c.configFile)) << testing::PrintToString(std::wstring(c.text));
        else
            EXPECT_FALSE(commandLine.configFile.has_value()) << testing::PrintToString(std::wstring(c.text));
    }
}

TEST(ProgramCommandLineTest, ArgumentsJoinWithSingleBlanks)
{
    EXPECT_EQ(commandLineText({}), L"");
    EXPECT_EQ(commandLineText({"-configfile", "/cfg/my zb.xml"}), L"-configfile /cfg/my zb.xml");
}

// A switch needs a leading dash or slash and must match the whole word, in any case. It is found
// in any position, even straight after "-configfile", and with "-Embedding" alongside "/Service"
// the result is Service.
TEST(ProgramCommandLineTest, RegistrationSwitchesAfterDashOrSlashInAnyCase)
{
    const std::pair<std::vector<std::string>, RegistrationRequest> cases[] = {
        {{}, RegistrationRequest::None},
        {{"-Embedding"}, RegistrationRequest::None},
        {{"-RegServer"}, RegistrationRequest::RegServer},
        {{"/regserver"}, RegistrationRequest::RegServer},
        {{"-UNREGSERVER"}, RegistrationRequest::UnregServer},
        {{"-Embedding", "/Service"}, RegistrationRequest::Service},
        {{"RegServer"}, RegistrationRequest::None},
        {{"-RegServerX"}, RegistrationRequest::None},
        {{"-configfile", "/Service"}, RegistrationRequest::Service},
    };
    for (const auto& [arguments, request] : cases)
        EXPECT_EQ(findRegistrationRequest(arguments), request) << testing::PrintToString(arguments);
}

} // namespace
