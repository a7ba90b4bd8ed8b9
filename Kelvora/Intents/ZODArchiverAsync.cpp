/*
 * Turns the engine's callback-based compress and decompressEntire calls into blocking calls. Each
 * entry point starts the engine's task and then blocks the calling thread on a one-shot
 * Continuation until the completion resumes it with the result. The main thread is refused before
 * anything starts, because it would sit blocked while the wait lasts. Decompression reports only
 * those extracted names still found on disk, as file URLs that also keep names that are not UTF-8.
 */
#include "Kelvora/Intents/ZODArchiverAsync.h"

#include "Platform/Foundation/StringEncoding.h"
#include "Vantel/SharedSettings.h"

#include <QUrl>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace ZODArchiverAsync {

namespace {

// One awaited result, resumed exactly once.
template <class R>
class Continuation {
public:
    // The first call stores the result and wakes the waiter. A second call finds result_ already
    // set and aborts the process instead of overwriting a result the waiter may already have
    // taken.
    void resume(R result)
    {
        if (result_) {
            std::fprintf(stderr, "continuation resumed twice\n");
            std::abort();
        }
        result_.emplace(std::move(result));
        done_.signal();
    }
    // Blocks until resume signals the semaphore, then moves the stored result out to the caller.
    R wait()
    {
        done_.wait();
        return std::move(*result_);
    }

private:
    // Stays empty until resume; its presence is how a second resume is detected.
    std::optional<R> result_;
    Dispatch::Semaphore done_;
};

// A name kept as its stored bytes is not UTF-8: QString would lose it, the
// URL's percent-encoding keeps every byte.
QUrl fileURL(const std::string& path)
{
    // A valid UTF-8 path goes through QString. Any other path keeps its raw bytes percent-encoded,
    // with '/' left bare so the separators survive; for example, a lone byte 0xE9 becomes "%E9".
    // The encoded text is plain ASCII, so fromLatin1 cannot alter it.
    if (Foundation::isValidUTF8(path))
        return QUrl::fromLocalFile(QString::fromStdString(path));
    QUrl url;
    url.setScheme("file");
    // The path is already percent-encoded, so it is set in tolerant mode rather than being encoded
    // again.
    url.setPath(QString::fromLatin1(QByteArray::fromStdString(path).toPercentEncoding("/")), QUrl::TolerantMode);
    return url;
}

void assertOffMainThread(const char* where)
{
    if (Dispatch::isMainThread()) {
        std::fprintf(stderr, "%s must not be awaited on the main thread\n", where);
        std::abort();
    }
}

} // namespace

CompressResult compressAsync(std::vector<std::string> items, std::string destination,
                             ZODArchiverPreference preference, Foundation::ProgressPtr progress)
{
    assertOffMainThread("compressAsync(items:destination:preference:progress:)");
    // Shared so that the completion and this frame both hold the continuation, whichever of them
    // finishes last.
    auto continuation = std::make_shared<Continuation<CompressResult>>();
    auto task = Vantel::compress(
        std::move(items), std::move(destination), std::move(preference), std::move(progress),
        [continuation](Vantel::OperationResult result, ZODArchiverTaskPtr) {
            if (result.isSuccess())
                continuation->resume(CompressResult::success({}));
            else
                continuation->resume(CompressResult::failure(result.error()));
        },
        Dispatch::globalQueue(), Dispatch::mainQueue());
    // The task is started first, and only then does this thread block waiting for its completion.
    task->resume();
    return continuation->wait();
}

DecompressResult decompressAsync(std::vector<std::string> archivePaths, std::string destination,
                                 Foundation::ProgressPtr progress)
{
    assertOffMainThread("decompressAsync(archivePaths:destination:progress:)");
    // 0, no encoding chosen, lets the engine take the archive's likely one.
    const uint64_t encoding = Vantel::SharedSettings().fallbackEncoding();

    auto continuation = std::make_shared<Continuation<DecompressResult>>();
    // destination is passed as a copy, not moved, because the completion below still needs it to
    // join the extracted names. The conflict callback answers replaceAll for every name, so
    // existing files are overwritten without asking.
    auto extraction = Vantel::decompressEntire(
        std::move(archivePaths), destination, encoding, std::move(progress),
        [](const std::string&) { return ArchiverConflictResolving::replaceAll; },
        [=](Vantel::EntireResult result, ZODArchiverTaskPtr) {
            if (result.isFailure()) {
                continuation->resume(DecompressResult::failure(result.error()));
                return;
            }
            // Only what is on disk.
            std::vector<QUrl> urls;
            for (const auto& name : result.value()) {
                // Joins destination and name with exactly one slash: "/tmp/out" or "/tmp/out/"
                // with "a.txt" both give "/tmp/out/a.txt", and an empty destination gives
                // "/a.txt".
                std::string path = destination;
                if (path.empty() || path.back() != '/')
                    path += '/';
                path += name;
                struct stat status;
                // lstat, so a symbolic link counts as present even when its target is missing.
                if (::lstat(path.c_str(), &status) == 0)
                    urls.push_back(fileURL(path));
            }
            continuation->resume(DecompressResult::success(std::move(urls)));
        },
        Dispatch::globalQueue(), Dispatch::mainQueue());
    extraction->resume();
    return continuation->wait();
}

} // namespace ZODArchiverAsync
