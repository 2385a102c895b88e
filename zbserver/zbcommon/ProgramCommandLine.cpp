/*
 * Reads the command line of a bus-started program. parse decides from the joined text whether to
 * work and which configuration file to use. findRegistrationRequest scans the raw arguments for a
 * registration switch. commandLineText builds the joined text that parse expects.
 */
#include "zbcommon/ProgramCommandLine.h"

#include "zbcommon/StringUtil.h"

#include <strings.h>

namespace {
const std::wstring CONFIG_FILE_SWITCH = L"-configfile";
}

ProgramCommandLine ProgramCommandLine::parse(const std::wstring& text)
{
    ProgramCommandLine commandLine;
    if (text.empty()) {
        commandLine.startedForWork = true;
        return commandLine;
    }
    // rfind makes the last switch count when several appear.
    const auto switchAt = text.rfind(CONFIG_FILE_SWITCH);
    if (switchAt != std::wstring::npos) {
        // The path follows the first blank after the switch, so "-Embedding -configfile x" names
        // x, and a path may hold blanks of its own.
        const auto blank = text.find(L' ', switchAt + CONFIG_FILE_SWITCH.size());
        // A switch at the end of the text, or followed only by one blank, gives no path and no
        // work.
        if (blank != std::wstring::npos && blank + 1 < text.size()) {
            commandLine.configFile = text.substr(blank + 1);
            commandLine.startedForWork = true;
        }
        return commandLine;
    }
    commandLine.startedForWork = text == L"-Embedding";
    return commandLine;
}

RegistrationRequest findRegistrationRequest(const std::vector<std::string>& arguments)
{
    for (const auto& argument : arguments) {
        // Arguments of one character, or without a leading dash or slash, are skipped; the first
        // switch in argument order wins.
        if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/'))
            continue;
        const char* name = argument.c_str() + 1;
        if (strcasecmp(name, "UnregServer") == 0)
            return RegistrationRequest::UnregServer;
        if (strcasecmp(name, "RegServer") == 0)
            return RegistrationRequest::RegServer;
        if (strcasecmp(name, "Service") == 0)
            return RegistrationRequest::Service;
    }
    return RegistrationRequest::None;
}

std::wstring commandLineText(const std::vector<std::string>& arguments)
{
    std::wstring text;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            text += L' ';
        text += StringUtil::convertFromUTF8(arguments[i]);
    }
    return text;
}
