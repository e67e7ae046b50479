// The messages between allmorn and its ZIM writer, the process of its own
// that libzim works in (zim_output.h says why), over a stream socket.
//
// allmorn sends the entries (a page, a suggestion, bytes, a file) as the
// rescue makes them and, once all is in, the finish message; the writer
// answers its start and the finish with done, and tells any failure, with
// its reason, before it ends.
//
// On the socket a message is its kind (one byte), the number of its fields
// (32 bits), then each field: its length (64 bits) and its bytes. Numbers
// are in the machine's own byte order, as both ends are one program. Each
// kind of message has a struct here that names its fields, encodes itself
// and is decoded from a message read; the finish message carries its
// metadata as pairs of a name and a value, so that neither end relies on
// where the other put a field.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zim_output.h"

namespace morn::all {

enum class MessageKind : char {
    // allmorn to the writer
    kPage = 'P',
    kSuggestion = 'S',
    kBytes = 'B',
    kFile = 'F',
    kFinish = 'Z',
    // the writer to allmorn
    kDone = 'O',
    kFailed = 'E',
};

// A message as read from the socket, its fields not yet named.
struct Message {
    MessageKind kind{};
    std::vector<std::string> fields;
};

// Reads one whole message into `message`; false at the end of the stream,
// on an error, or when the stream ends within a message.
bool readMessage(int socket, Message& message);

// Each kind's fields by name. `decode` takes a message read and gives
// nothing when it is of another kind or its fields do not fit this one.

// An HTML page at `path`; an article is listed by its `title` and found by
// its `readerText`.
struct PageMessage {
    std::string path;
    std::string title;
    std::string html;
    ZimEntry entry = ZimEntry::kOther;
    std::string readerText;

    std::string encode() const;
    static std::optional<PageMessage> decode(Message&& message);
};

// A redirect from `path`, suggested by `title`, to the entry at `target`.
struct SuggestionMessage {
    std::string path;
    std::string title;
    std::string target;

    std::string encode() const;
    static std::optional<SuggestionMessage> decode(Message&& message);
};

// An entry made in memory.
struct BytesMessage {
    std::string path;
    std::string mimeType;
    std::string bytes;

    std::string encode() const;
    static std::optional<BytesMessage> decode(Message&& message);
};

// A file of the output directory, which the writer reads itself.
struct FileMessage {
    std::string path;
    std::string mimeType;

    std::string encode() const;
    static std::optional<FileMessage> decode(Message&& message);
};

// The end of the entries: the metadata, each value under the name libzim
// files it by, in the order they are to be added, and the main page.
struct FinishMessage {
    std::vector<std::pair<std::string, std::string>> metadata;
    std::string mainPath;

    std::string encode() const;
    // Also nothing when the main page is missing or a name has no value.
    static std::optional<FinishMessage> decode(Message&& message);
};

// The writer has begun the file, or finished it.
struct DoneMessage {
    std::string encode() const;
    static std::optional<DoneMessage> decode(Message&& message);
};

// The writer has failed, and ends.
struct FailedMessage {
    std::string reason;

    std::string encode() const;
    static std::optional<FailedMessage> decode(Message&& message);
};

}  // namespace morn::all
