/*
 * Decodes whole archives through the reference model, pictures into one file each and articles
 * onto standard output. Both runs open an index and a data file, then take the records in index
 * order. For each record startItem readies the shared decoder's reader and gives the length, and
 * reference::hufDecode then sends the decoded bytes to the sink set up before the loop. A negative
 * length or a cut-short reader ends the run.
 */
#include "reference_decode.h"

#include <fcntl.h>

#include <memory>
#include <string>

#include "bit_reader.h"
#include "file_io.h"
#include "item_locations.h"
#include "lz_decoder.h"
#include "output_buffer.h"
#include "pict_dictionary.h"
#include "picture_index.h"
#include "reference_model.h"
#include "text_dictionary.h"
#include "text_output.h"

namespace morn::bench {

namespace {

void putInBuffer(void* buffer, uint8_t byte) { static_cast<OutputBuffer*>(buffer)->put(byte); }

// "data" and "item.dat" give "data/item.dat"; an empty dir gives just "item.dat", since adding a
// slash would point at the root.
std::string inDirectory(const char* dir, const char* name) {
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + name;
}

}  // namespace

int decodePicturesWithReference(const char* dir) {
    FileDescriptor index, data;
    if (!openBothForReading(inDirectory(dir, "pict.idx").c_str(), index, inDirectory(dir, "pict.dat").c_str(),
                            data))
        return 1;
    auto decoder = std::make_unique<Decoder>();
    OutputBuffer picture;
    decoder->settings = DecoderSettings{kPictureWindow, ByteSink{putInBuffer, &picture, &picture}, nullptr};
    const FileRegion indexRegion = fileToItsEnd(index.get());
    const FileRegion dataRegion = fileToItsEnd(data.get());
    PictureRecord record;
    for (uint64_t n = 0; readPictureRecord(indexRegion, n, record); ++n) {
        int32_t length = startItem(decoder->reader, ItemSource::inFile(dataRegion, record.itemPosition()),
                                   record.storedSize);
        if (length < 0) break;
        // Bound by reference, so the cutShort test after decoding sees what the decode left there.
        const BitReader& reader = decoder->reader;
        // The file's name needs its extension before anything is decoded, so it is chosen from the
        // stored bytes behind the item header.
        const char* extension =
            pictureExtension(reader.block + kItemHeaderSize, reader.blockLength - kItemHeaderSize);
        picture.attach(::open(pictureFileName(record, extension).c_str(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        if (!picture.isOpen()) return 1;
        reference::hufDecode(*decoder, length);
        // Closing comes first in the test, so a picture that was cut short is closed too before
        // the loop ends.
        if (!picture.close() || reader.cutShort) break;
    }
    return 0;
}

int printArticlesWithReference(const char* locationDir, const char* dataDir) {
    FileDescriptor locations, data;
    if (!openBothForReading(inDirectory(locationDir, "itemloc.dat").c_str(), locations,
                            inDirectory(dataDir, "item.dat").c_str(), data))
        return 1;
    auto decoder = std::make_unique<Decoder>();
    OutputBuffer console(1);
    TextOutput text{&console, 0};
    decoder->settings = DecoderSettings{kTextWindow, textSink(text), nullptr};
    const FileRegion dataRegion = fileToItsEnd(data.get());
    uint64_t count = itemLocationCount(wholeFile(locations.get()).length);
    ItemLocation location;
    for (uint64_t n = 0; n < count && readItemLocation(fileToItsEnd(locations.get()), n, location); ++n) {
        int32_t length = startItem(decoder->reader, ItemSource::inFile(dataRegion, location.itemOffset),
                                   location.storedSize);
        if (length < 0) break;
        reference::hufDecode(*decoder, length);
        // Ends the article's line even when its data was cut short, as the check comes after.
        textEndItem(text);
        if (decoder->reader.cutShort) break;
    }
    return console.flush() ? 0 : 1;
}

}  // namespace morn::bench
