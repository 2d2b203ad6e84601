#pragma once

// The one parse of JSON from outside (files, downloads) that every reader goes through (not installed, not
// exported): the size bound first, then nlohmann's SAX parser, which keeps its nesting on the heap, with every
// container deeper than the limit refused before anything is built for it.

#include <VantrelFoundation/Model/PuzzleDataLimits.h>

#include <KTFoundation/Errors/KTDecodingError.h>

#include <nlohmann/json.hpp>

#include <QByteArrayView>
#include <QString>

#include <cstddef>
#include <string>

namespace outsidejson
{

/** Passes every event on to `Handler`, refusing containers nested deeper than PuzzleDataLimits allows. */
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

[[noreturn]] inline void throwNotJSON(const QString &detail)
{
    throw KTDecodingError(KTDecodingError::Kind::dataCorrupted, {}, QStringLiteral("The data is not valid JSON: ") + detail);
}

/**
 * Drives `handler` (a nlohmann SAX handler for `BasicJson`) over the data.
 * \throws CrosswordPuzzleError (invalidPuzzleDataError) for data over the size limit; KTDecodingError
 * (dataCorrupted) for data that is not JSON or is nested too deeply, the description saying which.
 */
template<typename BasicJson, typename Handler>
void parse(QByteArrayView data, Handler &handler)
{
    PuzzleDataLimits::checkDataSize(data.size());
    DepthLimited<BasicJson, Handler> limited(handler);
    bool parsed = false;
    try {
        parsed = BasicJson::sax_parse(data.data(), data.data() + data.size(), &limited);
    } catch (const nlohmann::json::exception &error) {
        throwNotJSON(QString::fromUtf8(error.what()));
    }
    if (limited.tooDeep())
        throwNotJSON(QStringLiteral("it is nested more than %1 levels deep").arg(PuzzleDataLimits::MaximumJSONDepth));
    if (!parsed)
        throwNotJSON(QStringLiteral("it is damaged"));
}

} // namespace outsidejson
