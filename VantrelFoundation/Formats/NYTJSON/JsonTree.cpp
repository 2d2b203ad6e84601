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
    explicit TreeBuilder(JsonTree &tree, std::string_view data)
        : m_tree(tree)
    {
        m_tree.m_data = data;
        // Puzzle documents give about one value for every 20 bytes; a tighter document makes the list grow once
        // or twice, while a larger guess would cost more than it saves.
        m_tree.m_nodes.reserve(size_t(std::min<size_t>(data.size() / 16 + 16, 1 << 16)));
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
        node.textInData = store(value, node.textOffset);
        node.textLength = quint32(value.size());
        return true;
    }
    bool startObject() { return open(JsonTree::Kind::object); }
    bool key(std::string_view value)
    {
        m_keyInData = store(value, m_keyOffset);
        m_keyLength = quint32(value.size());
        m_keyHasUnderscore = value.find('_') != std::string_view::npos;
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

    /**
     * Where a text from the scanner is kept: a view of the data (a text without escapes) stays there, a decoded
     * one is copied to the tree's text. Gives the offset, and whether it is one into the data.
     */
    bool store(std::string_view text, quint32 &offset)
    {
        const auto begin = reinterpret_cast<std::uintptr_t>(m_tree.m_data.data());
        const auto at = reinterpret_cast<std::uintptr_t>(text.data());
        if (at >= begin && text.size() <= m_tree.m_data.size() && at - begin <= m_tree.m_data.size() - text.size()) {
            offset = quint32(at - begin);
            return true;
        }
        offset = quint32(m_tree.m_text.size());
        m_tree.m_text += text;
        return false;
    }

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
                node.keyInData = m_keyInData;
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
    bool m_keyInData = false;
};

JsonTree JsonTree::parse(QByteArrayView data)
{
    JsonTree tree;
    TreeBuilder builder(tree, std::string_view(data.data(), size_t(data.size())));
    outsidejson::parse(data, builder);
    return tree;
}

} // namespace nytjson
