/*
 * Implements the user interface's boxes and choices over three stdio streams, converting wide text
 * to UTF-8 on output. showBox writes one line; error boxes go to the error stream, and error and
 * warning text gets a word in front. choose prints the numbered choices and marks the default. It
 * then prompts in a loop until it gets a valid number, an empty line, or the end of the input.
 */
#include "rigging/TerminalUserInterface.h"

#include "zbcommon/StringUtil.h"

#include <string>

namespace rigging {

namespace {

std::string utf8(const std::wstring& text)
{
    return StringUtil::convertToUTF8(text);
}

const char* iconWord(BoxIcon icon)
{
    // Information and None get no word, so their line holds just the title and the text.
    switch (icon) {
    case BoxIcon::Error:
        return "error: ";
    case BoxIcon::Warning:
        return "warning: ";
    case BoxIcon::Information:
    case BoxIcon::None:
        break;
    }
    return "";
}

// A choice of several lines keeps its later lines under the first one's text.
std::string indentedChoice(const std::string& number, const std::string& text)
{
    // For the prefix "  2) " the indent is five spaces, so in "a\nb" the b lines up under the a.
    const std::string indent(number.size(), ' ');
    std::string result = number;
    for (char c : text) {
        result += c;
        if (c == '\n')
            result += indent;
    }
    return result;
}

std::string readLine(std::FILE* input)
{
    std::string line;
    // Reads up to the newline and drops it; at the end of the input, a partial last line is still
    // returned.
    for (int c = std::fgetc(input); c != EOF && c != '\n'; c = std::fgetc(input))
        line += static_cast<char>(c);
    return line;
}

} // namespace

TerminalUserInterface::TerminalUserInterface(std::FILE* input, std::FILE* output, std::FILE* errors)
    : input_(input), output_(output), errors_(errors)
{
}

void TerminalUserInterface::showBox(const std::wstring& title, const std::wstring& text, BoxIcon icon)
{
    std::FILE* stream = icon == BoxIcon::Error ? errors_ : output_;
    std::fprintf(stream, "%s: %s%s\n", utf8(title).c_str(), iconWord(icon), utf8(text).c_str());
    std::fflush(stream);
}

std::size_t TerminalUserInterface::choose(const std::wstring& title, const std::wstring& text,
                                          const std::vector<std::wstring>& choices, std::size_t defaultChoice)
{
    std::fprintf(output_, "%s: %s\n", utf8(title).c_str(), utf8(text).c_str());
    for (std::size_t i = 0; i < choices.size(); ++i)
        std::fprintf(output_, "%s%s\n", indentedChoice("  " + std::to_string(i + 1) + ") ", utf8(choices[i])).c_str(),
                     i == defaultChoice ? " (default)" : "");
    for (;;) {
        // The bracket shows the one-based default, for example [1] when defaultChoice is 0.
        std::fprintf(output_, "Choose 1-%zu [%zu]: ", choices.size(), defaultChoice + 1);
        std::fflush(output_);
        // Checked before each read, so closed or failing input ends the loop with the default
        // instead of prompting forever.
        if (std::feof(input_) || std::ferror(input_))
            return defaultChoice;
        const std::string line = readLine(input_);
        if (line.empty())
            return defaultChoice;
        try {
            std::size_t used = 0;
            // stoul throws when the text does not start with a number and when it overflows; the
            // catch turns both into the retry message.
            const unsigned long number = std::stoul(line, &used);
            // used must cover the whole line, so "2x" is rejected. stoul skips leading whitespace,
            // so " 2" is accepted.
            if (used == line.size() && number >= 1 && number <= choices.size())
                return number - 1;
        } catch (const std::exception&) {
        }
        std::fprintf(output_, "Please answer with a number from 1 to %zu.\n", choices.size());
    }
}

} // namespace rigging
