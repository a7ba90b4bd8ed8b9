// The menu entries the file managers read, as the build installs them.

#include "tests/Extensions/ExtensionTestSupport.h"

#include <gtest/gtest.h>

#include <QMimeDatabase>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

using namespace ExtensionTests;

// The keys of the file's [Desktop Entry] group.
std::map<std::string, std::string> desktopEntry(const std::string& path)
{
    std::map<std::string, std::string> keys;
    std::istringstream lines(readFile(path));
    bool inEntry = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.front() == '[')
            inEntry = line == "[Desktop Entry]";
        else if (const auto equals = line.find('='); inEntry && equals != std::string::npos)
            keys[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return keys;
}

// Installs programs' folders of the build under one fresh prefix.
std::string installInto(const std::string& prefix, const std::vector<std::string>& programs)
{
    for (const auto& program : programs)
        EXPECT_TRUE(run("cmake -DCMAKE_INSTALL_PREFIX=" + quoted(prefix) + " -P "
                        + quoted(std::string(KELVORA_BUILD_DIR) + "/" + program + "/cmake_install.cmake")))
            << program;
    return prefix + "/share";
}

std::string install(const std::string& program)
{
    return installInto(makeFolder("install-" + program), {program});
}

// The whole build installed under the prefix as the README says, with
// nothing run after it; staged below destdir when one is given.
std::string installWhole(const std::string& prefix, const std::string& destdir = {})
{
    const std::string staging = destdir.empty() ? std::string("env -u DESTDIR") : "env DESTDIR=" + quoted(destdir);
    EXPECT_TRUE(run(staging + " cmake --install " + quoted(KELVORA_BUILD_DIR) + " --prefix " + quoted(prefix)));
    return destdir + prefix + "/share";
}

// The default application gio names for the type in a desktop whose home is
// fresh and whose data folders are the given ones, in order; empty for none.
std::string defaultApplication(const std::string& home, const std::string& dataDirs, const std::string& path,
                               const std::string& type)
{
    const std::string line = output("env HOME=" + quoted(home) + " XDG_DATA_HOME=" + quoted(home + "/.local/share")
                                    + " XDG_CONFIG_HOME=" + quoted(home + "/.config") + " XDG_DATA_DIRS="
                                    + quoted(dataDirs) + " PATH=" + quoted(path) + " gio mime " + quoted(type));
    if (line.rfind("Default application for ", 0) != 0)
        return {};
    const auto colon = line.find(": ");
    const auto end = line.find('\n');
    return colon == std::string::npos ? std::string() : line.substr(colon + 2, end - colon - 2);
}

// The type the desktop gives the file, as a file manager asks it.
std::string contentType(const std::string& home, const std::string& dataDirs, const std::string& file)
{
    const std::string text = output("env HOME=" + quoted(home) + " XDG_DATA_HOME=" + quoted(home + "/.local/share")
                                    + " XDG_DATA_DIRS=" + quoted(dataDirs)
                                    + " gio info -a standard::content-type " + quoted(file));
    const std::string key = "standard::content-type: ";
    const auto at = text.find(key);
    return at == std::string::npos ? std::string() : text.substr(at + key.size(), text.find('\n', at) - at - key.size());
}

TEST(DesktopEntries, ThunarOffersMakingAnArchiveOfAnyItemAndExtractingOnlyArchives)
{
    // Thunar lists a send-to entry for a file only when the file's type is
    // one its MimeType names exactly; an entry without the key is offered
    // for every file and folder.
    struct Case {
        std::string program;
        std::string file;
        bool anyItem;
    };
    for (const Case& c : {Case{"Tollbeck", "Thunar/sendto/tollbeck.desktop", true},
                          Case{"Sellwick", "Thunar/sendto/sellwick.desktop", false}}) {
        SCOPED_TRACE(c.file);
        const std::string path = install(c.program) + "/" + c.file;
        ASSERT_TRUE(run("desktop-file-validate " + quoted(path))) << output("desktop-file-validate " + quoted(path));
        const auto entry = desktopEntry(path);
        EXPECT_EQ(entry.at("Type"), "Application");
        EXPECT_NE(entry.at("Exec").find(" %F"), std::string::npos);
        if (c.anyItem) {
            EXPECT_EQ(entry.count("MimeType"), 0u);
        } else {
            ASSERT_EQ(entry.count("MimeType"), 1u);
            EXPECT_NE(entry.at("MimeType").find("application/zip;"), std::string::npos);
            EXPECT_EQ(entry.at("MimeType").find("inode/directory"), std::string::npos);
        }
    }
}

TEST(DesktopEntries, InstallingMakesNoActionProgramTheDefaultForAnyType)
{
    ASSERT_TRUE(run("command -v gio")) << "gio (libglib2.0-bin) is missing";
    ASSERT_TRUE(run("command -v update-desktop-database")) << "desktop-file-utils is missing";
    // The install first in the data folders, as an install into ~/.local is;
    // a file manager and a hex viewer installed system-wide after it.
    const std::string prefix = makeFolder("install-all");
    const std::string share = installWhole(prefix);
    const std::string system = makeFolder("system/share");
    writeFile(system + "/applications/files.desktop",
              "[Desktop Entry]\nType=Application\nName=Files\nExec=true %U\nMimeType=inode/directory;\n");
    writeFile(system + "/applications/hexviewer.desktop",
              "[Desktop Entry]\nType=Application\nName=Hex\nExec=true %F\nMimeType=application/octet-stream;\n");
    // What the other programs' packages did when they were installed; the
    // install itself did it for Kelvora's prefix.
    ASSERT_TRUE(run("update-desktop-database " + quoted(system + "/applications")));

    const std::string home = makeFolder("fresh-home");
    const std::string dataDirs = share + ":" + system + ":/usr/share";
    const char* inherited = std::getenv("PATH");
    const std::string path = prefix + "/bin:" + (inherited ? inherited : "/usr/bin:/bin");
    const struct {
        const char* type;
        const char* expected;
    } rows[] = {
        {"inode/directory", "files.desktop"},
        {"application/octet-stream", "hexviewer.desktop"},
        {"application/zip", "kelvora.desktop"},
        {"application/x-7z-compressed", "kelvora.desktop"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        EXPECT_EQ(defaultApplication(home, dataDirs, path, row.type), row.expected);
    }
    // Without any other handler, an action program still does not take over.
    const std::string bare = share + ":/usr/share";
    for (const char* type : {"inode/directory", "application/octet-stream", "application/zip"}) {
        SCOPED_TRACE(type);
        const std::string found = defaultApplication(home, bare, path, type);
        EXPECT_NE(found, "tollbeck.desktop");
        EXPECT_NE(found, "sellwick.desktop");
    }
}

TEST(DesktopEntries, TheInstallAloneTypesTheLaterVolumesButAStagedOneLeavesTheCachesToThePackage)
{
    const std::string prefix = makeFolder("install-volumes");
    const std::string share = installWhole(prefix);
    const std::string home = makeFolder("volumes-home");
    const std::string files = makeFolder("volumes");
    const struct {
        const char* name;
        const char* type;
    } rows[] = {
        {"a.7z.002", "application/x-7z-compressed"},
        {"a.z01", "application/zip"},
        {"a.zip.003", "application/zip"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Contents no type claims, so that only the name can decide.
        const std::string file = writeFile(files + "/" + row.name, std::string(64, '\x01'));
        EXPECT_EQ(contentType(home, share + ":/usr/share", file), row.type);
    }

    // A package's own triggers refresh the caches where it is unpacked.
    const std::string stage = makeFolder("stage");
    const std::string staged = installWhole("/opt/kelvora", stage);
    ASSERT_TRUE(std::filesystem::exists(staged + "/applications/kelvora.desktop"));
    ASSERT_TRUE(std::filesystem::exists(staged + "/mime/packages/kelvora-volumes.xml"));
    EXPECT_FALSE(std::filesystem::exists(staged + "/applications/mimeinfo.cache"));
    EXPECT_FALSE(std::filesystem::exists(staged + "/mime/mime.cache"));
}

TEST(DesktopEntries, NautilusScriptsMenuHandsTheSelectionToTheInstalledActions)
{
    // Nautilus has no service menus; its Scripts menu runs the executables
    // in share/nautilus/scripts in the listed folder, with the selected
    // items' names (which may begin with a dash) as arguments.
    const std::string prefix = makeFolder("install-scripts");
    const std::string share = installInto(prefix, {"Sellwick", "Tollbeck"});
    const std::string folder = makeFolder("listed folder");
    struct Case {
        std::string script;
        std::string program;
    };
    for (const Case& c : {Case{"Archive with Kelvora…", "tollbeck"}, Case{"Extract with Kelvora…", "sellwick"}}) {
        SCOPED_TRACE(c.script);
        const std::string script = share + "/nautilus/scripts/" + c.script;
        ASSERT_TRUE(std::filesystem::exists(script));
        EXPECT_NE(std::filesystem::status(script).permissions() & std::filesystem::perms::owner_exec,
                  std::filesystem::perms::none);
        // The installed program, replaced by one that tells what it was given.
        writeFile(prefix + "/bin/" + c.program, "#!/bin/sh\nprintf '[%s]' \"$@\"\n");
        std::filesystem::permissions(prefix + "/bin/" + c.program, std::filesystem::perms::owner_all);
        // No program of that name on the PATH: it is the one beside the script.
        EXPECT_EQ(output("cd " + quoted(folder) + " && env PATH=/usr/bin:/bin " + quoted(script)
                         + " -notes.txt 'a b.zip'"),
                  "[--][-notes.txt][a b.zip]");
    }
}

TEST(DesktopEntries, ExtractingIsOfferedOnEveryVolumeOfASplitArchive)
{
    // Installed for this user, where the MIME database of the process looks.
    const std::string data = std::getenv("XDG_DATA_HOME");
    const std::string share = installInto(data.substr(0, data.rfind('/')), {"Sellwick"});
    ASSERT_EQ(share, data);
    ASSERT_TRUE(run("mkdir -p " + quoted(share + "/mime/packages") + " && update-mime-database " + quoted(share + "/mime")));
    const std::string types = desktopEntry(share + "/kio/servicemenus/sellwick-dolphin.desktop").at("MimeType");
    EXPECT_EQ(desktopEntry(share + "/Thunar/sendto/sellwick.desktop").at("MimeType"), types);
    QMimeDatabase database;
    for (const char* name : {"a.7z.001", "a.7z.002", "a.7z.014", "a.zip", "a.z01", "a.z02", "a.Z12", "a.zip.001",
                             "a.zip.003", "a.part1.rar", "a.part2.rar"}) {
        const std::string type = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension).name().toStdString();
        EXPECT_NE((";" + types).find(";" + type + ";"), std::string::npos) << name << " is " << type;
    }
}

} // namespace
