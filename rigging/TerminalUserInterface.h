#pragma once

#include "rigging/UserInterface.h"

#include <cstdio>

namespace rigging {

// Boxes as lines on a terminal: "Chronodex: <text>" on standard output (errors on standard
// error); a question lists its answers by number and reads the choice from standard input,
// taking the default on an empty line, at the end of the input or when nothing can be read.
class TerminalUserInterface final : public UserInterface {
public:
    TerminalUserInterface(std::FILE* input = stdin, std::FILE* output = stdout, std::FILE* errors = stderr);

    void showBox(const std::wstring& title, const std::wstring& text, BoxIcon icon) override;
    std::size_t choose(const std::wstring& title, const std::wstring& text, const std::vector<std::wstring>& choices,
                       std::size_t defaultChoice) override;

private:
    std::FILE* input_;
    std::FILE* output_;
    std::FILE* errors_;
};

} // namespace rigging
