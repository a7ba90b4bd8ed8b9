/*
 * Checks XzDecoder against files made by the xz tool: isStored on random data, on repetitive text
 * and on both streams concatenated, and full decoding of each file, threaded and not, through
 * decodeFile.
 */
#include "tests/Brackwen/ArchiveFixtures.h"

#include "Brackwen/XzDecoder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Fixtures;
using Brackwen::XzDecoder;

namespace {

// Decodes the whole file through the decoder, as the volume reader feeds it.
std::string decodeFile(const std::string& path, bool threaded)
{
    const std::string packed = readFile(path);
    XzDecoder xz(threaded);
    xz.feed(reinterpret_cast<const unsigned char*>(packed.data()), packed.size());
    xz.finish();
    std::string out;
    unsigned char block[1 << 16];
    long n;
    // The loop stops at the first result that is not above 0; only 0 counts as a clean end.
    while ((n = xz.decode(block, sizeof block)) > 0)
        out.append(reinterpret_cast<const char*>(block), size_t(n));
    EXPECT_EQ(n, 0) << xz.message();
    EXPECT_TRUE(xz.ended());
    return out;
}

} // namespace

TEST(XzDecoder, OnlyAStreamOfStoredChunksIsTakenForStored)
{
    const std::string dir = makeFolder("xzstored");
    const std::string random = randomBytes(3 << 20, 5);
    std::string text;
    while (text.size() < (3u << 20))
        text += "the same line of text, again and again\n";
    writeFile(dir + "/random", random);
    writeFile(dir + "/text", text);
    // Random data does not compress, so xz keeps its 1 MiB blocks as uncompressed chunks, while
    // the text compresses; -k keeps the inputs for the concatenation.
    ASSERT_EQ(run("xz -T2 --block-size=1MiB -k random && xz -k text && cat random.xz text.xz > both.xz", dir).status, 0);
    struct Case {
        const char* file;
        bool stored;
        const std::string& content;
    };
    const std::string both = random + text;
    // Each Case holds a reference to its content; random, text and both outlive the loop.
    for (const Case& c : {Case{"random.xz", true, random}, Case{"text.xz", false, text}, Case{"both.xz", false, both}}) {
        const std::string path = dir + "/" + c.file;
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(XzDecoder::isStored(fd, st.st_size, st.st_size), c.stored) << c.file;
        // A file cut short at its end has no index to tell.
        EXPECT_FALSE(XzDecoder::isStored(fd, st.st_size - 1, st.st_size - 1)) << c.file;
        ::close(fd);
        for (const bool threaded : {true, false})
            EXPECT_TRUE(decodeFile(path, threaded) == c.content) << c.file << " threaded " << threaded;
    }
}
