#pragma once

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace chxtest {

// One value as it travels over D-Bus, without its exact wire type: integers of every width are
// one number, structs and arrays are both lists. The fakes decode every argument they receive
// into this form and encode canned answers from it along the method's signature, so one
// mechanism serves every method of every interface.
class FakeValue {
public:
    using List = std::vector<FakeValue>;

    FakeValue() = default;
    FakeValue(bool value) : data_(value) {}
    FakeValue(int value) : data_(std::int64_t{value}) {}
    FakeValue(long value) : data_(std::int64_t{value}) {}
    FakeValue(long long value) : data_(std::int64_t{value}) {}
    FakeValue(unsigned value) : data_(std::int64_t{value}) {}
    FakeValue(unsigned long value) : data_(static_cast<std::int64_t>(value)) {}
    FakeValue(unsigned long long value) : data_(static_cast<std::int64_t>(value)) {}
    FakeValue(char value) : data_(std::int64_t{value}) {}
    FakeValue(unsigned char value) : data_(std::int64_t{value}) {}
    FakeValue(short value) : data_(std::int64_t{value}) {}
    FakeValue(unsigned short value) : data_(std::int64_t{value}) {}
    FakeValue(double value) : data_(value) {}
    FakeValue(const char* text) : data_(std::string(text)) {}
    FakeValue(std::string text) : data_(std::move(text)) {}
    FakeValue(List items) : data_(std::move(items)) {}

    // A struct or an array: list({1, "a", list({})}).
    static FakeValue list(std::initializer_list<FakeValue> items) { return FakeValue(List(items)); }

    bool isNumber() const { return std::holds_alternative<std::int64_t>(data_); }
    bool isBool() const { return std::holds_alternative<bool>(data_); }
    bool isDouble() const { return std::holds_alternative<double>(data_); }
    bool isString() const { return std::holds_alternative<std::string>(data_); }
    bool isList() const { return std::holds_alternative<List>(data_); }
    bool isEmpty() const { return std::holds_alternative<std::monostate>(data_); }

    // Accessors throw std::logic_error on a value of another kind, so a test that reads the
    // wrong argument fails loudly. Numbers read bools as 0/1 and the other way round.
    std::int64_t asNumber() const;
    bool asBool() const;
    double asDouble() const;
    const std::string& asString() const;
    const List& asList() const;

    // Struct fields or array elements.
    const FakeValue& operator[](std::size_t index) const;
    std::size_t size() const { return asList().size(); }

    friend bool operator==(const FakeValue& a, const FakeValue& b) { return a.data_ == b.data_; }
    friend std::ostream& operator<<(std::ostream& out, const FakeValue& value);

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, List> data_;
};

} // namespace chxtest
