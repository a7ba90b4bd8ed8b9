/*
 * Tests ActionFrame's gathering and ending of a request, and ExtensionHost's mapping of paths to
 * items and of a window close to the request's end. RecordingFrame exposes gatherAttachments,
 * counts startStep and finishRequest calls, and can start a HeldTask that ends only when
 * cancelled. Providers either point at files or hand their file over later through a stored
 * completion, which lets a test stop a run mid-copy. gatherWith builds a context, gathers and
 * waits for the single start; the tests then inspect the loaded count, the original URLs and the
 * copies in the run folder.
 */
#include "ActionFrame/ActionFrame.h"
#include "Platform/Extension/ExtensionHost.h"
#include "Platform/Dispatch/Dispatch.h"
#include "Platform/Extension/ExtensionItem.h"
#include "Platform/Foundation/FileManager.h"
#include "tests/Extensions/ExtensionTestSupport.h"
#include "tests/support/EventLoop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>

#include <filesystem>
#include <utility>

namespace {

using namespace ExtensionTests;
using Extension::ExtensionContext;
using Extension::ExtensionItem;
using Extension::ItemProvider;

// A task that runs until it is cancelled; its completion then comes on the
// main queue, as the engine's does.
class HeldTask : public ZODArchiverTask {
public:
    explicit HeldTask(std::function<void()> completion) : completion_(std::move(completion)) {}
    // Does nothing, so the task never finishes on its own.
    void resume() override {}
    // std::exchange empties completion_, so only the first cancel posts the completion, and it
    // runs later on the main queue, never inside cancel.
    void cancel() override
    {
        cancelled = true;
        if (auto completion = std::exchange(completion_, nullptr))
            Dispatch::mainQueue()->async(completion);
    }
    Foundation::ProgressPtr progress() const override { return progress_; }
    bool cancelled = false;

private:
    std::function<void()> completion_;
    Foundation::ProgressPtr progress_ = Foundation::Progress::make(1);
};

// The frame with a start step that only records (or runs a held task whose
// completion ends the run, as an extension's does), and every finishRequest
// counted.
class RecordingFrame : public ActionFrame {
public:
    // The type is passed to ActionFrame as the one that attachments are loaded as.
    explicit RecordingFrame(std::string type = "public.item") : ActionFrame(std::move(type)) {}
    // Makes the protected gatherAttachments callable from the tests.
    void gather() { gatherAttachments(); }
    void finishRequest(const Extension::ExtensionContextPtr& context) override
    {
        // Counted before delegating, so every call counts, whatever the base then does with it.
        ++finishes;
        ActionFrame::finishRequest(context);
    }
    int starts = 0;
    int finishes = 0;
    bool runsTask = false;
    std::shared_ptr<HeldTask> task;

protected:
    void startStep(const Extension::ExtensionContextPtr& context) override
    {
        ++starts;
        if (!runsTask)
            return;
        // shared_from_this gives the base's pointer type; the weak reference keeps the held
        // completion from extending the frame's life.
        std::weak_ptr<RecordingFrame> weak = std::static_pointer_cast<RecordingFrame>(shared_from_this());
        task = std::make_shared<HeldTask>([weak, context] {
            auto self = weak.lock();
            // The request is finished only when taskDidEnd says so for this context.
            if (self && self->taskDidEnd(context))
                self->finishRequest(context);
        });
        // runTask hands the task to the frame, which must cancel it when the window is closed, as
        // the last test checks.
        runTask(task);
    }
};

std::shared_ptr<ExtensionItem> itemWith(std::vector<Extension::ItemProviderPtr> providers)
{
    return std::make_shared<ExtensionItem>(std::move(providers));
}

Extension::ItemProviderPtr fileProvider(const std::string& path)
{
    return ItemProvider::withContentsOfURL(Foundation::URL::fileURLWithPath(path));
}

// Hands back no URL, no in-place flag and no error: an attachment that loads nothing.
Extension::ItemProviderPtr providerWithoutURL()
{
    auto provider = std::make_shared<ItemProvider>();
    provider->registerFileRepresentation("public.data", true, [](ItemProvider::FileCompletion completion) {
        completion(std::nullopt, false, nullptr);
    });
    return provider;
}

// Waits for the single start that ends gathering; on a timeout the failure is recorded and the
// frame is returned anyway.
std::shared_ptr<RecordingFrame> gatherWith(std::vector<std::any> items, std::string type = "public.item")
{
    auto frame = std::make_shared<RecordingFrame>(std::move(type));
    frame->setExtensionContext(std::make_shared<ExtensionContext>(std::move(items)));
    frame->gather();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return frame->starts == 1; }));
    return frame;
}

std::vector<std::string> paths(const std::vector<Foundation::URL>& urls)
{
    std::vector<std::string> out;
    for (const auto& url : urls)
        out.push_back(url.path());
    return out;
}

TEST(ExtensionFrame, RequestsWithoutAttachmentsStartAtOnceWithNoCopies)
{
    // The first request has no items, and the second has items without attachments.
    const std::vector<std::vector<std::any>> requests = {
        {},
        {std::any(itemWith({})), std::any(itemWith({}))},
        // One item of another kind: none of the items counts.
        {std::any(itemWith({fileProvider(writeFile(makeFolder("a") + "/x.txt", "x"))})), std::any(std::string("text"))},
    };
    for (const auto& items : requests) {
        auto frame = gatherWith(items);
        EXPECT_TRUE(frame->currentLoadedAttachments().empty());
        EXPECT_TRUE(frame->urlsToLoad().empty());
        EXPECT_TRUE(frame->originalURLs().empty());
        // With no attachments to walk, the loading index stays at 0.
        EXPECT_EQ(frame->currentLoadingIndex(), 0);
    }
}

TEST(ExtensionFrame, CopiesEachLoadableAttachmentInOrderAndSkipsTheOthers)
{
    const std::string first = writeFile(makeFolder("one") + "/first.txt", "1");
    const std::string third = writeFile(makeFolder("three") + "/third.txt", "3");
    // Two items: the second carries two attachments, of which the first yields no URL.
    auto frame = gatherWith({std::any(itemWith({fileProvider(first)})),
                             std::any(itemWith({providerWithoutURL(), fileProvider(third)}))});
    // The attachment without a URL still counts as loaded, making three, but it gives no original
    // URL and no copy.
    EXPECT_EQ(frame->currentLoadedAttachments().size(), 3u);
    EXPECT_EQ(frame->currentLoadingIndex(), 3);
    EXPECT_EQ(paths(frame->originalURLs()), (std::vector<std::string>{first, third}));
    const std::string folder = runFolder(frame->uuid());
    // Copies keep their file names and sit directly in the run folder that the frame's uuid names.
    EXPECT_EQ(paths(frame->urlsToLoad()), (std::vector<std::string>{folder + "/first.txt", folder + "/third.txt"}));
    EXPECT_EQ(readFile(folder + "/third.txt"), "3");
}

TEST(ExtensionFrame, SkipsWhatCannotBeCopiedOrIsOfTheWrongKind)
{
    const std::string a = writeFile(makeFolder("left") + "/same.txt", "left");
    const std::string b = writeFile(makeFolder("right") + "/same.txt", "right");
    const std::string folder = makeFolder("a folder");
    const std::string gone = makeFolder("x") + "/gone.txt";
    // Loaded as data: the folder is not data; the second same.txt finds the first.
    auto frame = gatherWith({std::any(itemWith({fileProvider(a), fileProvider(b), fileProvider(folder),
                                                fileProvider(gone)}))},
                            "public.data");
    // All four attachments are walked, but only the first same.txt is copied; the folder, the name
    // clash and the missing file are skipped.
    EXPECT_EQ(frame->currentLoadingIndex(), 4);
    EXPECT_EQ(paths(frame->originalURLs()), std::vector<std::string>{a});
    ASSERT_EQ(frame->urlsToLoad().size(), 1u);
    // The copy holds left, so the earlier attachment kept the name.
    EXPECT_EQ(readFile(frame->urlsToLoad().front().path()), "left");
}

TEST(ExtensionFrame, FoldersAreCopiedWholeAsItems)
{
    const std::string folder = makeFolder("Photos.2024");
    writeFile(folder + "/inner/deep.txt", "deep");
    auto frame = gatherWith({std::any(itemWith({fileProvider(folder)}))});
    ASSERT_EQ(frame->urlsToLoad().size(), 1u);
    // The copy brings the nested folder and its file along with it.
    EXPECT_EQ(readFile(frame->urlsToLoad().front().path() + "/inner/deep.txt"), "deep");
}

TEST(ExtensionFrame, FinishingRemovesTheCopiesKeepsTheRunFolderAndCompletesWithNoItems)
{
    const std::string a = writeFile(makeFolder("f1") + "/a.txt", "a");
    const std::string b = writeFile(makeFolder("f2") + "/b.txt", "b");
    auto frame = gatherWith({std::any(itemWith({fileProvider(a), fileProvider(b)}))});
    ASSERT_EQ(frame->urlsToLoad().size(), 2u);
    // One copy already gone: the other is still removed.
    std::filesystem::remove(frame->urlsToLoad().front().path());

    std::vector<ExtensionContext::Ending> endings;
    auto context = frame->extensionContext();
    context->setEndHandler([&](const ExtensionContext::Ending& ending) { endings.push_back(ending); });
    frame->finishRequest(context);

    // back() is the second copy, removed even though the first was already gone.
    EXPECT_FALSE(std::filesystem::exists(frame->urlsToLoad().back().path()));
    // urlsToLoad keeps both entries after their files are removed.
    EXPECT_EQ(frame->urlsToLoad().size(), 2u);
    // The run folder outlives the copies in it.
    EXPECT_TRUE(std::filesystem::is_directory(runFolder(frame->uuid())));
    EXPECT_TRUE(std::filesystem::exists(a) && std::filesystem::exists(b));
    // The end handler is called exactly once, completing with no returned items.
    ASSERT_EQ(endings.size(), 1u);
    EXPECT_EQ(endings.front().state, ExtensionContext::State::completed);
    EXPECT_TRUE(endings.front().returnedItems.empty());
    EXPECT_EQ(context->state(), ExtensionContext::State::completed);
}

TEST(ExtensionFrame, WithoutContextNothingHappensAndCancellingBeforeATaskDoesNothing)
{
    auto frame = std::make_shared<RecordingFrame>();
    frame->gather();
    // Without a context nothing is gathered, so the start step never runs.
    TestSupport::drainEvents();
    EXPECT_EQ(frame->starts, 0);

    // A Cancel click with no task running must neither create a task nor finish the request.
    frame->progressVC()->cancelButton()->performClick();
    EXPECT_EQ(frame->currentTask(), nullptr);
    EXPECT_EQ(frame->finishes, 0);
}

TEST(ExtensionFrame, ControllerGoneWhileLoadingStopsTheRun)
{
    // The completion is stored on the main queue instead of being called, so the copy stays
    // pending until the test calls it.
    std::shared_ptr<ItemProvider::FileCompletion> pending = std::make_shared<ItemProvider::FileCompletion>();
    auto provider = std::make_shared<ItemProvider>();
    provider->registerFileRepresentation("public.data", true, [pending](ItemProvider::FileCompletion completion) {
        Dispatch::mainQueue()->async([pending, completion] { *pending = completion; });
    });
    const std::string file = writeFile(makeFolder("late") + "/late.txt", "late");
    auto frame = std::make_shared<RecordingFrame>();
    auto context = std::make_shared<ExtensionContext>(std::vector<std::any>{std::any(itemWith({provider}))});
    frame->setExtensionContext(context);
    frame->gather();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return static_cast<bool>(*pending); }));
    const std::string uuid = frame->uuid();
    // The test's reference to the frame is dropped while the copy is still outstanding.
    frame.reset();
    (*pending)(Foundation::URL::fileURLWithPath(file), true, nullptr);
    // The late completion runs with the frame gone; afterwards no run folder remains and the
    // context is neither completed nor cancelled.
    TestSupport::drainEvents();
    EXPECT_FALSE(std::filesystem::exists(runFolder(uuid)));
    EXPECT_EQ(context->state(), ExtensionContext::State::open);
}

TEST(ExtensionHost, EachPathIsOneItemWithOneFileAttachment)
{
    const std::string file = writeFile(makeFolder("h") + "/report.pdf", "%PDF");
    const std::string folder = makeFolder("h/Docs");
    // One item per path, in order: items[0] is the file and items[1] the folder.
    const auto items = Extension::inputItemsForPaths({file, folder});
    ASSERT_EQ(items.size(), 2u);
    const auto& second = std::any_cast<const Extension::ExtensionItemPtr&>(items[1]);
    ASSERT_EQ(second->attachments().size(), 1u);
    EXPECT_TRUE(second->attachments().front()->hasItemConformingToTypeIdentifier("public.item"));
    // A folder is an item but not data.
    EXPECT_FALSE(second->attachments().front()->hasItemConformingToTypeIdentifier("public.data"));
    const auto& first = std::any_cast<const Extension::ExtensionItemPtr&>(items[0]);
    EXPECT_TRUE(first->attachments().front()->hasItemConformingToTypeIdentifier("public.data"));

    std::optional<Foundation::URL> loaded;
    bool inPlace = false;
    bool done = false;
    first->attachments().front()->loadInPlaceFileRepresentation(
        "public.data", [&](std::optional<Foundation::URL> url, bool isInPlace, Foundation::ErrorPtr) {
            // Results are moved to the main queue, where waitUntil sees them; captured by
            // reference because the test waits for done before leaving.
            Dispatch::mainQueue()->async([&, url, isInPlace] {
                loaded = url;
                inPlace = isInPlace;
                done = true;
            });
        });
    ASSERT_TRUE(TestSupport::waitUntil([&] { return done; }));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->path(), file);
    // The file is offered in place: the URL is the original path, not a copy.
    EXPECT_TRUE(inPlace);
}

TEST(ExtensionHost, EndingTheRequestClosesTheWindowOnceWithItsExitCode)
{
    for (bool complete : {true, false}) {
        // A fresh request each round, so one round's window state does not carry over.
        Request<RecordingFrame> request({});
        request.start();
        ASSERT_TRUE(request.window()->isVisible());
        EXPECT_TRUE(request.window()->isClosable());
        EXPECT_EQ(request.controller->extensionContext(), request.context);
        if (complete)
            request.context->completeRequestReturningItems({});
        else
            request.context->cancelRequestWithError(Foundation::Error::make("Test", 1));
        // A second ending after the first must be ignored: there is one exit code, 0 for
        // completion and 1 for cancellation.
        request.context->completeRequestReturningItems({});
        EXPECT_EQ(request.exitCodes, std::vector<int>{complete ? 0 : 1});
        EXPECT_FALSE(request.window()->isVisible());
    }
}

// Closing the host's window is Cancel: whatever the run is doing, it ends,
// its copies go, and the window closes with the request.
TEST(ExtensionHost, ClosingTheWindowEndsTheRunAsCancelAndRemovesItsCopies)
{
    // The three points at which the window is closed; waitingOnTheUser differs from runningItsTask
    // only in that no task is started.
    enum class Doing { copying, runningItsTask, waitingOnTheUser };
    for (const Doing doing : {Doing::copying, Doing::runningItsTask, Doing::waitingOnTheUser}) {
        SCOPED_TRACE(static_cast<int>(doing));
        const std::string folder = makeFolder("close-" + std::to_string(static_cast<int>(doing)));
        const std::string first = writeFile(folder + "/first.txt", "1");
        const std::string second = writeFile(folder + "/second.txt", "2");
        // The second attachment hands its file over when the test says so.
        auto pending = std::make_shared<ItemProvider::FileCompletion>();
        auto late = std::make_shared<ItemProvider>();
        late->registerFileRepresentation("public.data", true, [pending](ItemProvider::FileCompletion completion) {
            Dispatch::mainQueue()->async([pending, completion] { *pending = completion; });
        });
        auto frame = std::make_shared<RecordingFrame>();
        frame->runsTask = doing == Doing::runningItsTask;
        auto context = std::make_shared<ExtensionContext>(
            std::vector<std::any>{std::any(itemWith({fileProvider(first), late}))});
        std::vector<int> exitCodes;
        Extension::ExtensionHost host(frame, context, "Test", [&](int code) { exitCodes.push_back(code); });
        host.present();
        frame->gather();
        // Waits until the late attachment's loader has been asked for its file.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return static_cast<bool>(*pending); }));
        if (doing != Doing::copying) {
            (*pending)(Foundation::URL::fileURLWithPath(second), true, nullptr);
            ASSERT_TRUE(TestSupport::waitUntil([&] { return frame->starts == 1; }));
        }

        // What the window manager's close button sends.
        QCloseEvent close;
        // sendEvent delivers the close at once, without going through the event loop.
        QApplication::sendEvent(host.window()->widget(), &close);
        if (doing == Doing::copying) {
            // The copy in hand is finished first, then the run ends.
            EXPECT_TRUE(exitCodes.empty());
            (*pending)(Foundation::URL::fileURLWithPath(second), true, nullptr);
        }
        // In every case the run ends, with exit code 0.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return !exitCodes.empty(); }));
        EXPECT_EQ(exitCodes, std::vector<int>{0});
        // Closing during copying ends the run without ever starting it.
        EXPECT_EQ(frame->starts, doing == Doing::copying ? 0 : 1);
        if (frame->task)
            EXPECT_TRUE(frame->task->cancelled);
        // Both copies were listed, and none of them is left; the originals stay.
        EXPECT_EQ(frame->urlsToLoad().size(), 2u);
        for (const auto& copy : frame->urlsToLoad())
            EXPECT_FALSE(std::filesystem::exists(copy.path())) << copy.path();
        EXPECT_TRUE(std::filesystem::exists(first) && std::filesystem::exists(second));
        EXPECT_FALSE(host.window()->isVisible());
    }
}

} // namespace
