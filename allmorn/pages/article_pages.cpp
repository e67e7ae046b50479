// The pages of the articles, written once every article's text is: each
// page is rendered from the "<item>.txt" beside it, read back from the
// sink, and links the articles before and after it in reading
// order, the index page that lists it, and every article it refers to
// anywhere on the disc.
//
// A reference names an id; it leads to the article that carries that id as
// its own (the REFID that opens its body, or its TITLE's ID) where exactly
// one article on the disc does. What the ids mean is nowhere written down,
// so an id that two articles carry, or none, stays an unlinked reference
// rather than a guess: its page says which it is and offers the articles
// that carry it, and the report lists it.
#include "article_pages.h"

#include <limits>
#include <unordered_map>

#include "article_markup.h"
#include "ordered_pipeline.h"
#include "page_frame.h"

namespace morn::all {

namespace {

// Where an id leads: an article of an item archive, or nowhere when more
// than one article carries it.
struct AnchorTarget {
    size_t archive;
    size_t article;
};
constexpr size_t kCarriedTwice = std::numeric_limits<size_t>::max();

// Looked up by the ids in the pages' text, without a copy of each.
struct IdHash {
    using is_transparent = void;
    size_t operator()(std::string_view id) const { return std::hash<std::string_view>{}(id); }
};
using AnchorMap = std::unordered_map<std::string, AnchorTarget, IdHash, std::equal_to<>>;

// The ids more than one article carries: every article that does, in disc
// order, its first one included.
using SharedAnchorMap = std::unordered_map<std::string, std::vector<AnchorTarget>, IdHash, std::equal_to<>>;

struct Anchors {
    AnchorMap targets;
    SharedAnchorMap shared;
};

Anchors collectAnchors(const std::vector<RescuedItemArchive>& archives) {
    Anchors anchors;
    for (size_t archive = 0; archive < archives.size(); ++archive) {
        const std::vector<RescuedArticle>& articles = archives[archive].articles;
        for (size_t article = 0; article < articles.size(); ++article) {
            for (const std::string& id : articles[article].anchors) {
                auto [entry, first] = anchors.targets.try_emplace(id, AnchorTarget{archive, article});
                if (first) continue;
                // An article that carries an id twice is one carrier.
                AnchorTarget& target = entry->second;
                if (target.archive == archive && target.article == article) continue;
                std::vector<AnchorTarget>& carriers = anchors.shared[id];
                if (target.archive != kCarriedTwice) {
                    carriers.push_back(target);
                    target.archive = kCarriedTwice;
                }
                if (carriers.back().archive != archive || carriers.back().article != article)
                    carriers.push_back(AnchorTarget{archive, article});
            }
        }
    }
    return anchors;
}

// Where the ids lead from the pages of one item archive.
class DiscReferences : public ReferenceResolver {
public:
    DiscReferences(const std::vector<RescuedItemArchive>& archives, const Anchors& anchors,
                   const std::string& fromDirectory)
        : archives_(archives),
          anchors_(anchors),
          rootPrefix_(rootPrefixOf(fromDirectory)),
          from_(fromDirectory) {}

    ReferenceTarget resolve(std::string_view id) const override {
        auto found = anchors_.targets.find(id);
        if (found == anchors_.targets.end()) return {};
        if (found->second.archive != kCarriedTwice) {
            ReferenceCandidate only = candidate(found->second);
            return {std::move(only.url), std::move(only.title), 1, {}};
        }
        const std::vector<AnchorTarget>& carriers = anchors_.shared.find(id)->second;
        ReferenceTarget target{{}, {}, carriers.size(), {}};
        for (size_t index = 0; index < carriers.size() && index < kMaxReferenceCandidates; ++index)
            target.candidates.push_back(candidate(carriers[index]));
        return target;
    }

private:
    ReferenceCandidate candidate(AnchorTarget where) const {
        const RescuedItemArchive& archive = archives_[where.archive];
        const RescuedArticle& article = archive.articles[where.article];
        std::string page = articlePageName(article.item);
        std::string path = archive.outputPath == from_
                               ? page
                               : rootPrefix_ + articlePagePath(archive.outputPath, article.item);
        return {escapeUrlPath(path), article.title,
                joinPath(archive.outputPath, articleTextName(article.item))};
    }

    const std::vector<RescuedItemArchive>& archives_;
    const Anchors& anchors_;
    std::string rootPrefix_;
    std::string from_;
};

std::string pageName(const RescuedArticle& article) { return articlePageName(article.item); }

std::string textName(const RescuedArticle& article) { return articleTextName(article.item); }

struct PreparedPage : PipelineItem {
    PreparedOutput page;
    size_t referencesResolved = 0;
    size_t referencesUnresolved = 0;
    std::vector<UnresolvedReference> unresolved;
    std::string failure;
    IoError writeFailure;
};

struct PageWorker {
    std::string text;
};

// The articles of one item archive, in reading order: read back, rendered
// on the worker threads, moved into place in order.
class PageExport : public ExportPipeline<PreparedPage, PageWorker> {
public:
    PageExport(Rescue& rescue, size_t archive, const OutputDirectory& outputDirectory, const Anchors& anchors,
               const ArticleOrder& order)
        : ExportPipeline(rescue),
          archive_(rescue.contents.itemArchives[archive]),
          outputDirectory_(outputDirectory),
          references_(rescue.contents.itemArchives, anchors, archive_.outputPath),
          order_(order),
          rootPrefix_(rootPrefixOf(archive_.outputPath)) {}

    size_t written() const { return written_; }
    size_t failed() const { return failed_; }
    size_t resolved() const { return resolved_; }
    size_t unresolved() const { return unresolved_; }

private:
    const RescuedArticle& articleAt(size_t position) const {
        return archive_.articles[order_.sorted[position]];
    }

    // What names an article's page: its title, else where its files are.
    std::string pageTitle(const RescuedArticle& article) const {
        return article.title.empty() ? articleLabel(archive_.outputPath, article.item) : article.title;
    }

    bool settleItem(PreparedPage& slot) override {
        const RescuedArticle& article = articleAt(static_cast<size_t>(slot.number));
        if (slot.failure.empty() && !rescue_.sink->settle(slot.page, slot.writeFailure))
            slot.failure = slot.writeFailure.message();
        if (!slot.failure.empty()) {
            rescue_.report.failed("page of " + joinPath(archive_.outputPath, textName(article)),
                                  slot.failure);
            ++failed_;
            return !rescue_.report.stopOn(slot.writeFailure);
        }
        ++written_;
        resolved_ += slot.referencesResolved;
        unresolved_ += slot.referencesUnresolved;
        const std::string where = joinPath(archive_.outputPath, textName(article));
        for (const UnresolvedReference& reference : slot.unresolved)
            rescue_.report.unresolvedReferences.add(where + ": " + unresolvedLine(reference));
        return true;
    }

    // What the report says of a reference that leads to no one article.
    static std::string unresolvedLine(const UnresolvedReference& reference) {
        std::string line = "id " + reference.id;
        if (reference.carriers == 0) return line + ": no rescued article carries it";
        line += ": ambiguous, " + std::to_string(reference.carriers) + " articles carry it: ";
        for (size_t index = 0; index < reference.candidates.size(); ++index)
            line += (index == 0 ? "" : ", ") + reference.candidates[index];
        if (reference.carriers > reference.candidates.size())
            line += " and " + std::to_string(reference.carriers - reference.candidates.size()) + " more";
        return line;
    }

    ArticleNeighbours neighboursAt(size_t position) const {
        ArticleNeighbours neighbours;
        neighbours.rootPrefix = rootPrefix_;
        neighbours.listedOn = order_.listedOn[position];
        neighbours.listedOnLabel = order_.listedOnLabel[position];
        if (position < order_.listedOnAnchor.size())
            neighbours.listedOnAnchor = order_.listedOnAnchor[position];
        if (position > 0) {
            const RescuedArticle& before = articleAt(position - 1);
            neighbours.previousPage = pageName(before);
            neighbours.previousTitle = before.title.empty() ? std::to_string(before.item) : before.title;
        }
        if (position + 1 < order_.sorted.size()) {
            const RescuedArticle& after = articleAt(position + 1);
            neighbours.nextPage = pageName(after);
            neighbours.nextTitle = after.title.empty() ? std::to_string(after.item) : after.title;
        }
        return neighbours;
    }

    void prepareItem(PageWorker& worker, PreparedPage& slot) override {
        const size_t position = static_cast<size_t>(slot.number);
        const RescuedArticle& article = articleAt(position);
        // The text as its export wrote it, as many bytes as it wrote.
        if (!rescue_.sink->readBack(outputDirectory_, textName(article), article.textBytes, worker.text)) {
            slot.failure = "its text " + textName(article) + " cannot be read back";
            return;
        }
        // A page that goes into the book keeps its source out of the
        // search results' quotes, on the disk too: one page for both.
        const bool indexed = rescue_.sink->hasBook();
        const SourceMarkup source = indexed ? SourceMarkup::kNotIndexed : SourceMarkup::kPlain;
        const InterfaceLabels& labels = interfaceLabels(rescue_.options.language);
        RenderedArticle rendered =
            renderArticleForReader(worker.text, references_, articleLabel(archive_.outputPath, article.item),
                                   source, &rescue_.options.gaiji, labels);
        std::string page =
            articlePage(rendered.html, pageTitle(article), neighboursAt(position), labels, source);
        slot.referencesResolved = rendered.referencesResolved;
        slot.referencesUnresolved = rendered.referencesUnresolved;
        slot.unresolved = std::move(rendered.unresolved);
        slot.page.title = pageTitle(article);
        if (indexed) slot.page.readerText = articleReaderText(worker.text);
        if (!rescue_.sink->prepare(outputDirectory_, pageName(article), OutputRole::kArticlePage,
                                   std::move(page), slot.page, slot.writeFailure))
            slot.failure = slot.writeFailure.message();
    }

    const RescuedItemArchive& archive_;
    const OutputDirectory& outputDirectory_;
    DiscReferences references_;
    const ArticleOrder& order_;
    std::string rootPrefix_;
    size_t written_ = 0;
    size_t failed_ = 0;
    size_t resolved_ = 0;
    size_t unresolved_ = 0;
};

}  // namespace

void writeArticlePages(Rescue& rescue, const std::vector<ArticleOrder>& orders) {
    const std::vector<RescuedItemArchive>& archives = rescue.contents.itemArchives;
    const Anchors anchors = collectAnchors(archives);
    for (size_t archive = 0; archive < archives.size(); ++archive) {
        if (!goesOn(rescue)) return;
        const RescuedItemArchive& rescued = archives[archive];
        if (rescued.articles.empty()) continue;
        IoError failure;
        // The texts are read back from there, where the pages go too.
        OutputDirectory outputDirectory;
        if (!rescue.sink->openDirectory(rescued.outputPath, OutputRole::kArticleText, outputDirectory,
                                        failure)) {
            rescue.report.failedToWrite(rescued.outputPath, failure);
            continue;
        }
        PageExport work(rescue, archive, outputDirectory, anchors, orders[archive]);
        runOrderedPipeline(work, rescue.options.threads, static_cast<int64_t>(rescued.articles.size()));
        rescue.report.unresolvedReferences.endArchive("the references of " + rescued.outputPath + "/");
        rescue.report.written.push_back(
            "pages of " + rescued.outputPath + "/: " + std::to_string(work.written()) + ", " +
            std::to_string(work.failed()) + " failed; references " + std::to_string(work.resolved()) +
            " resolved, " + std::to_string(work.unresolved()) + " unresolved");
    }
}

}  // namespace morn::all
