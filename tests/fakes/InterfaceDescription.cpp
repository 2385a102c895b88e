/*
 * Reads a D-Bus introspection file with TinyXML into a map from method name to signatures. Only
 * the first interface element under the root is taken. Each arg's type is appended, in document
 * order, to its method's in or out signature.
 */
#include "InterfaceDescription.h"

#include <tinyxml.h>

#include <stdexcept>

namespace chxtest {

namespace {
// An absent attribute becomes the fallback, so the std::string conversions below never receive a
// null pointer.
const char* attributeOr(const TiXmlElement& element, const char* name, const char* fallback)
{
    const char* value = element.Attribute(name);
    return value ? value : fallback;
}
} // namespace

InterfaceDescription InterfaceDescription::load(const std::filesystem::path& xmlFile)
{
    TiXmlDocument document;
    if (!document.LoadFile(xmlFile.string()))
        throw std::runtime_error("cannot read interface definition " + xmlFile.string() + ": " +
                                 document.ErrorDesc());
    const TiXmlElement* root = document.RootElement();
    const TiXmlElement* interfaceElement = root ? root->FirstChildElement("interface") : nullptr;
    if (!interfaceElement)
        throw std::runtime_error("no interface in " + xmlFile.string());

    InterfaceDescription description;
    description.name = attributeOr(*interfaceElement, "name", "");
    for (auto* method = interfaceElement->FirstChildElement("method"); method;
         method = method->NextSiblingElement("method")) {
        MethodDescription entry{attributeOr(*method, "name", ""), "", ""};
        for (auto* arg = method->FirstChildElement("arg"); arg; arg = arg->NextSiblingElement("arg")) {
            // An arg without a direction counts as input: args i, s(out), as(out) give in "i" and
            // out "sas".
            const std::string direction = attributeOr(*arg, "direction", "in");
            (direction == "out" ? entry.outSignature : entry.inSignature) += attributeOr(*arg, "type", "");
        }
        // A method name declared twice keeps its last declaration.
        description.methods[entry.name] = entry;
    }
    return description;
}

} // namespace chxtest
