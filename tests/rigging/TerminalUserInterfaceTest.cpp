// The setup command's boxes and questions on a terminal.
#include "rigging/TerminalUserInterface.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// What the user types, as the terminal's input.
struct MemoryFile {
    // The input is rewound after writing, so the interface reads the typed text from its start.
    explicit MemoryFile(const std::string& input) : file(std::tmpfile(), &std::fclose)
    {
        std::fputs(input.c_str(), file.get());
        std::rewind(file.get());
    }
    // The fclose deleter closes the file when the holder goes out of scope, and tmpfile removes it
    // then.
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file;
};

// Rewinds first, because writing left the position at the end. It reads byte by byte, so UTF-8
// bytes come back unchanged.
std::string readAll(std::FILE* file)
{
    std::rewind(file);
    std::string text;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
        text += static_cast<char>(c);
    return text;
}

// A typed number n picks index n - 1. Out-of-range, non-numeric or multi-number lines are asked
// again: "9", then "x", then "3" gives 2, and "1 2" then an empty line gives the default 0. End of
// input without a newline still counts ("3" gives 2).
TEST(TerminalUserInterface, AnAnswerIsANumberAnEmptyLineOrTheEndTakesTheDefault)
{
    const struct {
        std::string input;
        std::size_t answer;
    } cases[] = {
        {"2\n", 1}, {"\n", 0}, {"", 0}, {"9\nx\n3\n", 2}, {"1 2\n\n", 0}, {"3", 2},
    };
    for (const auto& typed : cases) {
        SCOPED_TRACE(typed.input);
        MemoryFile input(typed.input);
        // Output and errors share one file here, since only the returned index is checked.
        std::unique_ptr<std::FILE, decltype(&std::fclose)> output(std::tmpfile(), &std::fclose);
        rigging::TerminalUserInterface terminal(input.file.get(), output.get(), output.get());
        EXPECT_EQ(terminal.choose(L"Chronodex", L"Keep the history?", {L"Keep", L"Delete", L"Later"}, 0), typed.answer);
    }
}

// A choice of two lines keeps its second line under the first one's text.
TEST(TerminalUserInterface, AChoiceOfSeveralLinesKeepsItsIndent)
{
    MemoryFile input("\n");
    std::unique_ptr<std::FILE, decltype(&std::fclose)> output(std::tmpfile(), &std::fclose);
    rigging::TerminalUserInterface terminal(input.file.get(), output.get(), output.get());
    // Continuation lines are indented five spaces to sit under the text after "  1) ". "(default)"
    // follows the default option's last line, and the prompt ends without a newline.
    terminal.choose(L"Uninstall Chronodex", L"What should I do?", {L"Keep it.\nI am upgrading.", L"Delete it.\nI leave."}, 0);
    EXPECT_EQ(readAll(output.get()), "Uninstall Chronodex: What should I do?\n"
                                     "  1) Keep it.\n"
                                     "     I am upgrading. (default)\n"
                                     "  2) Delete it.\n"
                                     "     I leave.\n"
                                     "Choose 1-2 [1]: ");
}

TEST(TerminalUserInterface, BoxesAreLinesTitledAndErrorsGoToTheErrorStream)
{
    std::unique_ptr<std::FILE, decltype(&std::fclose)> output(std::tmpfile(), &std::fclose);
    std::unique_ptr<std::FILE, decltype(&std::fclose)> errors(std::tmpfile(), &std::fclose);
    MemoryFile input("");
    rigging::TerminalUserInterface terminal(input.file.get(), output.get(), errors.get());
    // Information goes to output as "title: text", and error boxes go to the error stream with
    // "error: " added. The wide text arrives as UTF-8, as "ä" shows.
    terminal.showBox(L"Chronodex", L"Using existing repository at /srv/ä", rigging::BoxIcon::Information);
    terminal.showBox(L"Chronodex", L"Failed to create repository", rigging::BoxIcon::Error);
    EXPECT_EQ(readAll(output.get()), "Chronodex: Using existing repository at /srv/ä\n");
    EXPECT_EQ(readAll(errors.get()), "Chronodex: error: Failed to create repository\n");
}

} // namespace
