#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace chxtest {

// The methods of one D-Bus interface as its introspection XML declares them: what a generic
// fake needs to register every method and to read and answer its arguments.
struct MethodDescription {
    std::string name;
    std::string inSignature;
    std::string outSignature;
};

struct InterfaceDescription {
    std::string name;
    std::map<std::string, MethodDescription> methods;

    // Loads the first interface of an introspection XML file. Throws std::runtime_error when
    // the file cannot be read or declares no interface.
    static InterfaceDescription load(const std::filesystem::path& xmlFile);
};

} // namespace chxtest
