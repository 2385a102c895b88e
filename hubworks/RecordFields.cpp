/*
 * Writes and reads the tab-separated record lines. Backslash, tab and newline are escaped in each
 * field, so a raw tab only ever separates fields and a raw newline only ends the line.
 */
#include "hubworks/RecordFields.h"

#include <sstream>

namespace hubworks {

namespace {

std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

std::string unescaped(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash that ends the text is kept as it is. After any other backslash, a character
        // other than t or n stands for itself, so "\\\\" gives one backslash.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[++i];
        out += next == 't' ? '\t' : next == 'n' ? '\n' : next;
    }
    return out;
}

} // namespace

std::string recordLine(const std::vector<std::string>& fields)
{
    std::string line;
    for (std::size_t index = 0; index < fields.size(); ++index)
        line += (index == 0 ? "" : "\t") + escaped(fields[index]);
    return line + '\n';
}

std::vector<std::string> recordFields(const std::string& line)
{
    // An empty line gives no fields at all; "a\t" gives "a" and an empty field.
    std::vector<std::string> fields;
    std::string field;
    std::istringstream stream(line);
    while (std::getline(stream, field, '\t'))
        fields.push_back(unescaped(field));
    // A last field that is empty leaves no text after its tab.
    if (!line.empty() && line.back() == '\t')
        fields.emplace_back();
    return fields;
}

} // namespace hubworks
