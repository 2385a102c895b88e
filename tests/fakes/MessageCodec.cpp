/*
 * Converts between sdbus message contents and FakeValues by walking a type signature.
 * splitSignature cuts it into complete types, and readOne and writeOne recurse on each one,
 * entering and leaving sdbus containers for arrays, structs and dict entries. readValues and
 * writeValues drive the top level, and writeValues pads missing outputs with zeroValue. Wire
 * widths are dropped on read and restored from the signature on write.
 */
#include "MessageCodec.h"

#include <stdexcept>

namespace chxtest {

namespace {

// Returns the index just past the complete type that begins at start. For "a(is)y" from 0: 'a'
// moves to the '(' at 1, the fields i and s end at 3 and 4, and the ')' at 4 gives 5.
std::size_t endOfCompleteType(const std::string& signature, std::size_t start)
{
    // Reached when a signature ends right after an 'a', as in "a" or "aa".
    if (start >= signature.size())
        throw std::invalid_argument("truncated D-Bus signature: " + signature);
    const char code = signature[start];
    if (code == 'a')
        return endOfCompleteType(signature, start + 1);
    if (code == '(' || code == '{') {
        const char closing = code == '(' ? ')' : '}';
        std::size_t position = start + 1;
        while (position < signature.size() && signature[position] != closing)
            position = endOfCompleteType(signature, position);
        if (position >= signature.size())
            throw std::invalid_argument("unbalanced D-Bus signature: " + signature);
        return position + 1;
    }
    return start + 1;
}

// Strips the outer brackets: "(ias)" becomes "ias" and "{sv}" becomes "sv".
std::string innerOf(const std::string& type) { return type.substr(1, type.size() - 2); }

// Streams any type the message reads, not only numbers; present takes the message's state after
// the read, which readOne treats as false once a container has no more items.
template <typename Number>
Number readNumber(sdbus::Message& message, bool& present)
{
    Number value{};
    message >> value;
    present = static_cast<bool>(message);
    return value;
}

// Reads one value; present is false when the enclosing container has no more items.
FakeValue readOne(sdbus::Message& message, const std::string& type, bool& present)
{
    present = true;
    switch (type[0]) {
    case 'y': return FakeValue(readNumber<std::uint8_t>(message, present));
    case 'b': return FakeValue(readNumber<bool>(message, present));
    case 'n': return FakeValue(readNumber<std::int16_t>(message, present));
    case 'q': return FakeValue(readNumber<std::uint16_t>(message, present));
    case 'i': return FakeValue(readNumber<std::int32_t>(message, present));
    case 'u': return FakeValue(readNumber<std::uint32_t>(message, present));
    case 'x': return FakeValue(readNumber<std::int64_t>(message, present));
    case 't': return FakeValue(readNumber<std::uint64_t>(message, present));
    case 'd': return FakeValue(readNumber<double>(message, present));
    case 's': return FakeValue(readNumber<std::string>(message, present));
    case 'o': return FakeValue(std::string(readNumber<sdbus::ObjectPath>(message, present)));
    case 'g': return FakeValue(std::string(readNumber<sdbus::Signature>(message, present)));
    case 'v': {
        auto variant = readNumber<sdbus::Variant>(message, present);
        return present ? fromVariant(variant) : FakeValue();
    }
    case 'a': {
        // Because the type is complete, everything after 'a' is the element type: "aai" reads
        // arrays of "ai".
        const std::string element = type.substr(1);
        // A failed enter means there is no further array here, which also ends the loop of an
        // enclosing array of arrays.
        if (!message.enterContainer(element)) {
            present = false;
            return {};
        }
        FakeValue::List items;
        // Reads until one read reports absent; the value from that last read is dropped.
        for (;;) {
            bool more = false;
            auto item = readOne(message, element, more);
            if (!more)
                break;
            items.push_back(std::move(item));
        }
        // The read that ended the loop left the message's failure state set; clearing it keeps
        // later reads from taking that state as their own absence.
        message.clearFlags();
        message.exitContainer();
        return FakeValue(std::move(items));
    }
    case '(':
    case '{': {
        const std::string contents = innerOf(type);
        const bool isStruct = type[0] == '(';
        if (!(isStruct ? message.enterStruct(contents) : message.enterDictEntry(contents))) {
            present = false;
            return {};
        }
        FakeValue::List fields;
        // Each field type pushes one entry, so a struct "(is)" always yields a two-item list or
        // throws.
        for (const auto& field : splitSignature(contents)) {
            bool fieldPresent = false;
            fields.push_back(readOne(message, field, fieldPresent));
        }
        isStruct ? message.exitStruct() : message.exitDictEntry();
        return FakeValue(std::move(fields));
    }
    default:
        throw std::invalid_argument("the fakes cannot read D-Bus type " + type);
    }
}

[[noreturn]] void misfit(const FakeValue& value, const std::string& type)
{
    std::ostringstream text;
    text << "fake value " << value << " does not fit D-Bus type " << type;
    throw std::invalid_argument(text.str());
}

// Numbers are narrowed to the wire width by static_cast, so 300 written as 'y' goes out as 44.
void writeOne(sdbus::Message& message, const std::string& type, const FakeValue& value)
{
    try {
        switch (type[0]) {
        case 'y': message << static_cast<std::uint8_t>(value.asNumber()); return;
        case 'b': message << value.asBool(); return;
        case 'n': message << static_cast<std::int16_t>(value.asNumber()); return;
        case 'q': message << static_cast<std::uint16_t>(value.asNumber()); return;
        case 'i': message << static_cast<std::int32_t>(value.asNumber()); return;
        case 'u': message << static_cast<std::uint32_t>(value.asNumber()); return;
        case 'x': message << static_cast<std::int64_t>(value.asNumber()); return;
        case 't': message << static_cast<std::uint64_t>(value.asNumber()); return;
        case 'd': message << value.asDouble(); return;
        case 's': message << value.asString(); return;
        case 'o': message << sdbus::ObjectPath(value.asString()); return;
        case 'g': message << sdbus::Signature(value.asString()); return;
        case 'v': message << toVariant(value); return;
        // An empty list writes an empty array of the element type.
        case 'a': {
            const std::string element = type.substr(1);
            message.openContainer(element);
            for (const auto& item : value.asList())
                writeOne(message, element, item);
            message.closeContainer();
            return;
        }
        case '(':
        case '{': {
            const std::string contents = innerOf(type);
            const bool isStruct = type[0] == '(';
            isStruct ? message.openStruct(contents) : message.openDictEntry(contents);
            // Struct fields go through writeValues, so a struct given fewer items than fields has
            // its remaining fields written as zeroValue.
            writeValues(message, contents, value.asList());
            isStruct ? message.closeStruct() : message.closeDictEntry();
            return;
        }
        default:
            break;
        }
    } catch (const std::logic_error&) {
        misfit(value, type);
    }
    misfit(value, type);
}

} // namespace

std::vector<std::string> splitSignature(const std::string& signature)
{
    std::vector<std::string> types;
    for (std::size_t start = 0; start < signature.size();) {
        const std::size_t end = endOfCompleteType(signature, start);
        types.push_back(signature.substr(start, end - start));
        start = end;
    }
    return types;
}

// Every code not named here, the integer types among them, falls to 0.
FakeValue zeroValue(const std::string& type)
{
    switch (type[0]) {
    case 'b': return FakeValue(false);
    case 'd': return FakeValue(0.0);
    case 's':
    case 'o': return FakeValue(std::string());
    case 'g': return FakeValue(std::string());
    // A variant's neutral value is an empty list, which toVariant sends as an empty "av".
    case 'v':
    case 'a': return FakeValue(FakeValue::List{});
    case '(':
    case '{': {
        FakeValue::List fields;
        for (const auto& field : splitSignature(innerOf(type)))
            fields.push_back(zeroValue(field));
        return FakeValue(std::move(fields));
    }
    default: return FakeValue(0);
    }
}

std::vector<FakeValue> readValues(sdbus::Message& message, const std::string& signature)
{
    std::vector<FakeValue> values;
    for (const auto& type : splitSignature(signature)) {
        bool present = false;
        values.push_back(readOne(message, type, present));
    }
    return values;
}

void writeValues(sdbus::Message& message, const std::string& signature,
                 const std::vector<FakeValue>& values)
{
    const auto types = splitSignature(signature);
    // More values than types throws, while fewer is allowed: for "is" with values {5}, the string
    // goes out as "".
    if (values.size() > types.size()) {
        std::ostringstream text;
        text << values.size() << " fake values for D-Bus signature \"" << signature << '"';
        throw std::invalid_argument(text.str());
    }
    for (std::size_t index = 0; index < types.size(); ++index)
        writeOne(message, types[index], index < values.size() ? values[index] : zeroValue(types[index]));
}

// The variant type depends only on the value's kind, so every number travels as "x" whatever its
// wire width, and an empty value becomes an empty "av" just like a list.
sdbus::Variant toVariant(const FakeValue& value)
{
    if (value.isBool())
        return sdbus::Variant(value.asBool());
    if (value.isNumber())
        return sdbus::Variant(value.asNumber());
    if (value.isDouble())
        return sdbus::Variant(value.asDouble());
    if (value.isString())
        return sdbus::Variant(value.asString());
    std::vector<sdbus::Variant> items;
    if (value.isList())
        for (const auto& item : value.asList())
            items.push_back(toVariant(item));
    return sdbus::Variant(items);
}

// Accepts the types toVariant produces plus "i", "u" and "y"; "av" is decoded item by item, and
// any other type throws.
FakeValue fromVariant(const sdbus::Variant& variant)
{
    const std::string type = variant.peekValueType();
    if (type == "b")
        return FakeValue(variant.get<bool>());
    if (type == "x")
        return FakeValue(variant.get<std::int64_t>());
    if (type == "i")
        return FakeValue(variant.get<std::int32_t>());
    if (type == "u")
        return FakeValue(variant.get<std::uint32_t>());
    if (type == "y")
        return FakeValue(variant.get<std::uint8_t>());
    if (type == "d")
        return FakeValue(variant.get<double>());
    if (type == "s")
        return FakeValue(variant.get<std::string>());
    if (type == "av") {
        FakeValue::List items;
        for (const auto& item : variant.get<std::vector<sdbus::Variant>>())
            items.push_back(fromVariant(item));
        return FakeValue(std::move(items));
    }
    throw std::invalid_argument("the fakes cannot read a variant of type " + type);
}

} // namespace chxtest
