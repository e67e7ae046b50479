/*
 * Turns bit strings into stored items, decodes them while capturing bytes and trace, and checks
 * the structure of the adaptive tree. An item goes from a byte vector into a memory file, through
 * startItem and one of two hufDecode loops, and comes back through a sink callback as a byte
 * vector. Both models are inspected as a HuffTree, the ordered one being converted on request, so
 * the same code-string and invariant helpers serve either.
 */
#include "codec_test_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <memory>

#include <algorithm>

#include "output_buffer.h"
#include "reference_model.h"

namespace morn::test {

int memoryFile(const std::vector<uint8_t>& bytes) {
    int fd = memfd_create("morn-test", 0);
    if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        return -1;
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

std::string readAll(int fileDescriptor) {
    std::string text;
    ::lseek(fileDescriptor, 0, SEEK_SET);
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(fileDescriptor, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<size_t>(got));
    return text;
}

// The length goes through unsigned so that a negative one shifts cleanly: 300 is stored as 2C 01
// 00 00, and -5 as FB FF FF FF.
std::vector<uint8_t> itemFromBits(const std::string& bits, int32_t decodedLength) {
    uint32_t length = static_cast<uint32_t>(decodedLength);
    std::vector<uint8_t> item = {0,
                                 0,
                                 static_cast<uint8_t>(length),
                                 static_cast<uint8_t>(length >> 8),
                                 static_cast<uint8_t>(length >> 16),
                                 static_cast<uint8_t>(length >> 24)};
    int used = 0;
    for (char bit : bits) {
        if (bit != '0' && bit != '1') continue;
        if (used == 0) item.push_back(0);
        // Bits fill each byte from the top: "111001101" becomes E6 80. A byte is added only when a
        // bit arrives for it, so an empty string leaves just the six header bytes.
        if (bit == '1') item.back() |= static_cast<uint8_t>(0x80 >> used);
        used = (used + 1) & 7;
    }
    return item;
}

namespace {

void collectByte(void* context, uint8_t byte) {
    static_cast<std::vector<uint8_t>*>(context)->push_back(byte);
}

}  // namespace

DecodeResult decodeItem(const std::vector<uint8_t>& item, const WindowSettings& window,
                        const DecodeTrace& shown, Model model) {
    DecodeResult outcome;
    FileDescriptor input(memoryFile(item));
    int traceFile = memfd_create("morn-trace", 0);
    auto trace = std::make_unique<OutputBuffer>(traceFile);
    auto decoder = std::make_unique<Decoder>();
    // The sink holds a bare pointer to outcome.bytes, so outcome has to stay in place until
    // decoding is over.
    decoder->settings = DecoderSettings{window, ByteSink{collectByte, &outcome.bytes}, trace.get()};
    outcome.startResult = startItem(decoder->reader, ItemSource::inFile(fileToItsEnd(input.get()), 0),
                                    static_cast<uint32_t>(item.size()));
    // After a failed start neither loop runs and result keeps its 0, so callers tell this case by
    // startResult. The shown settings reach the decoder's own loop only.
    if (outcome.startResult >= 0) {
        hufInitTree(decoder->tree);
        outcome.result = model == Model::kReference ? reference::hufDecode(*decoder, outcome.startResult)
                                                    : hufDecode(*decoder, outcome.startResult, shown);
    }
    trace->flush();
    outcome.trace = readAll(traceFile);
    ::close(traceFile);
    return outcome;
}

Symbol symbolNumbered(int number) {
    if (number < 256) return Symbol{Literal, static_cast<uint8_t>(number)};
    return Symbol{Length, static_cast<uint8_t>(number - 256 + kMinMatchLength)};
}

std::string codeString(const HuffTree& tree, int node) {
    std::string code;
    // The climb meets the last bit of the code first, hence the reversal below. The root itself
    // gives an empty string.
    for (; node != kRootNode; node = tree.nodes[node].parent) {
        code.push_back(tree.nodes[tree.nodes[node].parent].child1 == node ? '1' : '0');
    }
    std::reverse(code.begin(), code.end());
    return code;
}

std::string symbolCode(const HuffTree& tree, uint8_t kind, uint8_t value) {
    return codeString(tree, reference::findLeaf(tree, kind, value));
}

// Only the model under test gets a starting tree. For the reference, table_ is the live tree; for
// the decoder's model it is just the place tree() converts into.
ModelUnderTest::ModelUnderTest(bool reference)
    : reference_(reference), ordered_(std::make_unique<OrderedTree>()), table_(std::make_unique<HuffTree>()) {
    if (reference_) {
        hufInitTree(*table_);
    } else {
        hufInitTree(*ordered_);
    }
}

// The leaf is looked up again for each symbol, because an update can move leaves to other orders.
void ModelUnderTest::update(Symbol symbol) {
    if (reference_) {
        reference::hufUpdate(*table_, reference::findLeaf(*table_, symbol.kind, symbol.value), nullptr);
    } else {
        hufUpdate(*ordered_, orderOfSymbol(*ordered_, symbol));
    }
}

const HuffTree& ModelUnderTest::tree() {
    // For the decoder's model the table is as of the latest call, so call this again after
    // update() to see its effect.
    if (!reference_) reference::nodeTableOf(*table_, *ordered_);
    return *table_;
}

int orderOfSymbol(const OrderedTree& tree, Symbol symbol) {
    // Orders count from 1, so slot 0 is not looked at; a symbol that no node holds gives -1.
    for (int order = 1; order <= kTreeNodes; ++order) {
        if (tree.node[order].kind == symbol.kind && tree.node[order].value == symbol.value) return order;
    }
    return -1;
}

std::string checkInvariants(const HuffTree& tree) {
    if (tree.nodeCount != kTreeNodes) return "nodeCount";
    if (tree.nodes[kRootNode].parent != -1 || tree.nodes[kRootNode].order != kTreeNodes) return "root";
    for (int order = 1; order <= tree.nodeCount; ++order) {
        int index = tree.orderIndex[order];
        // The range test comes first because index is then used as a subscript. Once every order
        // leads to a node carrying that same order, no two orders can share a node, which makes
        // orderIndex a permutation.
        if (index < 0 || index >= tree.nodeCount || tree.nodes[index].order != order) {
            return "orderIndex at " + std::to_string(order);
        }
        // Equal weights may stand side by side; only a fall is an error. The previous order's
        // index was already range-checked one round earlier.
        if (order > 1 && tree.nodes[tree.orderIndex[order - 1]].weight > tree.nodes[index].weight) {
            return "weights fall at order " + std::to_string(order);
        }
    }
    for (int index = 0; index < tree.nodeCount; ++index) {
        const HuffNode& node = tree.nodes[index];
        if (node.weight < 1) return "weight below 1 at node " + std::to_string(index);
        if (index != kRootNode) {
            const HuffNode& parent = tree.nodes[node.parent];
            if (parent.child0 != index && parent.child1 != index)
                return "parent link at " + std::to_string(index);
        }
        if (isLeaf(node)) continue;
        const HuffNode& zero = tree.nodes[node.child0];
        const HuffNode& one = tree.nodes[node.child1];
        if (zero.parent != index || one.parent != index) return "child link at " + std::to_string(index);
        if (node.weight != zero.weight + one.weight) return "weight sum at " + std::to_string(index);
        if (one.order != zero.order + 1) return "siblings apart at " + std::to_string(index);
        // The check above put child1 one order after child0, so comparing with child1 covers both
        // children.
        if (node.order <= one.order) return "parent below child at " + std::to_string(index);
    }
    return "";
}

}  // namespace morn::test
