// The shared tree export as a reporter sees it: what it is told, in which
// order, and where it stops when told to.
#include "tree_export.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "compound_file.h"
#include "compound_file_builder.h"
#include "export_plan.h"
#include "output_tree.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace morn {
namespace {

// Every event as one line; stops once `streamsBeforeStop` streams ended.
class RecordingReporter : public TreeExportReporter {
public:
    // A count of 1 or more stops the walk after that many streams. With -1 the count never reaches
    // 0, because streamEnded lowers positive values only.
    explicit RecordingReporter(int streamsBeforeStop) : streamsLeft_(streamsBeforeStop) {}

    // The walk also asks this before every chunk inside copyStream. The count changes only in
    // streamEnded, after copyStream has returned, so a stop here falls between streams and never
    // drops one halfway.
    bool shouldStop() override { return streamsLeft_ == 0; }
    void skipped(const std::string& directoryPath, const std::string& name,
                 const std::string& reason) override {
        events.push_back("skipped " + directoryPath + " " + name + ": " + reason);
    }
    void writeFailed(const std::string& directoryPath, const std::string& name,
                     const IoError& error) override {
        events.push_back("failed " + directoryPath + " " + name + ": " + error.message());
    }
    void directoryFailed(const std::string& directoryPath, const std::string& name, const IoError& error,
                         uint64_t streamsLost) override {
        // lostStreamsNote adds nothing when no stream is lost, so the bracketed count shows up
        // only for directories that held some.
        events.push_back("failed " + directoryPath + " " + name + ": " + error.message() +
                         lostStreamsNote(streamsLost));
    }
    void directoryAbandoned(const std::string& directoryPath, const std::string& reason,
                            uint64_t streamsLost) override {
        events.push_back("abandoned " + directoryPath + ": " + reason + lostStreamsNote(streamsLost));
    }
    void streamWritten(const std::string& directoryPath, const std::string& name, uint64_t bytes) override {
        events.push_back("written " + directoryPath + " " + name + " " + std::to_string(bytes));
    }
    // Comes after the stream's own "written", "failed" or "skipped" event. Failed streams count
    // towards the stop too, with 0 bytes.
    void streamEnded(uint64_t bytesWritten) override {
        events.push_back("ended " + std::to_string(bytesWritten));
        // Without the guard, 0 would step on to -1 and a stop would turn into never stopping.
        if (streamsLeft_ > 0) streamsLeft_--;
    }
    void directoryMade(const std::string& directoryPath) override {
        events.push_back("made " + directoryPath);
    }

    // In call order. bytesCopied is not overridden, so chunk progress leaves no line here.
    std::vector<std::string> events;

private:
    int streamsLeft_;
};

struct Case {
    const char* what;
    int streamsBeforeStop;  // -1: never
    // A plain function pointer, so the lambdas below cannot capture anything; the output path is
    // their only input.
    void (*prepare)(const std::string& out);
    std::vector<std::string> events;
};

// The root holds "a" (2 bytes), an entry of no known type, "b" (3 bytes),
// and storages "s1" (stream "c") and "s2" (stream "d"): per directory the
// skips come first, then the streams, then the subdirectories depth first.
TEST(TreeExportTest, EventsInOrderAndStopsWhereTold) {
    // With a count of 2, the root's stream loop ends normally, and run() asks shouldStop before it
    // opens "s1"; hence no "made ROOT/s1" in that case.
    const Case cases[] = {
        {"everything written",
         -1,
         [](const std::string&) {},
         {"skipped ROOT odd: neither a stream nor a storage", "written ROOT a 2", "ended 2",
          "written ROOT b 3", "ended 3", "made ROOT/s1", "written ROOT/s1 c 1", "ended 1", "made ROOT/s2",
          "written ROOT/s2 d 1", "ended 1"}},
        {"stopped after the first stream",
         1,
         [](const std::string&) {},
         {"skipped ROOT odd: neither a stream nor a storage", "written ROOT a 2", "ended 2"}},
        {"stopped after the root's streams",
         2,
         [](const std::string&) {},
         {"skipped ROOT odd: neither a stream nor a storage", "written ROOT a 2", "ended 2",
          "written ROOT b 3", "ended 3"}},
        {"a directory where a stream goes, a file where a storage goes",
         -1,
         [](const std::string& out) {
             // The stream's file cannot take a name held by a directory. copyStream then returns
             // 0, which gives "ended 0", and the walk goes on.
             fs::create_directories(out + "/b/inside");
             // "s1" cannot be opened as a directory, so "c" is never tried: it appears only as the
             // 1 lost stream, without an "ended" line.
             test::writeBytes(out + "/s1", "in the way");
         },
         {"skipped ROOT odd: neither a stream nor a storage", "written ROOT a 2", "ended 2",
          "failed ROOT b: cannot write b: Is a directory", "ended 0",
          "failed ROOT s1: cannot open directory s1: Not a directory (1 stream in it not exported)",
          "made ROOT/s2", "written ROOT/s2 d 1", "ended 1"}},
    };
    CfbBuilder builder;
    uint32_t a = builder.addStream(u"a", {'a', 'a'});
    uint32_t odd = builder.add(u"odd", 3);
    uint32_t b = builder.addStream(u"b", {'b', 'b', 'b'});
    uint32_t s1 = builder.add(u"s1", kTypeStorage);
    uint32_t s2 = builder.add(u"s2", kTypeStorage);
    // Entry 0 is the root. "odd" sits between the two streams, yet its skip is expected before
    // both.
    builder.setChildren(0, {a, odd, b, s1, s2});
    builder.setChildren(s1, {builder.addStream(u"c", {'c'})});
    builder.setChildren(s2, {builder.addStream(u"d", {'d'})});
    test::TempDir scratch;
    test::writeBytes(scratch.file("t.cfb"), builder.build());
    // Must stay open through all cases: the stream bytes are read during each export, not by
    // cfbOpen.
    FileDescriptor input = openForReading(scratch.file("t.cfb").c_str());
    CompoundFile file;
    ASSERT_TRUE(cfbOpen(file, input.get()));
    const ExportPlan plan = planExport(file, "", false);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir output;
        // Runs before the export so that the obstacles are already in place when the walk meets
        // them.
        c.prepare(output.path());
        IoError error;
        FileDescriptor root = openOutputRoot(output.path(), error);
        ASSERT_TRUE(root.isOpen()) << error.message();
        RecordingReporter reporter(c.streamsBeforeStop);
        // "ROOT" is only the label used in reported paths, which keeps the temporary directory's
        // name out of the expected events.
        writeExportTree(file, plan, std::move(root), "ROOT", reporter);
        EXPECT_EQ(reporter.events, c.events);
    }
}

}  // namespace
}  // namespace morn
