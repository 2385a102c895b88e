/*
 * Implements FakeValue's checked accessors and printing. Each accessor reads the alternative it
 * names, also accepting a flag for a number and the reverse, and a number for a double. Any other
 * kind goes to one throwing helper, whose message shows the value through the stream operator
 * defined at the end.
 */
#include "FakeValue.h"

#include <iomanip>
#include <sstream>
#include <stdexcept>

namespace chxtest {

namespace {
// Printing the value itself names the culprit in the test log, e.g. fake value "x" is not a
// number.
[[noreturn]] void wrongKind(const FakeValue& value, const char* wanted)
{
    std::ostringstream text;
    text << "fake value " << value << " is not " << wanted;
    throw std::logic_error(text.str());
}
} // namespace

std::int64_t FakeValue::asNumber() const
{
    // A flag reads as 1 or 0, and asBool maps any nonzero number to true, so true round-trips
    // through a number but 5 comes back as 1.
    if (isBool())
        return std::get<bool>(data_) ? 1 : 0;
    if (!isNumber())
        wrongKind(*this, "a number");
    return std::get<std::int64_t>(data_);
}

bool FakeValue::asBool() const
{
    if (isNumber())
        return std::get<std::int64_t>(data_) != 0;
    if (!isBool())
        wrongKind(*this, "a flag");
    return std::get<bool>(data_);
}

double FakeValue::asDouble() const
{
    // Integers widen to double; nothing narrows the other way, so asNumber on 2.0 throws.
    if (isNumber())
        return static_cast<double>(std::get<std::int64_t>(data_));
    if (!isDouble())
        wrongKind(*this, "a double");
    return std::get<double>(data_);
}

const std::string& FakeValue::asString() const
{
    if (!isString())
        wrongKind(*this, "a string");
    return std::get<std::string>(data_);
}

const FakeValue::List& FakeValue::asList() const
{
    if (!isList())
        wrongKind(*this, "a list");
    return std::get<List>(data_);
}

const FakeValue& FakeValue::operator[](std::size_t index) const
{
    const auto& items = asList();
    if (index >= items.size()) {
        std::ostringstream text;
        text << "fake value " << *this << " has no item " << index;
        throw std::out_of_range(text.str());
    }
    return items[index];
}

std::ostream& operator<<(std::ostream& out, const FakeValue& value)
{
    if (value.isEmpty())
        return out << "<none>";
    if (value.isBool())
        return out << (value.asBool() ? "true" : "false");
    if (value.isNumber())
        return out << value.asNumber();
    if (value.isDouble())
        return out << value.asDouble();
    if (value.isString())
        return out << std::quoted(value.asString());
    // Only a list is left here; its items print recursively, so list({1, "a"}) shows as [1, "a"].
    out << '[';
    const char* separator = "";
    for (const auto& item : value.asList()) {
        out << separator << item;
        separator = ", ";
    }
    return out << ']';
}

} // namespace chxtest
