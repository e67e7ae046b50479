// The words an article's page adds for its reader about the markup itself:
// a cross-reference that leads nowhere or to more than one article, and a
// character the font of the time lacked. They are Japanese, as the pages
// are, and stand here together so that the interface's other labels can
// take them in.
#pragma once

#include <string_view>

namespace morn::all::labels {

// After a reference whose id no rescued article carries, and its title,
// before the id.
inline constexpr std::string_view kReferenceMissing = "参照先なし";
inline constexpr std::string_view kReferenceMissingTitle = "参照先なし：ID ";
// Before the articles a reference may mean, when several carry its id,
// and its title, before the id.
inline constexpr std::string_view kReferenceCandidates = "参照先が複数：";
inline constexpr std::string_view kReferenceCandidatesTitle = "参照先が複数：ID ";
// Between two of them, and around the count of those not shown.
inline constexpr std::string_view kListSeparator = "、";
inline constexpr std::string_view kMoreCandidatesBefore = "ほか ";
inline constexpr std::string_view kMoreCandidatesAfter = " 件";
// The title of a character the font lacked, before its code.
inline constexpr std::string_view kGaiji = "外字";

}  // namespace morn::all::labels
