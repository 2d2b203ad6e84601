#pragma once

// The outside-JSON scanner side by side with nlohmann's parser, through which outside JSON went before: both
// write what they read as one line of events, so that a document must give the same line, or be refused in the
// same way, by both. Shared by the scanner's tests and its fuzz target.

#include <VantrelFoundation/Model/JsonScanner_p.h>

#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace jsonscanreference
{

/** The nesting limit of outside JSON. */
constexpr int MaximumDepth = 256;

/** Events written out: "{", "k<length>:<key>", "s<length>:<text>", "u<n>", "i<n>", "d<hex float>", "t", "f", "n", "}", "[", "]". */
class EventLine
{
public:
    void add(std::string_view event)
    {
        m_line += event;
        m_line += ' ';
    }
    void addText(char kind, std::string_view text)
    {
        m_line += kind;
        m_line += std::to_string(text.size());
        m_line += ':';
        m_line += text;
        m_line += ' ';
    }
    void addDouble(double value)
    {
        // Hexadecimal keeps every bit, the sign of zero included.
        char digits[64];
        const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::hex);
        m_line += 'd';
        m_line.append(digits, result.ptr);
        m_line += ' ';
    }
    const std::string &line() const { return m_line; }

private:
    std::string m_line;
};

/** The scanner's handler. */
class ScannerEvents
{
public:
    bool null() { return add("n"); }
    bool boolean(bool value) { return add(value ? "t" : "f"); }
    bool integer(std::int64_t value) { return add("i" + std::to_string(value)); }
    bool unsignedInteger(std::uint64_t value) { return add("u" + std::to_string(value)); }
    bool floating(double value, std::string_view)
    {
        m_events.addDouble(value);
        return true;
    }
    bool string(std::string_view value)
    {
        m_events.addText('s', value);
        return true;
    }
    bool key(std::string_view value)
    {
        m_events.addText('k', value);
        return true;
    }
    bool startObject() { return add("{"); }
    bool endObject() { return add("}"); }
    bool startArray() { return add("["); }
    bool endArray() { return add("]"); }

    const std::string &line() const { return m_events.line(); }

private:
    bool add(std::string_view event)
    {
        m_events.add(event);
        return true;
    }
    EventLine m_events;
};

/** nlohmann's SAX handler, with the nesting limit the readers applied to it. */
class ParserEvents
{
public:
    using Json = nlohmann::json;

    bool null() { return add("n"); }
    bool boolean(bool value) { return add(value ? "t" : "f"); }
    bool number_integer(Json::number_integer_t value) { return add("i" + std::to_string(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return add("u" + std::to_string(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t &)
    {
        m_events.addDouble(value);
        return true;
    }
    bool string(Json::string_t &value)
    {
        m_events.addText('s', value);
        return true;
    }
    bool binary(Json::binary_t &) { return false; }
    bool key(Json::string_t &value)
    {
        m_events.addText('k', value);
        return true;
    }
    bool start_object(std::size_t) { return enter() && add("{"); }
    bool end_object()
    {
        --m_depth;
        return add("}");
    }
    bool start_array(std::size_t) { return enter() && add("["); }
    bool end_array()
    {
        --m_depth;
        return add("]");
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

    bool tooDeep() const { return m_tooDeep; }
    const std::string &line() const { return m_events.line(); }

private:
    bool add(std::string_view event)
    {
        m_events.add(event);
        return true;
    }
    bool enter()
    {
        if (++m_depth > MaximumDepth) {
            m_tooDeep = true;
            return false;
        }
        return true;
    }
    EventLine m_events;
    int m_depth = 0;
    bool m_tooDeep = false;
};

/** "accepted: <events>", "refused" or "too deep": what a reading gave. */
inline std::string outcome(outsidejson::ScanResult result, const std::string &line)
{
    switch (result) {
    case outsidejson::ScanResult::accepted:
        return "accepted: " + line;
    case outsidejson::ScanResult::refused:
        return "refused";
    case outsidejson::ScanResult::tooDeep:
        return "too deep";
    }
    return {};
}

/** What the scanner makes of the data. */
inline std::string scanned(std::string_view data)
{
    ScannerEvents events;
    const outsidejson::ScanResult result = outsidejson::scanJson<MaximumDepth>(data, events);
    return outcome(result, events.line());
}

/** What nlohmann's parser makes of the data. */
inline std::string parsed(std::string_view data)
{
    ParserEvents events;
    bool accepted = false;
    try {
        accepted = nlohmann::json::sax_parse(data.data(), data.data() + data.size(), &events);
    } catch (const nlohmann::json::exception &) {
        accepted = false;
    }
    const auto result = accepted ? outsidejson::ScanResult::accepted : events.tooDeep() ? outsidejson::ScanResult::tooDeep : outsidejson::ScanResult::refused;
    return outcome(result, events.line());
}

} // namespace jsonscanreference
