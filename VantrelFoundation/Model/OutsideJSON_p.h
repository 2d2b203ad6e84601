#pragma once

// The one parse of JSON from outside (files, downloads) that every reader goes through (not installed, not
// exported): the size bound first, then the strict scanner, which keeps its nesting in a fixed table and refuses
// every container deeper than the limit before anything is built for it. A refusal is explained by nlohmann's
// parser, run again over the same data with the same depth limit, so that its error texts stay what they were.

#include <VantrelFoundation/Model/JsonScanner_p.h>
#include <VantrelFoundation/Model/PuzzleDataLimits.h>

#include <KTFoundation/Errors/KTDecodingError.h>

#include <nlohmann/json.hpp>

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <string>

namespace outsidejson
{

/** Passes every nlohmann parser event on to `Handler`, refusing containers nested deeper than PuzzleDataLimits allows. */
template<typename BasicJson, typename Handler>
class DepthLimited
{
public:
    using number_integer_t = typename BasicJson::number_integer_t;
    using number_unsigned_t = typename BasicJson::number_unsigned_t;
    using number_float_t = typename BasicJson::number_float_t;
    using string_t = typename BasicJson::string_t;
    using binary_t = typename BasicJson::binary_t;

    explicit DepthLimited(Handler &handler)
        : m_handler(handler)
    {
    }

    bool null() { return m_handler.null(); }
    bool boolean(bool value) { return m_handler.boolean(value); }
    bool number_integer(number_integer_t value) { return m_handler.number_integer(value); }
    bool number_unsigned(number_unsigned_t value) { return m_handler.number_unsigned(value); }
    bool number_float(number_float_t value, const string_t &text) { return m_handler.number_float(value, text); }
    bool string(string_t &value) { return m_handler.string(value); }
    bool binary(binary_t &value) { return m_handler.binary(value); }
    bool start_object(std::size_t elements) { return enter() && m_handler.start_object(elements); }
    bool key(string_t &value) { return m_handler.key(value); }
    bool end_object()
    {
        --m_depth;
        return m_handler.end_object();
    }
    bool start_array(std::size_t elements) { return enter() && m_handler.start_array(elements); }
    bool end_array()
    {
        --m_depth;
        return m_handler.end_array();
    }
    bool parse_error(std::size_t position, const std::string &token, const nlohmann::detail::exception &error)
    {
        return m_handler.parse_error(position, token, error);
    }

    bool tooDeep() const { return m_tooDeep; }

private:
    bool enter()
    {
        if (++m_depth > PuzzleDataLimits::MaximumJSONDepth) {
            m_tooDeep = true;
            return false;
        }
        return true;
    }

    Handler &m_handler;
    int m_depth = 0;
    bool m_tooDeep = false;
};

/** Gives the scanner's events to a nlohmann SAX handler (such as its DOM builder) in the form it takes them. */
template<typename BasicJson, typename Sax>
class SaxEvents
{
public:
    explicit SaxEvents(Sax &sax)
        : m_sax(sax)
    {
    }

    bool null() { return m_sax.null(); }
    bool boolean(bool value) { return m_sax.boolean(value); }
    bool integer(std::int64_t value) { return m_sax.number_integer(typename BasicJson::number_integer_t(value)); }
    bool unsignedInteger(std::uint64_t value) { return m_sax.number_unsigned(typename BasicJson::number_unsigned_t(value)); }
    bool floating(double value, std::string_view text)
    {
        m_text.assign(text);
        return m_sax.number_float(typename BasicJson::number_float_t(value), m_text);
    }
    bool string(std::string_view value)
    {
        m_text.assign(value);
        return m_sax.string(m_text);
    }
    bool key(std::string_view value)
    {
        m_text.assign(value);
        return m_sax.key(m_text);
    }
    bool startObject() { return m_sax.start_object(std::size_t(-1)); }
    bool endObject() { return m_sax.end_object(); }
    bool startArray() { return m_sax.start_array(std::size_t(-1)); }
    bool endArray() { return m_sax.end_array(); }

private:
    Sax &m_sax;
    typename BasicJson::string_t m_text;
};

[[noreturn]] inline void throwNotJSON(const QString &detail)
{
    throw KTDecodingError(KTDecodingError::Kind::dataCorrupted, {}, QStringLiteral("The data is not valid JSON: ") + detail);
}

/** Takes every event and refuses nothing; a syntax error is thrown as nlohmann reports it. */
struct Acceptor
{
    using Json = nlohmann::json;

    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(Json::number_integer_t) { return true; }
    bool number_unsigned(Json::number_unsigned_t) { return true; }
    bool number_float(Json::number_float_t, const Json::string_t &) { return true; }
    bool string(Json::string_t &) { return true; }
    bool binary(Json::binary_t &) { return true; }
    bool start_object(std::size_t) { return true; }
    bool key(Json::string_t &) { return true; }
    bool end_object() { return true; }
    bool start_array(std::size_t) { return true; }
    bool end_array() { return true; }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error) { throw error; }
};

/**
 * Throws why the data was refused, in nlohmann's words: the syntax error, or the nesting, whichever comes
 * first in the data.
 */
[[noreturn]] inline void throwRefusal(QByteArrayView data)
{
    Acceptor acceptor;
    DepthLimited<nlohmann::json, Acceptor> limited(acceptor);
    try {
        nlohmann::json::sax_parse(data.data(), data.data() + data.size(), &limited);
    } catch (const nlohmann::json::exception &error) {
        throwNotJSON(QString::fromUtf8(error.what()));
    }
    if (limited.tooDeep())
        throwNotJSON(QStringLiteral("it is nested more than %1 levels deep").arg(PuzzleDataLimits::MaximumJSONDepth));
    // The data is JSON, but a handler stopped reading it.
    throwNotJSON(QStringLiteral("it is damaged"));
}

/**
 * Scans the data, passing its values to `handler` (the scanner's events, see JsonScanner_p.h).
 * \throws CrosswordPuzzleError (invalidPuzzleDataError) for data over the size limit; KTDecodingError
 * (dataCorrupted) for data that is not JSON or is nested too deeply, the description saying which.
 */
template<typename Handler>
void parse(QByteArrayView data, Handler &handler)
{
    PuzzleDataLimits::checkDataSize(data.size());
    ScanResult result = ScanResult::refused;
    try {
        result = scanJson<PuzzleDataLimits::MaximumJSONDepth>(std::string_view(data.data(), size_t(data.size())), handler);
    } catch (const nlohmann::json::exception &error) {
        throwNotJSON(QString::fromUtf8(error.what()));
    }
    if (result != ScanResult::accepted)
        throwRefusal(data);
}

/** parse() for a nlohmann SAX handler of `BasicJson`. */
template<typename BasicJson, typename Sax>
void parseSax(QByteArrayView data, Sax &sax)
{
    SaxEvents<BasicJson, Sax> events(sax);
    parse(data, events);
}

} // namespace outsidejson
