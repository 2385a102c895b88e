#pragma once

#include <cstdint>
#include <string>

class TiXmlElement;

// Reading the values of the system's XML files. Texts are UTF-8 in the files.
namespace xmlvalues {

bool hasAttribute(const TiXmlElement* element, const char* name);
// The attribute's bytes, or an empty text when it is missing.
std::string text(const TiXmlElement* element, const char* name);
// The attribute decoded from UTF-8, or an empty text when it is missing.
std::wstring wideText(const TiXmlElement* element, const char* name);
// The attribute as the C library reads a decimal number: leading blanks, a sign, digits up to
// the first other character; 0 when missing, without digits, or outside 32 bits.
std::int32_t integer(const TiXmlElement* element, const char* name);
std::int32_t parseInteger(const char* text);
// The element's text child decoded from UTF-8, or an empty text.
std::wstring elementText(const TiXmlElement* element);

} // namespace xmlvalues
