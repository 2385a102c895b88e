#pragma once

#include "zbcommon/FilterCriteria.h"

#include <string>
#include <tinyxml.h>

namespace chxtest {

// A file-name rule with the given pattern and direction.
inline FilterCriteriaPtr fileNameRule(const std::wstring& pattern, bool include)
{
    FilterCriteriaPtr rule = createFilterCriteria(L"file-name");
    rule->setPattern(pattern);
    rule->setInclude(include);
    return rule;
}

// The XML text of a node as TinyXML writes it to a stream.
inline std::string printed(const TiXmlNode& node)
{
    TiXmlPrinter printer;
    printer.SetStreamPrinting();
    node.Accept(&printer);
    return printer.Str();
}

} // namespace chxtest
