// Where the time of a picture run goes: every item of a picture archive
// decoded from memory, then the model update alone, replayed from the leaf
// that each decoded symbol reached.
//
// The update is the work the format asks of every symbol: its leaf and
// each node above it gain a unit of weight, and a node whose weight ties
// with the next order's changes places first. The replay runs the very
// update the decode runs, on the same trees, without reading a bit or
// writing a byte, so its time is a floor under the decode's: no faster
// bit reading, output or file handling can take a run below it.
//
// Usage: model-update DIR [RUNS]   (DIR holds pict.idx and pict.dat; the
// fastest of RUNS timings counts, 5 by default)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bit_reader.h"
#include "decode_loop.h"
#include "file_io.h"
#include "item_ahead.h"
#include "pict_dictionary.h"
#include "picture_index.h"
#include "test_encoder.h"

namespace morn {
namespace {

struct Symbol {
    uint8_t kind;
    uint8_t value;
};

// Each item's stored bytes, read ahead as the whole-archive run reads them.
std::vector<std::vector<uint8_t>> readItems(const char* dir) {
    std::vector<std::vector<uint8_t>> items;
    std::string path = std::string(dir) + "/";
    FileDescriptor index, data;
    if (!openBothForReading((path + "pict.idx").c_str(), index, (path + "pict.dat").c_str(), data))
        return items;
    PictureRecord record;
    for (uint64_t n = 0; readPictureRecord(fileToItsEnd(index.get()), n, record); ++n) {
        bool tooLarge = false;
        std::vector<uint8_t> bytes;
        if (readItemAhead(fileToItsEnd(data.get()), record.itemPosition(), record.storedSize, INT32_MAX,
                          bytes, &tooLarge) < 0)
            break;
        items.push_back(std::move(bytes));
    }
    return items;
}

void discardBytes(void*, const uint8_t*, size_t) {}

// A decode that notes every symbol it decodes.
struct RecordingDecode : decode_loop::TracedDecode {
    std::vector<Symbol>* symbols;
    void afterSymbol(const OrderedTree&, uint8_t kind, uint8_t value) {
        symbols->push_back(Symbol{kind, value});
    }
};

// Decodes every item; with `symbols` given, also notes each item's symbols.
int64_t decodeAll(Decoder& decoder, const std::vector<std::vector<uint8_t>>& items,
                  std::vector<std::vector<Symbol>>* symbols) {
    int64_t decoded = 0;
    for (size_t item = 0; item < items.size(); ++item) {
        const std::vector<uint8_t>& bytes = items[item];
        int32_t length =
            startItem(decoder.reader, ItemSource::inMemory(bytes.data(), static_cast<int64_t>(bytes.size())),
                      static_cast<uint32_t>(bytes.size()));
        if (length < 0) continue;
        hufInitTree(decoder.tree);
        if (symbols) {
            RecordingDecode recording{decode_loop::TracedDecode::of(decoder, kNoTrace), &(*symbols)[item]};
            decode_loop::decodeItemWith(decoder, length, recording);
        } else {
            hufDecode(decoder, length);
        }
        decoded += length;
    }
    return decoded;
}

// The leaf order each symbol was decoded at, found by following the leaves
// through the same updates; also how deep the leaves were and how often
// the update exchanged.
struct Replay {
    std::vector<std::vector<int>> orders;
    int64_t symbols = 0;
    int64_t codeBits = 0;
    int64_t exchanges = 0;
};

struct CountingLeafOrders : LeafOrders {
    int64_t exchanges = 0;
    void beforeExchange(const OrderedTree&, int, int) { ++exchanges; }
};

Replay leafOrders(const std::vector<std::vector<Symbol>>& symbols) {
    Replay replay;
    auto tree = std::make_unique<OrderedTree>();
    CountingLeafOrders leaves;
    for (const std::vector<Symbol>& item : symbols) {
        hufInitTree(*tree);
        leaves.afterRebuild(*tree);
        std::vector<int>& orders = replay.orders.emplace_back();
        for (Symbol symbol : item) {
            int order = leaves.of(symbol.kind, symbol.value);
            for (int above = order; above != kRootOrder; above = tree->parent[above]) ++replay.codeBits;
            orders.push_back(order);
            hufUpdate(*tree, order, leaves);
        }
        replay.symbols += static_cast<int64_t>(item.size());
    }
    replay.exchanges = leaves.exchanges;
    return replay;
}

template <typename Work>
double fastestOf(int runs, Work work) {
    double fastest = 1e30;
    for (int run = 0; run < runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        work();
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() < fastest) fastest = took.count();
    }
    return fastest;
}

int run(const char* dir, int runs) {
    std::vector<std::vector<uint8_t>> items = readItems(dir);
    if (items.empty()) {
        std::fprintf(stderr, "model-update: no pictures in %s\n", dir);
        return 1;
    }
    auto decoder = std::make_unique<Decoder>();
    decoder->settings.window = kPictureWindow;
    decoder->settings.sink = ByteSink{nullptr, nullptr, nullptr, discardBytes};
    decoder->settings.trace = nullptr;

    std::vector<std::vector<Symbol>> symbols(items.size());
    int64_t decoded = decodeAll(*decoder, items, &symbols);
    Replay replay = leafOrders(symbols);

    double decodeSeconds = fastestOf(runs, [&] { decodeAll(*decoder, items, nullptr); });
    auto tree = std::make_unique<OrderedTree>();
    double updateSeconds = fastestOf(runs, [&] {
        for (const std::vector<int>& orders : replay.orders) {
            hufInitTree(*tree);
            for (int order : orders) hufDecodeUpdate(*tree, order);
        }
    });

    double symbolCount = static_cast<double>(replay.symbols);
    std::printf(
        "pictures: %zu items, %.1f MB decoded, %lld symbols (%.2f code bits and %.2f exchanges each)\n",
        items.size(), static_cast<double>(decoded) / 1e6, static_cast<long long>(replay.symbols),
        static_cast<double>(replay.codeBits) / symbolCount,
        static_cast<double>(replay.exchanges) / symbolCount);
    std::printf("decode from memory:  %.3f s, %.1f ns a symbol\n", decodeSeconds,
                decodeSeconds * 1e9 / symbolCount);
    std::printf("model update alone:  %.3f s, %.1f ns a symbol (%.0f%% of the decode)\n", updateSeconds,
                updateSeconds * 1e9 / symbolCount, 100 * updateSeconds / decodeSeconds);
    return 0;
}

}  // namespace
}  // namespace morn

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "Usage: model-update DIR [RUNS]\n");
        return 2;
    }
    int runs = argc == 3 ? std::atoi(argv[2]) : 5;
    return morn::run(argv[1], runs > 0 ? runs : 1);
}
