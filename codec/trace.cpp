/*
 * Turns tree nodes into lines of text for an output buffer. Whole-tree dumps and exchange lines
 * share one node printer, which finds a node's code by climbing its parent links. The tree is only
 * read, so a line shows its state at the moment of the call.
 */
#include "trace.h"

#include <algorithm>

#include "output_buffer.h"

namespace morn {

std::string bitString(long number, int width) {
    std::string bits;
    for (int bit = width - 1; bit >= 0; --bit) bits.push_back(((number >> bit) & 1) ? '1' : '0');
    return bits;
}

std::string codeString(const OrderedTree& tree, int order) {
    std::string code;
    // The step limit ends the climb even if the parent links never reach the root.
    for (int steps = 0; order != kRootOrder && steps < kTreeNodes; ++steps) {
        int parent = tree.parent[order];
        code.push_back(tree.node[parent].child[1] == order ? '1' : '0');
        order = parent;
    }
    // The bits were gathered from the node upward, but a code reads from the root down.
    std::reverse(code.begin(), code.end());
    return code;
}

void hufDumpNode(OutputBuffer& out, const OrderedTree& tree, int order) {
    const OrderedNode& node = tree.node[order];
    out.printf("%s: weight=%ld, order=%d", codeString(tree, order).c_str(),
               static_cast<long>(tree.weight[order]), order);
    switch (node.kind) {
        case Literal:
            out.printf(", ch=0x%02x", node.value);
            break;
        case Length:
            out.printf(", len=%d", node.value);
            break;
        default:
            out.write(", (intermediate)");
            break;
    }
    if (tree.mark[order] == 1) out.write(" *");
    out.put('\n');
}

void hufDumpTree(OutputBuffer& out, const OrderedTree& tree) {
    for (int order = 1; order <= kTreeNodes; ++order) hufDumpNode(out, tree, order);
}

void traceExchange(OutputBuffer& out, const OrderedTree& tree, int updated, int partner) {
    out.write("swap: current: ");
    hufDumpNode(out, tree, updated);
    out.write("       target: ");
    hufDumpNode(out, tree, partner);
}

}  // namespace morn
