#include "JsonTree_p.h"

#include <VantrelFoundation/Model/OutsideJSON_p.h>

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace nytjson
{

/** Receives the scanner's events and appends each value to the tree under the container open at the time. */
class TreeBuilder
{
public:
    explicit TreeBuilder(JsonTree &tree, qsizetype inputSize)
        : m_tree(tree)
    {
        // Its text is part of the input. Puzzle documents give about one value for every 20 bytes; a tighter
        // document makes the list grow once or twice, while a larger guess would cost more than it saves.
        m_tree.m_nodes.reserve(size_t(std::min<qsizetype>(inputSize / 16 + 16, 1 << 16)));
        m_tree.m_text.reserve(size_t(inputSize));
        m_open.reserve(16);
    }

    bool null() { return add(JsonTree::Kind::null) >= 0; }
    bool boolean(bool value)
    {
        m_tree.m_nodes[size_t(add(JsonTree::Kind::boolean))].boolean = value;
        return true;
    }
    bool integer(std::int64_t value)
    {
        m_tree.m_nodes[size_t(add(JsonTree::Kind::integer))].integer = value;
        return true;
    }
    bool unsignedInteger(std::uint64_t value)
    {
        m_tree.m_nodes[size_t(add(JsonTree::Kind::unsignedInteger))].unsignedInteger = value;
        return true;
    }
    bool floating(double value, std::string_view)
    {
        m_tree.m_nodes[size_t(add(JsonTree::Kind::floating))].floating = value;
        return true;
    }
    bool string(std::string_view value)
    {
        const qint32 index = add(JsonTree::Kind::string);
        JsonTree::Node &node = m_tree.m_nodes[size_t(index)];
        node.textOffset = quint32(m_tree.m_text.size());
        node.textLength = quint32(value.size());
        m_tree.m_text += value;
        return true;
    }
    bool startObject() { return open(JsonTree::Kind::object); }
    bool key(std::string_view value)
    {
        m_keyOffset = quint32(m_tree.m_text.size());
        m_keyLength = quint32(value.size());
        m_keyHasUnderscore = value.find('_') != std::string_view::npos;
        m_tree.m_text += value;
        return true;
    }
    bool endObject() { return close(); }
    bool startArray() { return open(JsonTree::Kind::array); }
    bool endArray() { return close(); }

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
                node.keyHasUnderscore = m_keyHasUnderscore;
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
    bool m_keyHasUnderscore = false;
};

JsonTree JsonTree::parse(QByteArrayView data)
{
    JsonTree tree;
    TreeBuilder builder(tree, data.size());
    outsidejson::parse(data, builder);
    return tree;
}

} // namespace nytjson
