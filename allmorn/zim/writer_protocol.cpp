// The messages between allmorn and its ZIM writer; see writer_protocol.h.
#include "writer_protocol.h"

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "file_io.h"

namespace morn::all {

namespace {

// The name the finish message gives the main page's path among the
// metadata, none of which is named so.
constexpr std::string_view kMainPathName = "main path";

// The length goes ahead of the bytes, so a field may be empty or hold any byte, zeros and newlines
// included, with no escaping. A field of three bytes adds 8 + 3 = 11 bytes to the message.
void appendField(std::string& out, std::string_view field) {
    const uint64_t length = field.size();
    out.append(reinterpret_cast<const char*>(&length), sizeof length);
    out.append(field);
}

// The caller must append exactly `fieldCount` fields after this, since readMessage waits for as
// many as the header announces.
std::string beginMessage(MessageKind kind, size_t fieldCount) {
    std::string out(1, static_cast<char>(kind));
    const uint32_t count = static_cast<uint32_t>(fieldCount);
    out.append(reinterpret_cast<const char*>(&count), sizeof count);
    return out;
}

// The views are copied into the message before this returns, so what they point to need only
// outlive the call. The count comes from the list itself and so agrees with the fields appended.
std::string encodeFields(MessageKind kind, std::initializer_list<std::string_view> fields) {
    std::string out = beginMessage(kind, fields.size());
    for (std::string_view field : fields) appendField(out, field);
    return out;
}

// The decoders of a fixed number of fields ask this before they index `fields`, which keeps their
// indexes in range; on a mismatch nothing has been moved out of the message yet.
bool fits(const Message& message, MessageKind kind, size_t fieldCount) {
    return message.kind == kind && message.fields.size() == fieldCount;
}

// Reads exactly `count` bytes; false at the end of the stream or on error.
bool readExactly(int socket, void* into, size_t count) {
    return readFully(socket, static_cast<uint8_t*>(into), static_cast<int64_t>(count)) ==
           static_cast<int64_t>(count);
}

}  // namespace

// On false `message` may be partly filled: a stream that ends within the header leaves it as it
// was, one that ends later leaves the new kind and the fields read so far.
bool readMessage(int socket, Message& message) {
    char kind = 0;
    uint32_t count = 0;
    if (!readExactly(socket, &kind, 1) || !readExactly(socket, &count, sizeof count)) return false;
    message.kind = static_cast<MessageKind>(kind);
    // Drops whatever an earlier read left, so one Message can be used again.
    message.fields.assign(count, {});
    for (std::string& field : message.fields) {
        uint64_t length = 0;
        if (!readExactly(socket, &length, sizeof length)) return false;
        field.resize(length);
        if (!readExactly(socket, field.data(), length)) return false;
    }
    return true;
}

std::string PageMessage::encode() const {
    // decode takes the fields back by index in this order, so a field added or moved here must
    // change there too, along with the count of 5.
    return encodeFields(MessageKind::kPage,
                        {path, title, html, entry == ZimEntry::kArticle ? "1" : "0", readerText});
}

std::optional<PageMessage> PageMessage::decode(Message&& message) {
    if (!fits(message, MessageKind::kPage, 5)) return std::nullopt;
    std::vector<std::string>& field = message.fields;
    // Only "1" gives an article; any other text is read as kOther.
    return PageMessage{std::move(field[0]), std::move(field[1]), std::move(field[2]),
                       field[3] == "1" ? ZimEntry::kArticle : ZimEntry::kOther, std::move(field[4])};
}

std::string SuggestionMessage::encode() const {
    return encodeFields(MessageKind::kSuggestion, {path, title, target});
}

std::optional<SuggestionMessage> SuggestionMessage::decode(Message&& message) {
    if (!fits(message, MessageKind::kSuggestion, 3)) return std::nullopt;
    std::vector<std::string>& field = message.fields;
    return SuggestionMessage{std::move(field[0]), std::move(field[1]), std::move(field[2])};
}

std::string BytesMessage::encode() const {
    return encodeFields(MessageKind::kBytes, {path, mimeType, bytes});
}

std::optional<BytesMessage> BytesMessage::decode(Message&& message) {
    if (!fits(message, MessageKind::kBytes, 3)) return std::nullopt;
    std::vector<std::string>& field = message.fields;
    return BytesMessage{std::move(field[0]), std::move(field[1]), std::move(field[2])};
}

std::string FileMessage::encode() const { return encodeFields(MessageKind::kFile, {path, mimeType}); }

std::optional<FileMessage> FileMessage::decode(Message&& message) {
    if (!fits(message, MessageKind::kFile, 2)) return std::nullopt;
    std::vector<std::string>& field = message.fields;
    return FileMessage{std::move(field[0]), std::move(field[1])};
}

std::string FinishMessage::encode() const {
    // One pair more than the metadata, for the main page: six metadata entries give 2 * (6 + 1) =
    // 14 fields.
    std::string out = beginMessage(MessageKind::kFinish, 2 * (metadata.size() + 1));
    for (const auto& [name, value] : metadata) {
        appendField(out, name);
        appendField(out, value);
    }
    appendField(out, kMainPathName);
    appendField(out, mainPath);
    return out;
}

std::optional<FinishMessage> FinishMessage::decode(Message&& message) {
    // An even count keeps `at + 1` in range below. A message with no fields passes this test and
    // is turned down at the end for want of a main page.
    if (message.kind != MessageKind::kFinish || message.fields.size() % 2 != 0) return std::nullopt;
    FinishMessage finish;
    // Kept apart from the value, so that a main path sent as an empty string still counts as
    // given.
    bool mainPathGiven = false;
    for (size_t at = 0; at < message.fields.size(); at += 2) {
        std::string& name = message.fields[at];
        std::string& value = message.fields[at + 1];
        if (name == kMainPathName) {
            finish.mainPath = std::move(value);
            mainPathGiven = true;
        } else {
            // Appended as met, which keeps the sender's order.
            finish.metadata.emplace_back(std::move(name), std::move(value));
        }
    }
    if (!mainPathGiven) return std::nullopt;
    return finish;
}

// With no fields, the whole message is its header, 1 + 4 = 5 bytes.
std::string DoneMessage::encode() const { return encodeFields(MessageKind::kDone, {}); }

std::optional<DoneMessage> DoneMessage::decode(Message&& message) {
    if (!fits(message, MessageKind::kDone, 0)) return std::nullopt;
    return DoneMessage{};
}

std::string FailedMessage::encode() const { return encodeFields(MessageKind::kFailed, {reason}); }

std::optional<FailedMessage> FailedMessage::decode(Message&& message) {
    if (!fits(message, MessageKind::kFailed, 1)) return std::nullopt;
    return FailedMessage{std::move(message.fields[0])};
}

}  // namespace morn::all
