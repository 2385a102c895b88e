/*
 * Turns a DesktopEntry into the text of a ".desktop" file and writes it. requireValid checks the
 * entry before any text is built, so a bad value throws DesktopEntryError before anything is
 * written. Each value is escaped with escapedValue; Exec= first quotes every argument with
 * quotedArgument, joins them with spaces and only then escapes the joined value. writeDesktopEntry
 * passes the finished text to replaceFileAtomically.
 */
#include "platform/desktop/DesktopEntry.h"

#include "platform/base/AtomicFile.h"
#include "platform/base/TextEncoding.h"

#include <string_view>

namespace platform {

namespace {

// Any of these characters in an argument puts the whole argument in double quotes.
constexpr std::string_view reservedCharacters = " \t\n\"'\\><~|&;$*?#()`";

bool needsQuotes(const std::string& argument)
{
    // An empty argument is quoted as "" so that it still counts as one argument.
    return argument.empty() || argument.find_first_of(reservedCharacters) != std::string::npos;
}

// One argument as the launcher's quoting rules read it, with '%' doubled so that no field
// code is seen in it.
std::string quotedArgument(const std::string& argument)
{
    // Example: `a b%` becomes `"a b%%"`, and `x$` becomes `"x\$"`; `ab` is left as it is.
    const bool quote = needsQuotes(argument);
    std::string word = quote ? "\"" : "";
    for (char c : argument) {
        if (c == '%')
            word += "%%";
        else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            word += std::string{'\\', c};
        else
            word += c;
    }
    if (quote)
        word += '"';
    return word;
}

// The escapes of a string value of the key file, applied to the value as a whole.
std::string escapedValue(const std::string& value)
{
    std::string escaped;
    for (char c : value) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

void requireUtf8(const std::string& text, const char* what)
{
    if (!isValidUtf8(text))
        throw DesktopEntryError(std::string(what) + " is not UTF-8 text");
}

void requireValid(const DesktopEntry& entry)
{
    if (entry.name.empty())
        throw DesktopEntryError("a desktop entry needs a name");
    if (entry.command.empty() || entry.command.front().empty())
        throw DesktopEntryError("a desktop entry needs a program to run");
    const std::string& program = entry.command.front();
    // `program` is not empty here, since the check above rejects an empty one. "/usr/bin/tool" and
    // "tool" pass; "bin/tool" is rejected.
    if (program.front() != '/' && program.find('/') != std::string::npos)
        throw DesktopEntryError("the program of a desktop entry is an absolute path or a plain name: " + program);
    requireUtf8(entry.name, "the name");
    requireUtf8(entry.comment, "the comment");
    requireUtf8(entry.icon, "the icon");
    for (const auto& argument : entry.command)
        requireUtf8(argument, "the command");
}

} // namespace

std::string desktopExecValue(const std::vector<std::string>& command)
{
    std::string exec;
    for (const auto& argument : command) {
        if (!exec.empty())
            exec += ' ';
        exec += quotedArgument(argument);
    }
    // Escaping follows quoting, so a quoting backslash is doubled: `"x\$"` is stored in the file
    // as `"x\\$"`.
    return escapedValue(exec);
}

std::string desktopEntryText(const DesktopEntry& entry)
{
    requireValid(entry);
    // Type is always Application; Name is required, so it is always written.
    std::string text = "[Desktop Entry]\nType=Application\nName=" + escapedValue(entry.name) + "\n";
    if (!entry.comment.empty())
        text += "Comment=" + escapedValue(entry.comment) + "\n";
    text += "Exec=" + desktopExecValue(entry.command) + "\n";
    if (!entry.icon.empty())
        text += "Icon=" + escapedValue(entry.icon) + "\n";
    // Terminal= is always written, even when false.
    text += std::string("Terminal=") + (entry.terminal ? "true" : "false") + "\n";
    return text;
}

void writeDesktopEntry(const DesktopEntry& entry, const std::filesystem::path& file)
{
    // The text is built before the file is touched, so a DesktopEntryError leaves any older file
    // in place.
    replaceFileAtomically(file, desktopEntryText(entry));
}

} // namespace platform
