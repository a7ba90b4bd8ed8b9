/*
 * Tells, from volume file names alone, which volume of a numbered set is missing. numbered parses
 * one path into a style, a stem, an optional number and a digit width. missingVolumeName requires
 * every path to parse with the same style and stem, collects the numbers in a sorted set and walks
 * them from the style's first number. nameOf rebuilds the name of the first number skipped. Any
 * name that does not parse, or a mix of sets, gives no answer.
 */
#include "Brackwen/VolumeNames.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <set>

namespace Brackwen {

namespace {

enum class Style { part, zip, rar, number };

// One volume's place in its set: what precedes the number, the number and
// how many digits it is written with. The closing .zip of a split zip has
// no number.
struct Numbered {
    Style style;
    std::string stem, suffix;
    std::optional<uint64_t> number;
    size_t width = 0;
};

// `tail` must be lower case, because only the text's characters are folded.
bool endsWithNoCase(const std::string& text, size_t end, const char* tail)
{
    const size_t n = std::strlen(tail);
    return end >= n && std::equal(text.begin() + long(end - n), text.begin() + long(end), tail,
                                  [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

std::optional<Numbered> numbered(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    auto digitsBefore = [&](size_t end) {
        size_t start = end;
        while (start > nameStart && std::isdigit(static_cast<unsigned char>(path[start - 1])))
            --start;
        return start;
    };
    auto number = [&](size_t from, size_t to) -> std::optional<uint64_t> {
        // Digit runs that are empty or longer than nine digits are refused. This keeps stoull from
        // overflowing and the numbers small.
        if (to - from == 0 || to - from > 9)
            return std::nullopt;
        return std::stoull(path.substr(from, to - from));
    };
    const size_t end = path.size();
    if (endsWithNoCase(path, end, ".zip"))
        return Numbered{Style::zip, path.substr(0, end - 4), {}, std::nullopt, 0};
    if (endsWithNoCase(path, end, ".rar")) {
        const size_t digits = digitsBefore(end - 4);
        // Example: "x.part3.rar" gives stem "x.part", suffix ".rar", number 3 and width 1. The
        // ".part" must lie inside the file name, not before its slash.
        if (auto n = number(digits, end - 4); n && endsWithNoCase(path, digits, ".part") && digits >= nameStart + 5)
            return Numbered{Style::part, path.substr(0, digits), path.substr(end - 4), n, end - 4 - digits};
        // A first rar volume with no part number counts as number 0, and its set is written with
        // two digits, as in .r00.
        return Numbered{Style::rar, path.substr(0, end - 4), {}, 0, 2};
    }
    const size_t digits = digitsBefore(end);
    const auto n = number(digits, end);
    // At least a dot and one character must come before the digits.
    if (!n || digits < nameStart + 2)
        return std::nullopt;
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(path[digits - 1])));
    // Example: "x.z01" gives zip number 1. "x.r00" gives rar number 1, since .rar itself is 0.
    // There must be a stem character before ".z" or ".r".
    if (path[digits - 2] == '.' && (letter == 'z' || letter == 'r') && digits >= nameStart + 3)
        return Numbered{letter == 'z' ? Style::zip : Style::rar, path.substr(0, digits - 2), {},
                        letter == 'z' ? *n : *n + 1, end - digits};
    if (path[digits - 1] == '.')
        return Numbered{Style::number, path.substr(0, digits - 1), {}, n, end - digits};
    return std::nullopt;
}

std::string padded(uint64_t value, size_t width)
{
    std::string text = std::to_string(value);
    return std::string(text.size() < width ? width - text.size() : 0, '0') + text;
}

std::string nameOf(const Numbered& set, uint64_t number)
{
    switch (set.style) {
    case Style::part: return set.stem + padded(number, set.width) + set.suffix;
    case Style::zip: return set.stem + ".z" + padded(number, set.width);
    // Undoes the shift made in numbered: rar number 1 is written .r00.
    case Style::rar: return number == 0 ? set.stem + ".rar" : set.stem + ".r" + padded(number - 1, set.width);
    case Style::number: break;
    }
    return set.stem + "." + padded(number, set.width);
}

} // namespace

std::optional<std::string> missingVolumeName(const std::vector<std::string>& volumePaths)
{
    std::vector<Numbered> volumes;
    for (const auto& path : volumePaths) {
        auto volume = numbered(path);
        if (!volume)
            return std::nullopt;
        volumes.push_back(std::move(*volume));
    }
    if (volumes.empty())
        return std::nullopt;
    const Numbered& first = volumes.front();
    std::set<uint64_t> numbers;
    bool closing = false;
    // The widest name sets the padding, so a rebuilt name matches the longest numbers of the set.
    size_t width = first.width;
    for (const auto& v : volumes) {
        if (v.style != first.style || v.stem != first.stem)
            return std::nullopt;
        // Only the closing .zip has no number. Duplicate numbers merge in the set.
        if (v.number)
            numbers.insert(*v.number);
        else
            closing = true;
        width = std::max(width, v.width);
    }
    Numbered set = first;
    set.width = width;
    // A lone volume says nothing of its set, except a split zip's part,
    // which is never the whole of it.
    if (numbers.empty() || (volumes.size() < 2 && set.style != Style::zip))
        return std::nullopt;
    // A split zip without its closing .zip is reported before any gap in its numbers.
    if (set.style == Style::zip && !closing)
        return set.stem + ".zip";
    // Where numbering starts is known except for plain numbers (.001 or .00).
    const uint64_t start = set.style == Style::part || set.style == Style::zip ? 1
                         : set.style == Style::rar                             ? 0
                                                                               : *numbers.begin();
    uint64_t expected = start;
    for (uint64_t n : numbers) {
        // Example: "x.rar x.r01" gives {0, 2} with expected 1, so the answer is "x.r00". A number
        // below the start, such as part0, gives no answer.
        if (n != expected)
            return n > expected ? std::optional<std::string>(nameOf(set, expected)) : std::nullopt;
        ++expected;
    }
    return std::nullopt;
}

} // namespace Brackwen
