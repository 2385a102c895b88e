/*
 * Reads attribute values and text from TinyXML elements. A null element or a missing attribute
 * gives an empty text or zero instead of failing. The wide readers read the raw bytes and then
 * decode them from UTF-8. Attribute integers and direct callers share one decimal parser.
 */
#include "zbcommon/XmlValues.h"

#include "zbcommon/StringUtil.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <tinyxml.h>

namespace xmlvalues {

bool hasAttribute(const TiXmlElement* element, const char* name)
{
    return element != nullptr && element->Attribute(name) != nullptr;
}

std::string text(const TiXmlElement* element, const char* name)
{
    const char* value = element != nullptr ? element->Attribute(name) : nullptr;
    return value != nullptr ? std::string(value) : std::string();
}

std::wstring wideText(const TiXmlElement* element, const char* name)
{
    return StringUtil::convertFromUTF8(text(element, name));
}

std::int32_t parseInteger(const char* text)
{
    if (text == nullptr)
        return 0;
    // errno is cleared first because strtoll only sets it on overflow, so a stale ERANGE from an
    // earlier call would wrongly reject a valid number. For example, "5000000000" fits in long
    // long but exceeds 32 bits, so it yields 0.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    // The C library's own conversion is undefined beyond the range; a value from a damaged
    // file must not become an arbitrary number.
    if (errno == ERANGE || value < std::numeric_limits<std::int32_t>::min()
        || value > std::numeric_limits<std::int32_t>::max())
        return 0;
    return static_cast<std::int32_t>(value);
}

std::int32_t integer(const TiXmlElement* element, const char* name)
{
    return parseInteger(element != nullptr ? element->Attribute(name) : nullptr);
}

std::wstring elementText(const TiXmlElement* element)
{
    const char* value = element != nullptr ? element->GetText() : nullptr;
    return value != nullptr ? StringUtil::convertFromUTF8(std::string(value)) : std::wstring();
}

} // namespace xmlvalues
