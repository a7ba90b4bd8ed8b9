#pragma once
// Questions about an open libarchive handle and its messages that decide
// which path the engine takes (7-Zip backend, RAR encryption), and the
// formats it opens.

#include <string>

struct archive;

namespace Brackwen {

// Enables the formats the product reads as archives: every format libarchive
// reads except mtree, a text format that turns any short text file (a failed
// download saved as .zip) into a listing of made-up entries, and warc, whose
// reader in libarchive 3.6.2 reads past its buffer.
void supportArchiveFormats(struct archive* a);

bool isSevenZip(struct archive* a);
bool isRar(struct archive* a);
bool isZip(struct archive* a);
// "The archive header is encrypted, but currently not supported"
bool isEncryptedHeaderMessage(const std::string& message);
// A 7z coder libarchive does not know ("Unknown codec ID: 40109").
bool isUnknownCoderMessage(const std::string& message);
// RAR4/RAR5 header encryption, which libarchive cannot read.
bool isRarEncryptionMessage(const std::string& message);

} // namespace Brackwen
