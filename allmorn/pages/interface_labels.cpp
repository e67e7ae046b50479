// The pages' own words in each language; see interface_labels.h.
#include "interface_labels.h"

namespace morn::all {

namespace {

// Two constant tables hold the pages' words, one per language, and interfaceLabels picks between
// them. Each string reaches its field by position alone, so both tables must follow the order of
// InterfaceLabels exactly; every field is a const char*, so two swapped strings still compile. A
// field added to the struct needs a string at the same place in both tables. An empty string means
// that this language puts its words on the other side of the inserted name or count.
constexpr InterfaceLabels kJapanese{
    "百科事典",
    "索引",
    "記事",
    "図版",
    "複合ファイル",
    "ディスクのその他のファイル",
    "救出できたもの、できなかったもの: ",
    "行",
    "他",
    "その他",
    "この百科事典はディスクの損傷のため読めませんでした",
    "この百科事典の一部はディスクの損傷のため読めませんでした",
    "タグを表示",
    "（",
    "）",
    "参照先なし",
    "参照先なし：ID ",
    "参照先が複数：",
    "参照先が複数：ID ",
    "、",
    "ほか ",
    " 件",
    "外字",
    "",
    " の図版",
    "前へ",
    "次へ",
    "図版のファイル",
    "EMF の図版を SVG に変換して表示しています。",
    "SVG ファイル",
    "この EMF の図版は SVG に変換できなかったため、ここには表示できません。元のファイルをダウンロードして、"
    "EMF を読めるプログラムで開いてください。",
    "（元の EMF ファイル）",
    "EMF（SVG なし）",
    "",
    " から救出した記事と図版",
    ": 記事 ",
    " 件、図版 ",
    " 点",
    "検索",
    "前方一致",
    "完全一致",
    "後方一致",
    "該当なし",
    "以下省略",
    "検索できません",
};

// Spaces at the ends of a string belong to it: noteOn adds none of its own, so "and ", 2 and "
// more" become "and 2 more".
constexpr InterfaceLabels kEnglish{
    "Encyclopaedia",
    "index",
    "Articles",
    "Pictures",
    "Compound files",
    "Other files of the disc",
    "What was rescued and what was not: ",
    " row",
    "other",
    "Other",
    "The disc's damage left nothing of this encyclopaedia to read",
    "The disc's damage left part of this encyclopaedia unreadable",
    "show markup",
    " (",
    ")",
    "no article has this id",
    "no article has id ",
    "several articles have this id: ",
    "several articles have id ",
    ", ",
    "and ",
    " more",
    "missing character",
    "Pictures of ",
    "",
    "previous",
    "next",
    "The picture's file",
    "Shown as SVG, converted from the EMF picture. ",
    "The SVG file",
    "This EMF picture could not be converted to SVG, so it cannot be shown here. Its original file can be "
    "downloaded and opened in a program that reads EMF.",
    " (the original EMF file)",
    "EMF, no SVG",
    "Articles and pictures rescued from ",
    "",
    ": articles ",
    ", pictures ",
    "",
    "Search",
    "begins with",
    "is",
    "ends with",
    "no match",
    "more not shown",
    "search is not available",
};

}  // namespace

const InterfaceLabels& interfaceLabels(Language language) {
    // Any value but kEnglish gets the Japanese table. Both tables are static, so the reference
    // stays valid for the whole run.
    return language == Language::kEnglish ? kEnglish : kJapanese;
}

}  // namespace morn::all
