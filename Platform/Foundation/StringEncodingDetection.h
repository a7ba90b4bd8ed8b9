#pragma once
// Guessing the encoding of a name that is not valid UTF-8 (an archive entry
// name) among the encodings offered for it.

#include "Platform/Foundation/StringEncoding.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Foundation {

struct StringEncodingHints {
    // The user's locale ("ja_JP", "ru_RU", …); its region's encodings are
    // preferred when the bytes leave the choice open.
    std::string localeName;
    // The bytes come from where DOS code pages are the rule (zip entries
    // without the UTF-8 flag, which the format itself reads as CP437).
    bool dosCodePagesLikely = false;
};

// The candidate most likely to be the encoding of all the names (bytes that
// are not valid UTF-8, such as an archive's entry names), or none when every
// candidate fails to decode one of them, decodes one into control characters
// or unassigned code points, or does not read ASCII as ASCII. Each candidate
// is scored on how much its text reads as names (letters rather than
// symbols, one script per word, Latin words mostly ASCII), on ICU's charset
// detection over all the names (the DOS code pages through the Windows page
// of their script), and on the hints; ties go to the earlier candidate.
std::optional<StringEncoding> mostLikelyStringEncoding(const std::vector<std::string>& names,
                                                       const std::vector<StringEncoding>& candidates,
                                                       const StringEncodingHints& hints);

// What the encoding chooser preselects for names that are not valid UTF-8:
// the likeliest of the available encodings under the user's locale, or none.
std::optional<StringEncoding> likelyEncodingOfNames(const std::vector<std::string>& names, bool fromZip);

} // namespace Foundation
