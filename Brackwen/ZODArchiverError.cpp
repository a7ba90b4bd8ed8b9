/*
 * Provides the engine's error texts and builds its errors. A fixed table maps each code to an
 * English sentence. A provider, registered once with Foundation's error type, turns an error into
 * that sentence plus the reason and path stored in its user information. Registration runs during
 * static initialisation and again from ZODArchiverMakeError, so every error this file builds can
 * be described.
 */
#include "Brackwen/ZODArchiverError.h"

#include <cctype>
#include <mutex>

namespace {

// Codes outside the table, ZODArchiverErrorUnknown among them, all fall to the default sentence.
const char* describe(int64_t code)
{
    switch (code) {
    case ZODArchiverErrorFileNotFound: return "The archive file could not be found.";
    case ZODArchiverErrorFileNotReadable: return "The archive file could not be read.";
    case ZODArchiverErrorUnsupportedFormat: return "The file is not an archive in a supported format.";
    case ZODArchiverErrorDamaged: return "The archive is damaged.";
    case ZODArchiverErrorPassphraseRequired: return "The archive is encrypted and needs a passphrase.";
    case ZODArchiverErrorCancelled: return "The operation was cancelled.";
    case ZODArchiverErrorWrongPassphrase: return "The passphrase is incorrect.";
    case ZODArchiverErrorCannotEncrypt: return "This archive format cannot be encrypted.";
    case ZODArchiverErrorEncryptedRARUnsupported: return "Encrypted RAR archives are not supported.";
    case ZODArchiverErrorDiskFull: return "There is not enough free space on the disk.";
    case ZODArchiverErrorCannotWrite: return "A file could not be written.";
    case ZODArchiverErrorUnsafeEntry: return "An entry that would be written outside the destination folder was refused.";
    case ZODArchiverErrorInvalidArgument: return "The operation was given an invalid argument.";
    case ZODArchiverErrorBackendMissing: return "The 7-Zip program (7zz) needed for this archive is not installed.";
    case ZODArchiverErrorItemNotFound: return "An item to extract was not found in the archive.";
    case ZODArchiverErrorSourceNotReadable: return "A file to be archived could not be read.";
    case ZODArchiverErrorUnsupportedMethod: return "An entry is packed with a method that is not supported.";
    case ZODArchiverErrorUnexpectedEnd: return "The archive ends unexpectedly.";
    default: return "An unknown error occurred.";
    }
}

// Returns an empty string when the key is absent or when its value holds something other than a
// std::string.
std::string textAt(const Foundation::UserInfo& info, const char* key)
{
    auto it = info.find(key);
    if (it == info.end())
        return {};
    const auto* text = std::any_cast<std::string>(&it->second);
    return text ? *text : std::string();
}

// The code's sentence followed by why and what: the library's or the
// system's reason and the path concerned, when the error carries them.
std::string describeWithDetail(int64_t code, const Foundation::UserInfo& info)
{
    std::string text = describe(code);
    std::string reason = textAt(info, ZODArchiverUnderlyingMessageKey);
    const std::string path = textAt(info, Foundation::NSFilePathErrorKey);
    // Trailing periods, newlines and spaces are stripped so that the punctuation added below is
    // not doubled. For example, "no such file.\n" becomes "no such file".
    while (!reason.empty() && (reason.back() == '.' || reason.back() == '\n' || reason.back() == ' '))
        reason.pop_back();
    if (!reason.empty()) {
        // The byte goes through unsigned char because std::toupper is undefined for negative char
        // values.
        reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(reason[0])));
        // A reason with a path gives "Sentence Reason: path", and a reason alone gives "Sentence
        // Reason.".
        text += " " + reason + (path.empty() ? "." : ": " + path);
    } else if (!path.empty()) {
        text += " (" + path + ")";
    }
    return text;
}

void registerProvider()
{
    // call_once lets the static initialiser and every later ZODArchiverMakeError call share one
    // registration, even across threads.
    static std::once_flag once;
    std::call_once(once, [] {
        Foundation::Error::registerDescriptionProvider(
            ZODArchiverErrorDomain, describeWithDetail);
    });
}

// Descriptions are available as soon as the engine is linked in, not only
// after its first error.
const bool registered = (registerProvider(), true);

} // namespace

std::string ZODArchiverErrorDescription(int64_t code)
{
    return describe(code);
}

Foundation::ErrorPtr ZODArchiverMakeError(int64_t code, Foundation::UserInfo userInfo)
{
    // This call is repeated here because an error may be made during another file's static
    // initialisation, before this file's `registered` has run.
    registerProvider();
    (void)registered;
    return Foundation::Error::make(ZODArchiverErrorDomain, code, std::move(userInfo));
}
