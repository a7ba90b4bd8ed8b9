// What a failure is called: damage as damage, an unsupported method as
// unsupported, no passphrase as no passphrase rather than a wrong one.

#include "Brackwen/EngineErrors.h"
#include "tests/Brackwen/ArchiveFixtures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

using namespace Fixtures;

namespace {

// A ustar header block (checksum filled in).
const char* const tarBuilder = R"(
def header(name, size, kind):
    h = bytearray(512)
    h[0:len(name)] = name
    h[100:108] = b'0000644\0'; h[108:116] = b'0000000\0'; h[116:124] = b'0000000\0'
    h[124:136] = (b'%011o' % size) + b'\0'
    h[136:148] = b'00000000000\0'
    h[156:157] = kind
    h[257:263] = b'ustar\0'; h[263:265] = b'00'
    h[148:156] = b'        '
    h[148:156] = (b'%06o' % sum(h)) + b'\0 '
    return bytes(h)
)";

} // namespace

// The tar is run through analysis, but the header messages are fed straight to the classifier,
// because each reader's wording is hard to provoke from a crafted file. The header builder fills
// the checksum field with spaces before summing, so the block passes its checksum and only the
// claimed 2 GiB size is at fault. The 1024 zero bytes after it are the two end blocks.
TEST(EngineErrors, DamageIsNamedDamage)
{
    const std::string dir = makeFolder("damage-names");
    // A GNU long name that claims 2 GiB.
    auto made = python(std::string(tarBuilder) + R"(
open('long.tar', 'wb').write(header(b'././@LongLink', 1 << 31, b'L') + bytes(1024))
)", dir);
    // The damage must already surface during analysis; no extraction is attempted.
    ASSERT_EQ(made.status, 0) << made.output;
    auto analysis = analyze({dir + "/long.tar"});
    ASSERT_TRUE(analysis.error);
    EXPECT_EQ(analysis.error->code(), ZODArchiverErrorDamaged) << why(analysis.error);

    // libarchive's words for a header it will not take, as its readers say
    // them with no errno of their own.
    for (const char* message : {"Special header too large", "Too many special headers",
                                "Base block header is too large", "Filename table too large", "Header error",
                                "string table offset too large", "Couldn't find out CAB header",
                                "LHa header sum error"})
        EXPECT_EQ(Brackwen::errorFromReadMessage(message, -1, "x")->code(), ZODArchiverErrorDamaged) << message;
    // With -1 as the errno, only the text decides. A message that is not about a header must stay
    // a passphrase failure and not be taken for damage.
    EXPECT_EQ(Brackwen::errorFromReadMessage("Too many incorrect passphrases", -1, "x")->code(),
              ZODArchiverErrorWrongPassphrase);
}

// The script rewrites the method field only in the last local header and the last central record
// that rfind finds, which belong to the link. So a.txt stays deflated and readable, and only the
// link claims Deflate64.
TEST(EngineErrors, AnEntryInAMethodNotSupportedIsUnsupported)
{
    const std::string dir = makeFolder("unsupported-method");
    // A zip whose link entry claims Deflate64, which libarchive cannot inflate.
    auto made = python(R"(
import zipfile, struct
link = zipfile.ZipInfo('link')
link.create_system, link.external_attr = 3, 0o120777 << 16
with zipfile.ZipFile('sym.zip', 'w') as z:
    z.writestr('a.txt', 'alpha')
    z.writestr(link, 'a.txt')
data = bytearray(open('sym.zip', 'rb').read())
for signature, method, name in ((b'PK\x03\x04', 8, 30), (b'PK\x01\x02', 10, 46)):
    at = data.rfind(signature)
    data[at + method:at + method + 2] = struct.pack('<H', 9)
open('sym.zip', 'wb').write(bytes(data))
)", dir);
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string archive = dir + "/sym.zip";
    auto analysis = analyze({archive});
    // Listing does not inflate anything, so analysis succeeds and the method is only refused
    // during extraction.
    ASSERT_FALSE(analysis.error) << why(analysis.error);
    const std::string out = makeFolder("unsupported-method-out");
    auto error = extract({archive}, out, analysis.root);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ZODArchiverErrorUnsupportedMethod) << why(error);
    // The readable entry before the link is still written, even though the run as a whole fails.
    EXPECT_EQ(listTree(out), std::vector<std::string>{"a.txt"});
}

TEST(EngineErrors, NoPassphraseGivenIsNotAWrongOne)
{
    const std::string dir = makeFolder("no-passphrase");
    writeFile(dir + "/src/secret.txt", "secret");
    // The cases are ZipCrypto and AES zips, a 7z with encrypted data, and a 7z whose names are
    // encrypted too (-mhe=on), which needs the passphrase just to be listed.
    struct Case {
        const char* name;
        const char* command;
    } cases[] = {
        {"zipcrypto.zip", "zip -q -P pw ../zipcrypto.zip secret.txt"},
        {"aes.zip", "7zz a -bso0 -tzip -mem=AES256 -ppw ../aes.zip secret.txt"},
        {"data.7z", "7zz a -bso0 -ppw ../data.7z secret.txt"},
        {"names.7z", "7zz a -bso0 -mhe=on -ppw ../names.7z secret.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(c.command, dir + "/src").status, 0);
        const std::string archive = dir + "/" + c.name;
        // Asked and declined (a prompt cancelled), or never asked at all (the
        // command line without a passphrase).
        const ZODArchiver::PasswordHandler declined = [] { return std::optional<std::string>(); };
        for (const auto& handler : {declined, ZODArchiver::PasswordHandler()}) {
            SCOPED_TRACE(handler ? "declined" : "no handler");
            auto analysis = analyze({archive}, handler);
            // Archives with encrypted names already fail during analysis. The rest list, and must
            // fail only when extracting.
            if (analysis.error) {
                EXPECT_EQ(analysis.error->code(), ZODArchiverErrorPassphraseRequired) << why(analysis.error);
                continue;
            }
            const std::string out = makeFolder("no-passphrase-out");
            ExtractOptions options;
            options.passwordHandler = handler;
            auto error = extract({archive}, out, analysis.root, std::nullopt, options);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code(), ZODArchiverErrorPassphraseRequired) << why(error);
            // When no passphrase is given, nothing at all is written.
            EXPECT_EQ(listTree(out), std::vector<std::string>{});
        }
        ExtractOptions wrong;
        wrong.password = "not it";
        // The counter sits behind a shared_ptr so that every copy of the handler shares it. The
        // first question gets "not it" and later ones are declined, so a wrong answer followed by
        // a declined retry must still be reported as wrong.
        auto answered = std::make_shared<int>(0);
        auto analysis = analyze({archive}, [answered] {
            return (*answered)++ ? std::optional<std::string>() : std::optional<std::string>("not it");
        });
        if (analysis.error) {
            EXPECT_EQ(analysis.error->code(), ZODArchiverErrorWrongPassphrase) << why(analysis.error);
            continue;
        }
        // Extraction uses the fixed wrong password and no handler.
        auto error = extract({archive}, makeFolder("wrong-passphrase-out"), analysis.root, std::nullopt, wrong);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ZODArchiverErrorWrongPassphrase) << why(error);
    }
}
