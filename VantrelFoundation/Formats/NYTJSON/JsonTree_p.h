#pragma once

// A read-only JSON value tree in two allocations (not installed, not exported), built from the events of the
// shared depth-limited parse. Reading a downloaded puzzle builds thousands of small values; nlohmann's own tree
// allocates each of them, which costs about as much again as the parse.

#include <QByteArrayView>
#include <QtGlobal>

#include <string>
#include <string_view>
#include <vector>

namespace nytjson
{

class JsonTree
{
public:
    enum class Kind : quint8 {
        null,
        boolean,
        integer,
        unsignedInteger,
        floating,
        string,
        array,
        object,
    };

    /** One value; the members of an object and the elements of an array are its children, in document order. */
    struct Node
    {
        Kind kind = Kind::null;
        /** Whether the key under which an object holds the node has an underscore (and so may need camel-casing). */
        bool keyHasUnderscore = false;
        // Whether the string value and the key are ranges of the parsed data (text without escapes, nearly all)
        // rather than of the tree's own text (decoded escapes).
        bool textInData = false;
        bool keyInData = false;
        // The value of a boolean or number node, as its kind says.
        union {
            bool boolean;
            qint64 integer = 0;
            quint64 unsignedInteger;
            double floating;
        };
        // The string value, and for a member of an object its key, as ranges of the parsed data or the tree's text.
        quint32 textOffset = 0;
        quint32 textLength = 0;
        quint32 keyOffset = 0;
        quint32 keyLength = 0;
        qint32 firstChild = -1;
        qint32 nextSibling = -1;
        qint32 childCount = 0;
    };

    /**
     * The tree of JSON from outside, parsed with the shared size and depth bounds. The tree refers to `data`
     * for its texts: the data must outlive it, unchanged.
     * \throws CrosswordPuzzleError (invalidPuzzleDataError) for oversized data; KTDecodingError for data that is
     * not JSON or is nested too deeply.
     */
    static JsonTree parse(QByteArrayView data);

    const Node &root() const { return m_nodes.front(); }
    const Node &node(qint32 index) const { return m_nodes[size_t(index)]; }
    /** The string value of a node (UTF-8, as the scanner has validated it). */
    std::string_view text(const Node &node) const { return (node.textInData ? m_data : std::string_view(m_text)).substr(node.textOffset, node.textLength); }
    /** The key under which an object holds the node. */
    std::string_view key(const Node &node) const { return (node.keyInData ? m_data : std::string_view(m_text)).substr(node.keyOffset, node.keyLength); }

private:
    friend class TreeBuilder;
    std::vector<Node> m_nodes;
    /** The parsed data, which holds every text without escapes. */
    std::string_view m_data;
    /** The texts that had escapes, decoded. */
    std::string m_text;
};

} // namespace nytjson
