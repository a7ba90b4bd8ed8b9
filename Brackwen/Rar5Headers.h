#pragma once
// What libarchive 3.6.2 does not tell about a RAR 5 archive, read from the
// block headers of its volumes: which entries hold encrypted data (it
// neither flags them nor fails on them: a stored one reads back as its
// ciphertext), and whether a volume of the set is missing (it reads past
// the end of the last volume given as zeros, with no error).

#include "Platform/Foundation/Error.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace Brackwen {

struct Rar5Headers {
    // Stored names of the entries whose data is encrypted.
    std::unordered_set<std::string> encryptedNames;
    // An UnexpectedEnd error naming the volume that is missing, when the
    // volumes given are not a whole set; null otherwise.
    Foundation::ErrorPtr missingVolume;
};

// Reads only the block headers of `volumePaths` (and the data of a stored
// entry that claims encryption, to see whether it is plain after all).
// Volumes that are not RAR 5 are passed over.
Rar5Headers readRar5Headers(const std::vector<std::string>& volumePaths);

// The file name of volume `number` (0 for the first) of the set that
// `volumePath` belongs to, for ".partN.rar" and ".rar"/".rNN" names.
std::optional<std::string> rarVolumeName(const std::string& volumePath, uint64_t number);

} // namespace Brackwen
