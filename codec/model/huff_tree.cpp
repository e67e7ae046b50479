#include "huff_tree.h"

namespace morn {

const CodeRange codeRangeTable[3] = {
    {0, 139, 8, Literal, 0x74},
    {140, 197, 8, Length, 3},
    {396, 511, 9, Literal, 0x00},
};

namespace {

constexpr int kLongestCode = 9;

HuffNode freshNode(int32_t parent, int32_t order) {
    return HuffNode{parent, -1, -1, 0, order, Intermediate, 0, 0};
}

// Walks the code from the root, making the missing internal nodes on the
// way. Their order holds minus their depth until the numbering below.
void insertCode(HuffTree& tree, int32_t code, int codeLength, uint8_t kind, uint8_t value) {
    int current = kRootNode;
    int depth = 0;
    for (int bit = codeLength - 1; bit >= 0; --bit) {
        ++depth;
        HuffNode& node = tree.nodes[current];
        int32_t& slot = ((code >> bit) & 1) ? node.child1 : node.child0;
        if (slot == -1) {
            slot = tree.nodeCount;
            tree.nodes[tree.nodeCount++] = freshNode(current, -depth);
        }
        node.weight += 1;
        current = slot;
    }
    HuffNode& leaf = tree.nodes[current];
    leaf.weight = 1;
    leaf.kind = kind;
    leaf.value = value;
}

void buildStartingTree(HuffTree& tree) {
    tree.nodes[kRootNode] = freshNode(-1, 0);
    tree.nodeCount = 1;
    for (const CodeRange& range : codeRangeTable) {
        for (int32_t code = range.firstCode; code <= range.lastCode; ++code) {
            uint8_t value = static_cast<uint8_t>(range.firstValue + (code - range.firstCode));
            insertCode(tree, code, range.codeLength, range.kind, value);
        }
    }
    // Deepest level first; within a level by node index, which is the
    // order of the code prefixes.
    int nextOrder = 1;
    tree.orderIndex[0] = -1;
    for (int depth = kLongestCode; depth >= 0; --depth) {
        for (int index = 0; index < tree.nodeCount; ++index) {
            if (tree.nodes[index].order == -depth) {
                tree.nodes[index].order = nextOrder;
                tree.orderIndex[nextOrder++] = index;
            }
        }
    }
}

}  // namespace

bool operator==(const HuffTree& a, const HuffTree& b) {
    if (a.nodeCount != b.nodeCount) return false;
    for (int index = 0; index < a.nodeCount; ++index) {
        if (a.nodes[index] != b.nodes[index]) return false;
    }
    for (int order = 1; order <= a.nodeCount; ++order) {
        if (a.orderIndex[order] != b.orderIndex[order]) return false;
    }
    return true;
}

// Every item starts from the same tree: it is built once and copied.
void hufInitTree(HuffTree& tree) {
    static const HuffTree startingTree = [] {
        HuffTree built{};
        buildStartingTree(built);
        return built;
    }();
    tree = startingTree;
}

}  // namespace morn
