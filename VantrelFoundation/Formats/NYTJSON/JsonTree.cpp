#include "JsonTree_p.h"

#include <VantrelFoundation/Model/OutsideJSON_p.h>

namespace nytjson
{

/** Receives the parser's events and appends each value to the tree under the container open at the time. */
class TreeBuilder
{
public:
    using Json = nlohmann::json;
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit TreeBuilder(JsonTree &tree, qsizetype inputSize)
        : m_tree(tree)
    {
        // A value takes a handful of bytes of JSON at least, and its text is part of the input.
        m_tree.m_nodes.reserve(size_t(std::min<qsizetype>(inputSize / 8 + 16, 1 << 16)));
        m_tree.m_text.reserve(size_t(inputSize));
    }

    bool null() { return add(JsonTree::Kind::null) >= 0; }
    bool boolean(bool value)
    {
        m_tree.m_nodes[size_t(add(JsonTree::Kind::boolean))].boolean = value;
        return true;
    }
    bool number_integer(number_integer_t value)
    {
        m_tree.m_nodes[size_t(add(JsonTree::Kind::integer))].integer = value;
        return true;
    }
    bool number_unsigned(number_unsigned_t value)
    {
        m_tree.m_nodes[size_t(add(JsonTree::Kind::unsignedInteger))].unsignedInteger = value;
        return true;
    }
    bool number_float(number_float_t value, const string_t &)
    {
        m_tree.m_nodes[size_t(add(JsonTree::Kind::floating))].floating = value;
        return true;
    }
    bool string(string_t &value)
    {
        const qint32 index = add(JsonTree::Kind::string);
        JsonTree::Node &node = m_tree.m_nodes[size_t(index)];
        node.textOffset = quint32(m_tree.m_text.size());
        node.textLength = quint32(value.size());
        m_tree.m_text += value;
        return true;
    }
    bool binary(binary_t &) { return false; }
    bool start_object(std::size_t) { return open(JsonTree::Kind::object); }
    bool key(string_t &value)
    {
        m_keyOffset = quint32(m_tree.m_text.size());
        m_keyLength = quint32(value.size());
        m_tree.m_text += value;
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(JsonTree::Kind::array); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &error) { throw error; }

private:
    struct Open
    {
        qint32 node;
        qint32 lastChild;
    };

    qint32 add(JsonTree::Kind kind)
    {
        const auto index = qint32(m_tree.m_nodes.size());
        JsonTree::Node node;
        node.kind = kind;
        if (!m_open.empty()) {
            Open &parent = m_open.back();
            JsonTree::Node &container = m_tree.m_nodes[size_t(parent.node)];
            if (container.kind == JsonTree::Kind::object) {
                node.keyOffset = m_keyOffset;
                node.keyLength = m_keyLength;
            }
            if (parent.lastChild < 0)
                container.firstChild = index;
            else
                m_tree.m_nodes[size_t(parent.lastChild)].nextSibling = index;
            ++container.childCount;
            parent.lastChild = index;
        }
        m_tree.m_nodes.push_back(node);
        return index;
    }
    bool open(JsonTree::Kind kind)
    {
        m_open.push_back(Open {add(kind), -1});
        return true;
    }
    bool close()
    {
        m_open.pop_back();
        return true;
    }

    JsonTree &m_tree;
    std::vector<Open> m_open;
    quint32 m_keyOffset = 0;
    quint32 m_keyLength = 0;
};

JsonTree JsonTree::parse(QByteArrayView data)
{
    JsonTree tree;
    TreeBuilder builder(tree, data.size());
    outsidejson::parse<nlohmann::json>(data, builder);
    return tree;
}

} // namespace nytjson
