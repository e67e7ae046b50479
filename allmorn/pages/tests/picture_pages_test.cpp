// The pages of a picture archive (picture_pages.h): gallery pages split at
// their limit, a page per picture, and links that lead to files the export
// writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "allmorn_test_support.h"
#include "picture_pages.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace morn::all {
namespace {

using morn::test::readBytes;
using morn::test::TempDir;

// "1a2b0007.jpg" with a thumbnail, or "1a2b0007.emf" with an SVG or not.
ShownPicture picture(size_t number, const char* kind) {
    // The longest name made here, four letters, four hex digits, a dot, three letters and the
    // final NUL, takes 13 bytes. %04zx pads but does not cut, so the buffer has room for numbers
    // of up to seven hex digits.
    char name[16];
    std::snprintf(name, sizeof name, "1a2b%04zx.%s", number, kind[0] == 'j' ? "jpg" : "emf");
    // Only the first letter settles the format, so "jpg" and "jpg-alone" are both JPEGs and "emf"
    // and "emf+svg" both EMFs. The whole word decides below which companion file is added.
    const PictureKind pictureKind = kind[0] == 'j' ? PictureKind::kJpeg : PictureKind::kEmf;
    ShownPicture shown{name, pictureKind, "", "", 0, 0};
    // Eight characters are the whole stem, "1a2b0007" of "1a2b0007.emf", as long as the number
    // fits in four hex digits.
    std::string stem = shown.name.substr(0, 8);
    // "jpg-alone" does not match here and so keeps an empty thumbnail and a size of 0 by 0.
    if (std::string(kind) == "jpg") shown = {name, pictureKind, "", "thumbnails/" + shown.name, 240, 144};
    if (std::string(kind) == "emf+svg") shown.svg = stem + ".svg";
    return shown;
}

std::vector<ShownPicture> manyPictures(size_t count) {
    // The tests rely on this order: picture 0 has a thumbnail, 1 has an SVG, 2 is an EMF with
    // nothing to show, 3 is a JPEG without a thumbnail, and picture 4 starts the round again.
    const char* kinds[] = {"jpg", "emf+svg", "emf", "jpg-alone"};
    std::vector<ShownPicture> pictures;
    for (size_t i = 0; i < count; ++i) pictures.push_back(picture(i, kinds[i % 4]));
    return pictures;
}

size_t count(const std::string& text, const std::string& piece) {
    size_t found = 0;
    // The search resumes one character after each hit, not after its end, so overlapping hits
    // would each count. The tags sought here cannot overlap themselves.
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++found;
    return found;
}

// The targets of every href and src of `html`, percent escapes undone.
std::vector<std::string> linksOf(const std::string& html) {
    std::vector<std::string> links;
    // The space before the name keeps out attributes that merely end in it, such as data-src. All
    // href targets come before the src targets, so the result is not in page order.
    for (const char* attribute : {" href=\"", " src=\""}) {
        for (const std::string& link : test::between(html, attribute, "\""))
            links.push_back(test::percentDecoded(link));
    }
    return links;
}

// Resolves `link` from the page at `page` (both relative to the same root).
std::string resolve(const std::string& page, const std::string& link) {
    // From "view/1a2b0001.emf.html" the link "../1a2b0001.svg" gives "1a2b0001.svg". A ".." that
    // climbs above the root is kept, so "../../style.css" from "index.html" stays as it is.
    return (fs::path(page).parent_path() / link).lexically_normal().generic_string();
}

TEST(PicturePages, GalleriesSplitAtTheLimitAndEveryPictureHasItsPage) {
    // Two full gallery pages and a third with three pictures, so both the limit and the remainder
    // are put to the test.
    std::vector<ShownPicture> pictures = manyPictures(2 * kPicturesPerPage + 3);
    std::vector<PicturePage> pages =
        picturePages("DATA/PICT", pictures, "../../", interfaceLabels(Language::kJapanese));
    ASSERT_EQ(pages.size(), 3 + pictures.size());
    EXPECT_EQ(pages[0].path(), "index.html");
    EXPECT_EQ(pages[1].path(), "index-2.html");
    EXPECT_EQ(pages[2].path(), "index-3.html");
    EXPECT_EQ(count(pages[0].html, "<li>"), kPicturesPerPage);
    EXPECT_EQ(count(pages[2].html, "<li>"), 3u);
    for (size_t page = 0; page < 3; ++page) {
        // Equal counts mean that no image on a gallery page lacks lazy loading, since the second
        // string is a narrower form of the first.
        EXPECT_EQ(count(pages[page].html, "<img "), count(pages[page].html, "<img loading=\"lazy\" "))
            << page;
    }
    // Every picture is on exactly one gallery page and has a page of its own.
    std::set<std::string> viewPages;
    // The galleries come first, so picture pages start at 3. The total was asserted above and the
    // names are distinct, so finding each name leaves no room for a surplus page.
    for (size_t i = 3; i < pages.size(); ++i) viewPages.insert(pages[i].path());
    for (const ShownPicture& shown : pictures) {
        EXPECT_TRUE(viewPages.count("view/" + shown.name + ".html")) << shown.name;
    }
    // A JPEG by its thumbnail at its size, an EMF by its SVG, or by nothing.
    const std::string& first = pages[0].html;
    EXPECT_NE(
        first.find("<img loading=\"lazy\" src=\"thumbnails/1a2b0000.jpg\" width=\"240\" height=\"144\""),
        std::string::npos);
    EXPECT_NE(first.find("<img loading=\"lazy\" class=\"vector\" src=\"1a2b0001.svg\""), std::string::npos);
    // The extension is left off so that neither the EMF itself nor an SVG of that name may appear
    // as an image source.
    EXPECT_EQ(first.find("src=\"1a2b0002"), std::string::npos);
    EXPECT_NE(first.find("<img loading=\"lazy\" class=\"whole\" src=\"1a2b0003.jpg\""), std::string::npos);
}

TEST(PicturePages, PicturePagesShowThePictureAndOfferTheOriginal) {
    // Four pictures fit in one gallery, which makes pages[0] the gallery and pages[1] to pages[4]
    // the pictures in their given order.
    std::vector<PicturePage> pages =
        picturePages("D", manyPictures(4), "../../", interfaceLabels(Language::kJapanese));
    ASSERT_EQ(pages.size(), 5u);
    const std::string& jpeg = pages[1].html;
    EXPECT_NE(jpeg.find("<img src=\"../1a2b0000.jpg\""), std::string::npos);
    // The first picture has no predecessor and, as checked further down, the last has no
    // successor: the chain does not wrap round.
    EXPECT_EQ(jpeg.find("rel=\"prev\""), std::string::npos);
    EXPECT_NE(jpeg.find("href=\"../view/1a2b0001.emf.html\" rel=\"next\""), std::string::npos);
    const std::string& withSvg = pages[2].html;
    EXPECT_NE(withSvg.find("<img class=\"vector\" src=\"../1a2b0001.svg\""), std::string::npos);
    EXPECT_NE(withSvg.find("<a href=\"../1a2b0001.emf\" download>"), std::string::npos);
    const std::string& withoutSvg = pages[3].html;
    EXPECT_EQ(withoutSvg.find("<img"), std::string::npos);
    EXPECT_NE(withoutSvg.find("SVG に変換できなかった"), std::string::npos);
    EXPECT_NE(withoutSvg.find("<a href=\"../1a2b0002.emf\" download>"), std::string::npos);
    EXPECT_EQ(pages[4].html.find("rel=\"next\""), std::string::npos);
    // Every link on every page stays within what the pages and pictures are.
    std::set<std::string> files = {"../../index.html", "../../style.css", "../../search/search.js"};
    // The set starts with the shared files that the "../../" prefix leads to; the pages, pictures,
    // SVGs and thumbnails join it. A link to a thumbnail or SVG that a picture lacks would
    // therefore fail.
    for (const PicturePage& page : pages) files.insert(page.path());
    for (const ShownPicture& shown : manyPictures(4)) {
        files.insert(shown.name);
        if (!shown.svg.empty()) files.insert(shown.svg);
        if (!shown.thumbnail.empty()) files.insert(shown.thumbnail);
    }
    for (const PicturePage& page : pages) {
        for (const std::string& link : linksOf(page.html)) {
            EXPECT_TRUE(files.count(resolve(page.path(), link))) << page.path() << ": " << link;
        }
    }
}

TEST(PicturePages, NamesFromTheDataAreEscaped) {
    // The name holds all five characters that HTML escapes, and the archive's title below tries a
    // tag of its own.
    ShownPicture odd{"<b>\"&'.jpg", PictureKind::kJpeg, "", "thumbnails/<b>\"&'.jpg", 10, 10};
    std::vector<PicturePage> pages =
        picturePages("<script>&", {odd}, "../", interfaceLabels(Language::kJapanese));
    for (const PicturePage& page : pages) {
        // This matches any bare script tag, so it holds only while the pages' own markup has none
        // without attributes.
        EXPECT_EQ(page.html.find("<script>"), std::string::npos) << page.path();
        EXPECT_EQ(page.html.find("<b>"), std::string::npos) << page.path();
        EXPECT_EQ(page.html.find("\"&'"), std::string::npos) << page.path();
    }
    EXPECT_NE(pages[0].html.find("<h1>&lt;script&gt;&amp; の図版</h1>"), std::string::npos);
    // In a link the name is percent-encoded rather than written with entities, and ".html" follows
    // the full file name, extension included.
    EXPECT_NE(pages[0].html.find("href=\"view/%3Cb%3E%22%26%27.jpg.html\""), std::string::npos);
    EXPECT_NE(pages[1].html.find("<h1>&lt;b&gt;&quot;&amp;&#39;.jpg</h1>"), std::string::npos)
        << pages[1].html;
}

// The pages' own words in the language asked for, the other's nowhere.
TEST(PicturePages, SayTheirOwnWordsInTheLanguageAsked) {
    const struct {
        Language language;
        std::vector<std::string> said;
        std::vector<std::string> unsaid;
    } cases[] = {
        {Language::kJapanese,
         {"<h1>DATA/PICT の図版 (1/2)</h1>", ">次へ</a>", ">索引</a>", "EMF（SVG なし）"},
         {"Pictures", ">next<", ">index<", "no SVG"}},
        {Language::kEnglish,
         {"<h1>Pictures of DATA/PICT (1/2)</h1>", ">next</a>", ">index</a>", "EMF, no SVG"},
         {"図版", "次へ", "索引"}},
    };
    for (const auto& expected : cases) {
        // One picture over the limit makes a second gallery, without which neither "(1/2)" nor the
        // link to the next page would be there to find.
        std::vector<PicturePage> pages = picturePages("DATA/PICT", manyPictures(kPicturesPerPage + 1),
                                                      "../../", interfaceLabels(expected.language));
        for (const std::string& word : expected.said)
            EXPECT_NE(pages[0].html.find(word), std::string::npos) << word << " in " << pages[0].html;
        for (const PicturePage& page : pages)
            for (const std::string& word : expected.unsaid)
                EXPECT_EQ(page.html.find(word), std::string::npos) << word << " in " << page.path();
    }
}

// On a whole rescue, every link of every picture page leads to a file the
// run wrote.
TEST(PicturePages, EveryLinkOfARescueLeadsToAWrittenFile) {
    TempDir scratch;
    test::makeSampleDisc(scratch.file("disc"));
    test::ProgramRun run = test::runAllmorn({"-j", "2", scratch.file("disc"), scratch.file("out")});
    ASSERT_EQ(run.status, 2) << run.err;  // the sample disc's damaged article
    std::string out = scratch.file("out");
    std::map<std::string, std::string> tree = test::readTree(out);
    size_t pagesChecked = 0;
    size_t thumbnails = 0;
    for (const auto& [path, bytes] : tree) {
        if (path.compare(0, 9, "pictures/") != 0) continue;
        if (path.find("/thumbnails/") != std::string::npos && path.back() != '/') ++thumbnails;
        // The length test must come first: for a path under five characters the subtraction would
        // wrap round and compare would throw.
        if (path.size() < 5 || path.compare(path.size() - 5, 5, ".html") != 0) continue;
        ++pagesChecked;
        for (const std::string& link : linksOf(bytes)) {
            EXPECT_TRUE(tree.count(resolve(path, link))) << path << ": " << link;
        }
    }
    // Without this count the loop above would also pass on a tree that holds no picture pages.
    EXPECT_EQ(pagesChecked, 1u + 4u);  // the gallery and the sample's four pictures
#ifdef MORN_HAVE_LIBJPEG
    EXPECT_EQ(thumbnails, 2u);
#endif
    std::string gallery = readBytes(out + "/pictures/DATA/PICT/index.html");
    EXPECT_NE(gallery.find("loading=\"lazy\""), std::string::npos);
    EXPECT_NE(readBytes(out + "/index.html").find("href=\"pictures/DATA/PICT/index.html\""),
              std::string::npos);
}

}  // namespace
}  // namespace morn::all
