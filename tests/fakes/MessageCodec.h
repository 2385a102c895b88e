#pragma once

#include "FakeValue.h"

#include <sdbus-c++/sdbus-c++.h>

#include <string>
#include <vector>

// Reads and writes FakeValues in D-Bus messages, guided by a D-Bus type signature, so that a
// fake can serve any method whose signature it knows without code of its own for that method.
namespace chxtest {

// "is(ias)ay" -> {"i", "s", "(ias)", "ay"}. Throws std::invalid_argument on a broken signature.
std::vector<std::string> splitSignature(const std::string& signature);

// The neutral value of a type: 0, false, "", an empty array, a struct of neutral fields.
FakeValue zeroValue(const std::string& type);

// Reads every complete type of the signature from the message's current position.
std::vector<FakeValue> readValues(sdbus::Message& message, const std::string& signature);

// Writes one value per complete type of the signature; missing values are written as their
// zeroValue, so a test scripts only the outputs it cares about. Throws std::invalid_argument
// when a value does not fit its type.
void writeValues(sdbus::Message& message, const std::string& signature,
                 const std::vector<FakeValue>& values);

// A value as a variant whose type follows the value's kind (numbers "x", flags "b", texts
// "s", lists "av"), for the fake's control interface, which carries values of any method.
sdbus::Variant toVariant(const FakeValue& value);
FakeValue fromVariant(const sdbus::Variant& variant);

} // namespace chxtest
