#include "tests/Brackwen/ArchiveFixtures.h"
#include "tests/support/EventLoop.h"

#include "Brackwen/DecodeAhead.h"

#include <archive.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace Fixtures;
using Brackwen::DecodeAhead;

namespace {

// A gzip stream of `content` made by gzip, read from its file by the source.
struct GzipSource {
    GzipSource(const std::string& name, const std::string& content)
    {
        const std::string dir = makeFolder(name);
        writeFile(dir + "/data", content);
        EXPECT_EQ(run("gzip -1 data", dir).status, 0);
        fd = ::open((dir + "/data.gz").c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~GzipSource() { ::close(fd); }
    DecodeAhead::Source source()
    {
        return [this](struct archive*, char* into) { return long(::read(fd, into, DecodeAhead::blockSize)); };
    }
    int fd = -1;
};

// Every decoded byte, read through the callback the archive reader uses.
std::string readRest(DecodeAhead& ahead, struct archive* a, std::string data = {})
{
    const void* block = nullptr;
    long n;
    while ((n = ahead.read(a, &block)) > 0)
        data.append(static_cast<const char*>(block), size_t(n));
    EXPECT_EQ(n, 0);
    return data;
}

} // namespace

TEST(DecodeAhead, HoldsNoMoreThanItsBudgetWhileTheReaderIsStalled)
{
    // Compressible, so that a little input decodes into many blocks.
    std::string content;
    while (content.size() < (24u << 20))
        content += randomBytes(4096, unsigned(content.size() % 7)) + std::string(60000, 'k');
    GzipSource gzip("budget", content);
    struct archive* a = archive_read_new();
    for (const size_t budget : {DecodeAhead::blockSize, 3 * DecodeAhead::blockSize + 12345}) {
        ASSERT_EQ(::lseek(gzip.fd, 0, SEEK_SET), 0);
        auto ahead = DecodeAhead::start(gzip.source(), {}, budget);
        ASSERT_TRUE(ahead);
        const void* block = nullptr;
        const long first = ahead->read(a, &block);
        ASSERT_GT(first, 0);
        std::string data(static_cast<const char*>(block), size_t(first));
        // The reader keeps its block: the thread fills the rest and waits.
        ASSERT_TRUE(TestSupport::waitUntil([&] { return ahead->waitsForRoom(); }));
        EXPECT_LE(ahead->heldBytes(), budget);
        EXPECT_GT(ahead->heldBytes() + DecodeAhead::blockSize, budget);
        data = readRest(*ahead, a, std::move(data));
        EXPECT_TRUE(data == content);
        EXPECT_EQ(ahead->heldBytes(), 0u);
    }
    archive_read_free(a);
}
