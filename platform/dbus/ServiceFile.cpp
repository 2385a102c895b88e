/*
 * Builds the text of a D-Bus service file, writes it through replaceFileAtomically as
 * "<busName>.service" in the given directory, and removes it with unlink. Exec= words are
 * single-quoted unless every character is plain.
 */
#include "platform/dbus/ServiceFile.h"

#include "platform/base/AtomicFile.h"
#include "platform/base/SystemError.h"
#include "platform/base/XdgDirectories.h"

#include <cctype>
#include <cerrno>
#include <unistd.h>

namespace platform::dbus {

namespace fs = std::filesystem;

namespace {

bool isPlainWord(const std::string& word)
{
    // An empty word is not plain, so it is written as '' and stays a word of its own.
    if (word.empty())
        return false;
    for (unsigned char c : word)
        if (!(std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ',' || c == ':'
              || c == '='))
            return false;
    return true;
}

// The bus splits Exec= like a shell: single quotes keep everything but a single quote.
std::string quotedWord(const std::string& word)
{
    if (isPlainWord(word))
        return word;
    std::string quoted = "'";
    for (char c : word) {
        // A quote closes the quoting, adds an escaped quote and reopens it: it's becomes
        // 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

fs::path serviceFilePath(const std::string& busName, const fs::path& directory)
{
    return directory / (busName + ".service");
}

} // namespace

fs::path userServiceDirectory()
{
    return dataHome() / "dbus-1/services";
}

std::string serviceFileText(const ServiceFileEntry& entry)
{
    std::string exec = quotedWord(entry.executable.string());
    for (const auto& argument : entry.arguments)
        exec += " " + quotedWord(argument);
    // Example: bus name "org.example.App", executable /usr/bin/app and the default argument give
    // Exec=/usr/bin/app -Embedding.
    std::string text = "[D-BUS Service]\nName=" + entry.busName + "\nExec=" + exec + "\n";
    if (!entry.systemdService.empty())
        text += "SystemdService=" + entry.systemdService + "\n";
    return text;
}

void writeServiceFile(const ServiceFileEntry& entry, const fs::path& directory)
{
    replaceFileAtomically(serviceFilePath(entry.busName, directory), serviceFileText(entry));
}

bool removeServiceFile(const std::string& busName, const fs::path& directory)
{
    const auto target = serviceFilePath(busName, directory);
    if (::unlink(target.c_str()) == 0)
        return true;
    // A missing file answers false; any other errno throws.
    if (errno == ENOENT)
        return false;
    throw SystemError("remove the service file", target.string(), errno);
}

} // namespace platform::dbus
