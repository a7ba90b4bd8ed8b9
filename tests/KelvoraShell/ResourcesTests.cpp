/*
 * Checks the document type extensions read from an info dictionary, then checks that the bundle
 * covers the engine's formats and that the desktop entry's MimeType line lists every MIME type the
 * bundle declares.
 */
#include "Kelvora/DocumentTypes.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <fstream>
#include <set>
#include <sstream>

namespace {

TEST(DocumentTypes, ExtensionsJoinInOrderAndSkipStarAndMalformedEntries)
{
    const auto info = QJsonDocument::fromJson(R"({"CFBundleDocumentTypes": [
        {"CFBundleTypeExtensions": ["zip", "ZIPX"]},
        {"CFBundleTypeExtensions": ["*"]},
        {"CFBundleTypeExtensions": "tar"},
        {"CFBundleTypeName": "no extensions"},
        {"CFBundleTypeExtensions": ["7z", "zip"]}]})").object();
    // Entries keep their order and their duplicates, so zip appears twice; a "*" entry, a string
    // instead of an array and a missing key add nothing.
    EXPECT_EQ(documentTypeExtensions(info), (std::vector<std::string>{"zip", "ZIPX", "7z", "zip"}));
    EXPECT_TRUE(documentTypeExtensions(QJsonObject{}).empty());
    // A CFBundleDocumentTypes that is an object rather than an array gives an empty list, as a
    // missing one does.
    EXPECT_TRUE(documentTypeExtensions(QJsonDocument::fromJson(R"({"CFBundleDocumentTypes": {}})").object()).empty());
}

TEST(DocumentTypes, BundleDeclaresEveryFormatTheEngineReadsAndTheDesktopFileListsTheirTypes)
{
    const auto extensions = documentTypeExtensions();
    const std::set<std::string> declared(extensions.begin(), extensions.end());
    for (const char* expected : {"zip", "7z", "rar", "tar", "tgz", "tar.gz", "tar.bz2", "tar.xz", "tar.zst", "gz",
                                 "bz2", "xz", "lzma", "zst", "lz4", "Z", "cpio", "iso", "xar", "cab", "lha", "deb",
                                 "rpm"})
        EXPECT_TRUE(declared.count(expected)) << expected;
    EXPECT_FALSE(declared.count("*"));

    std::ifstream desktop(KELVORA_DESKTOP_FILE);
    ASSERT_TRUE(desktop.good());
    std::stringstream text;
    text << desktop.rdbuf();
    std::string mimeLine;
    // Keeps the text after "MimeType=" (nine characters) from the last such line; if there is no
    // such line the text stays empty and the lookups below fail.
    for (std::string line; std::getline(text, line);)
        if (line.rfind("MimeType=", 0) == 0)
            mimeLine = line.substr(9);
    std::set<std::string> listed;
    std::stringstream list(mimeLine);
    // Splits on ';'. A trailing semicolon adds no empty entry, because getline stops at the end of
    // input.
    for (std::string type; std::getline(list, type, ';');)
        listed.insert(type);
    for (const QJsonValue& type : mainBundleInfoDictionary().value("CFBundleDocumentTypes").toArray()) {
        const QJsonArray mimeTypes = type.toObject().value("CFBundleTypeMIMETypes").toArray();
        // Every declared document type must list at least one MIME type; on failure its
        // CFBundleTypeName is shown.
        EXPECT_FALSE(mimeTypes.isEmpty()) << type.toObject().value("CFBundleTypeName").toString().toStdString();
        for (const QJsonValue& mime : mimeTypes)
            EXPECT_TRUE(listed.count(mime.toString().toStdString())) << mime.toString().toStdString();
    }
    EXPECT_TRUE(listed.count("application/zip"));
    EXPECT_TRUE(listed.count("application/x-7z-compressed"));
    // The engine does not read web archives (libarchive's reader is unsafe).
    EXPECT_FALSE(declared.count("warc"));
    EXPECT_FALSE(listed.count("application/warc"));
}

} // namespace
