#include "trace.h"

#include <algorithm>

#include "output_buffer.h"

namespace morn {

std::string bitString(long number, int width) {
    std::string bits;
    for (int bit = width - 1; bit >= 0; --bit) bits.push_back(((number >> bit) & 1) ? '1' : '0');
    return bits;
}

std::string codeString(const HuffTree& tree, int node) {
    std::string code;
    // The guard bounds the climb even in a damaged tree.
    for (int steps = 0; node != kRootNode && node >= 0 && steps < kTreeNodes; ++steps) {
        int parent = tree.nodes[node].parent;
        if (parent < 0) break;
        code.push_back(tree.nodes[parent].child1 == node ? '1' : '0');
        node = parent;
    }
    std::reverse(code.begin(), code.end());
    return code;
}

void hufDumpNode(OutputBuffer& out, const HuffTree& tree, int node) {
    const HuffNode& current = tree.nodes[node];
    out.printf("%s: weight=%ld, order=%d", codeString(tree, node).c_str(), static_cast<long>(current.weight),
               current.order);
    switch (current.kind) {
        case Literal:
            out.printf(", ch=0x%02x", current.value);
            break;
        case Length:
            out.printf(", len=%d", current.value);
            break;
        default:
            out.write(", (intermediate)");
            break;
    }
    if (current.mark == 1) out.write(" *");
    out.put('\n');
}

void hufDumpTree(OutputBuffer& out, const HuffTree& tree) {
    for (int order = 1; order <= tree.nodeCount; ++order) hufDumpNode(out, tree, tree.orderIndex[order]);
}

void traceExchange(OutputBuffer& out, const HuffTree& tree, int updated, int partner) {
    out.write("swap: current: ");
    hufDumpNode(out, tree, updated);
    out.write("       target: ");
    hufDumpNode(out, tree, partner);
}

}  // namespace morn
