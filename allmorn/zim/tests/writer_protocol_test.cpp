// The messages between allmorn and its ZIM writer, through a real socket:
// every kind comes through with its fields, whatever bytes they hold; the
// finish message is read by name, whatever the order of its pairs; a
// message that does not fit its kind is refused rather than read wrong;
// and a stream cut anywhere within a message gives no message.
#include "writer_protocol.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace morn::all {
namespace {

// A connected pair of stream sockets, closed at the end.
class SocketPair {
public:
    SocketPair() {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_) != 0) ends_[0] = ends_[1] = -1;
    }
    ~SocketPair() {
        for (int end : ends_)
            if (end >= 0) ::close(end);
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;

    // Sends `bytes` (small enough for the socket's buffer) and ends the
    // stream, then reads one message from the other end.
    bool sendAndRead(const std::string& bytes, Message& message) {
        if (ends_[0] < 0 ||
            ::write(ends_[0], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            return false;
        ::shutdown(ends_[0], SHUT_WR);
        return readMessage(ends_[1], message);
    }
    int sending() const { return ends_[0]; }
    int receiving() const { return ends_[1]; }

private:
    int ends_[2];
};

template <typename Contents>
std::optional<Contents> throughSocket(const Contents& sent) {
    SocketPair sockets;
    Message message;
    if (!sockets.sendAndRead(sent.encode(), message)) return std::nullopt;
    return Contents::decode(std::move(message));
}

const std::string kAnyBytes("<p>\0\xFF\x80 火山</p>", 17);

TEST(ZimWriterProtocol, EveryKindComesThroughWithItsFields) {
    for (ZimEntry entry : {ZimEntry::kArticle, ZimEntry::kOther}) {
        const std::optional<PageMessage> page =
            throughSocket(PageMessage{"articles/0.html", "富士山(ふじさん)", kAnyBytes, entry, "火山 です"});
        ASSERT_TRUE(page);
        EXPECT_EQ(page->path, "articles/0.html");
        EXPECT_EQ(page->title, "富士山(ふじさん)");
        EXPECT_EQ(page->html, kAnyBytes);
        EXPECT_EQ(page->entry, entry);
        EXPECT_EQ(page->readerText, "火山 です");
    }
    const std::optional<SuggestionMessage> suggestion =
        throughSocket(SuggestionMessage{"readings/a.html", "さくら — 桜", "a.html"});
    ASSERT_TRUE(suggestion);
    EXPECT_EQ(suggestion->path, "readings/a.html");
    EXPECT_EQ(suggestion->title, "さくら — 桜");
    EXPECT_EQ(suggestion->target, "a.html");
    const std::optional<BytesMessage> bytes = throughSocket(BytesMessage{"style.css", "text/css", kAnyBytes});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->path, "style.css");
    EXPECT_EQ(bytes->mimeType, "text/css");
    EXPECT_EQ(bytes->bytes, kAnyBytes);
    const std::optional<FileMessage> file = throughSocket(FileMessage{"pictures/1.jpg", "image/jpeg"});
    ASSERT_TRUE(file);
    EXPECT_EQ(file->path, "pictures/1.jpg");
    EXPECT_EQ(file->mimeType, "image/jpeg");
    EXPECT_TRUE(throughSocket(DoneMessage{}));
    const std::optional<FailedMessage> failed = throughSocket(FailedMessage{"No space left on device"});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->reason, "No space left on device");
    // Empty fields are fields too.
    const std::optional<PageMessage> empty = throughSocket(PageMessage{"", "", "", ZimEntry::kOther, ""});
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->path, "");
    EXPECT_EQ(empty->entry, ZimEntry::kOther);
}

// The metadata in the order sent, with empty values; the main page found
// by its name whether its pair comes last, as sent, or first.
TEST(ZimWriterProtocol, FinishIsReadByNameWhateverTheOrderOfItsPairs) {
    const FinishMessage sent{{{"Title", "百科事典"}, {"Name", "allmorn_ja_disc"}, {"Description", ""}},
                             "index.html"};
    SocketPair sockets;
    Message message;
    ASSERT_TRUE(sockets.sendAndRead(sent.encode(), message));
    ASSERT_EQ(message.fields.size(), 8u);
    for (bool mainPathFirst : {false, true}) {
        Message reordered = message;
        if (mainPathFirst)
            std::rotate(reordered.fields.begin(), reordered.fields.end() - 2, reordered.fields.end());
        const std::optional<FinishMessage> finish = FinishMessage::decode(std::move(reordered));
        ASSERT_TRUE(finish) << mainPathFirst;
        EXPECT_EQ(finish->mainPath, "index.html");
        EXPECT_EQ(finish->metadata, sent.metadata);
    }
}

TEST(ZimWriterProtocol, MessagesThatDoNotFitTheirKindAreRefused) {
    const std::string page = PageMessage{"a.html", "A", "<p>", ZimEntry::kArticle, "a"}.encode();
    SocketPair sockets;
    Message pageMessage;
    ASSERT_TRUE(sockets.sendAndRead(page, pageMessage));
    Message shortPage = pageMessage;
    shortPage.fields.pop_back();
    EXPECT_FALSE(PageMessage::decode(std::move(shortPage)));
    EXPECT_FALSE(BytesMessage::decode(Message(pageMessage)));  // another kind
    EXPECT_FALSE(FileMessage::decode(Message{MessageKind::kFile, {"a.jpg"}}));
    EXPECT_FALSE(SuggestionMessage::decode(Message{MessageKind::kSuggestion, {"a", "b", "c", "d"}}));
    EXPECT_FALSE(DoneMessage::decode(Message{MessageKind::kDone, {"9332"}}));
    EXPECT_FALSE(FailedMessage::decode(Message{MessageKind::kFailed, {}}));
    // A finish message whose last name has no value, or with no main page.
    Message finish;
    SocketPair more;
    ASSERT_TRUE(more.sendAndRead(FinishMessage{{{"Title", "T"}}, "index.html"}.encode(), finish));
    Message unpaired = finish;
    unpaired.fields.pop_back();
    EXPECT_FALSE(FinishMessage::decode(std::move(unpaired)));
    Message noMainPath = finish;
    noMainPath.fields.resize(2);
    EXPECT_FALSE(FinishMessage::decode(std::move(noMainPath)));
}

// Within the kind, the count, a field's length and a field's bytes.
TEST(ZimWriterProtocol, AStreamCutWithinAMessageGivesNone) {
    const std::string whole = SuggestionMessage{"readings/a.html", "さくら", "a.html"}.encode();
    for (size_t cut : {size_t{0}, size_t{1}, size_t{3}, size_t{5}, size_t{9}, size_t{14}, whole.size() - 1}) {
        SocketPair sockets;
        Message message;
        EXPECT_FALSE(sockets.sendAndRead(whole.substr(0, cut), message)) << cut;
    }
    // Two messages back to back are read one after the other.
    SocketPair sockets;
    const std::string both = whole + FailedMessage{"stop"}.encode();
    ASSERT_EQ(::write(sockets.sending(), both.data(), both.size()), static_cast<ssize_t>(both.size()));
    ::shutdown(sockets.sending(), SHUT_WR);
    Message first, second, none;
    ASSERT_TRUE(readMessage(sockets.receiving(), first));
    ASSERT_TRUE(readMessage(sockets.receiving(), second));
    EXPECT_FALSE(readMessage(sockets.receiving(), none));
    EXPECT_EQ(SuggestionMessage::decode(std::move(first))->target, "a.html");
    EXPECT_EQ(FailedMessage::decode(std::move(second))->reason, "stop");
}

}  // namespace
}  // namespace morn::all
