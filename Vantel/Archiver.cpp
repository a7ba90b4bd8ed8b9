/*
 * Adapts the engine's ZODArchiver calls to completions that take one Result. Each operation wraps
 * the caller's handlers in small lambdas, passes every other argument through, and returns the
 * engine's task as the engine gives it. failure() turns an error object into a ZODArchiverError.
 * It keeps an engine-domain error as the same object and replaces anything else, null included,
 * with a new unknown error. The cached URL lives in each entry's std::any slot under a file-local
 * type, so the slot's other values are never read as one.
 */
#include "Vantel/Archiver.h"

// The code's raw value becomes the new error object's code.
ZODArchiverError::ZODArchiverError(Code code, Foundation::UserInfo userInfo)
    : error_(ZODArchiverMakeError(static_cast<int64_t>(code), std::move(userInfo)))
{
}

std::optional<ZODArchiverError> ZODArchiverError::from(const Foundation::ErrorPtr& error)
{
    // Wrapping the same pointer keeps equality and hashing, which compare the pointer, true to the
    // original object.
    if (!error || error->domain() != ZODArchiverErrorDomain)
        return std::nullopt;
    return ZODArchiverError(error);
}

namespace Vantel {

namespace {

// The cachedURL's slot value: its type is the framework's private key.
struct CachedURL {
    QUrl url;
};

// Used by every result mapping, so non-engine errors always reach callers as code unknown.
ZODArchiverError failure(const Foundation::ErrorPtr& error)
{
    if (auto engine = ZODArchiverError::from(error))
        return *engine;
    return ZODArchiverError(ZODArchiverError::Code::unknown);
}

ZODArchiver::PasswordHandler enginePassword(PasswordHandler handler)
{
    // An empty handler stays null, so the engine sees that none was given rather than a wrapper
    // that would throw bad_function_call.
    if (!handler)
        return nullptr;
    return [handler = std::move(handler)] { return handler(); };
}

ZODArchiver::ConflictHandler engineConflict(ConflictHandler handler)
{
    if (!handler)
        return nullptr;
    // The resolution's enum value is passed to the engine as a uint64_t.
    return [handler = std::move(handler)](const std::string& name) { return static_cast<uint64_t>(handler(name)); };
}

ZODArchiver::Completion engineCompletion(OperationCompletion completion)
{
    // Unlike the handlers, a completion wrapper is always made; the result is built and then
    // dropped when the caller gave no completion.
    return [completion = std::move(completion)](bool success, Foundation::ErrorPtr error, ZODArchiverTaskPtr task) {
        OperationResult result = operationResult(success, error);
        if (completion)
            completion(std::move(result), std::move(task));
    };
}

} // namespace

AnalysisResult analysisResult(ZODArchiveDirectoryPtr directory, const Foundation::ErrorPtr& error)
{
    // A directory means success even when an error came with it.
    if (directory)
        return AnalysisResult::success(std::move(directory));
    return AnalysisResult::failure(failure(error));
}

OperationResult operationResult(bool success, const Foundation::ErrorPtr& error)
{
    // The error is ignored on success, and the result carries no value.
    if (success)
        return OperationResult::success({});
    return OperationResult::failure(failure(error));
}

ZODArchiverTaskPtr analyze(std::vector<std::string> archivePaths, PasswordHandler passwordHandler,
                           EncodingHandler encodingHandler, AnalysisCompletion completionHandler,
                           Dispatch::QueuePtr workQueue, Dispatch::QueuePtr handlerQueue)
{
    return ZODArchiver::analyzeArchiveInPaths(
        std::move(archivePaths), enginePassword(std::move(passwordHandler)), std::move(encodingHandler),
        [completion = std::move(completionHandler)](ZODArchiveDirectoryPtr directory, Foundation::ErrorPtr error,
                                                    ZODArchiverTaskPtr task) {
            AnalysisResult result = analysisResult(std::move(directory), error);
            if (completion)
                completion(std::move(result), std::move(task));
        },
        std::move(workQueue), std::move(handlerQueue));
}

ZODArchiverTaskPtr decompress(std::vector<std::string> archivePaths, std::string destination,
                              ZODArchiveDirectoryPtr archiveDirectory, std::vector<std::string> itemsToExtract,
                              int64_t approximateByteCount, int64_t approximateItemCount,
                              std::optional<std::string> predefinedPassword, uint64_t predefinedEncoding,
                              Foundation::ProgressPtr progress, PasswordHandler passwordHandler,
                              ConflictHandler conflictHandler, OperationCompletion completionHandler,
                              Dispatch::QueuePtr workQueue, Dispatch::QueuePtr handlerQueue)
{
    return ZODArchiver::decompressArchiveInPaths(
        std::move(archivePaths), std::move(destination), std::move(archiveDirectory), std::move(itemsToExtract),
        approximateByteCount, approximateItemCount, std::move(predefinedPassword), predefinedEncoding,
        std::move(progress), enginePassword(std::move(passwordHandler)), engineConflict(std::move(conflictHandler)),
        engineCompletion(std::move(completionHandler)), std::move(workQueue), std::move(handlerQueue));
}

ZODArchiverTaskPtr decompressEntire(std::vector<std::string> archivePaths, std::string destination,
                                    uint64_t predefinedEncoding, Foundation::ProgressPtr progress,
                                    ConflictHandler conflictHandler, EntireCompletion completionHandler,
                                    Dispatch::QueuePtr workQueue, Dispatch::QueuePtr handlerQueue)
{
    return ZODArchiver::decompressEntireArchiveInPaths(
        std::move(archivePaths), std::move(destination), predefinedEncoding, std::move(progress),
        engineConflict(std::move(conflictHandler)),
        [completion = std::move(completionHandler)](std::vector<std::string> items, Foundation::ErrorPtr error,
                                                    ZODArchiverTaskPtr task) {
            // With no completion nothing is built; an error means failure even if items came with
            // it.
            if (!completion)
                return;
            if (error)
                completion(EntireResult::failure(failure(error)), std::move(task));
            else
                completion(EntireResult::success(std::move(items)), std::move(task));
        },
        std::move(workQueue), std::move(handlerQueue));
}

ZODArchiverTaskPtr compress(std::vector<std::string> items, std::string destination, ZODArchiverPreference preference,
                            Foundation::ProgressPtr progress, OperationCompletion completionHandler,
                            Dispatch::QueuePtr workQueue, Dispatch::QueuePtr handlerQueue)
{
    return ZODArchiver::compressItems(std::move(items), std::move(destination), std::move(preference),
                                      std::move(progress), engineCompletion(std::move(completionHandler)),
                                      std::move(workQueue), std::move(handlerQueue));
}

std::optional<QUrl> cachedURL(ZODArchiveModel& entry)
{
    Dispatch::assertMainThread("cachedURL");
    // The pointer form of any_cast gives null when the slot is empty or holds another type, and
    // then there is no URL.
    if (auto* cached = std::any_cast<CachedURL>(&entry.attachedValue()))
        return cached->url;
    return std::nullopt;
}

void setCachedURL(ZODArchiveModel& entry, std::optional<QUrl> url)
{
    Dispatch::assertMainThread("setCachedURL");
    auto& slot = entry.attachedValue();
    // Setting a URL replaces whatever the slot held; clearing resets the slot only when it holds a
    // URL.
    if (url)
        slot = CachedURL{std::move(*url)};
    else if (std::any_cast<CachedURL>(&slot))
        slot.reset();
}

} // namespace Vantel
