/*
 * Workspace is a single shared object whose Launcher holds two functions. setLauncher fills any
 * empty one with a desktop default: desktopOpen goes through Qt's desktop services, and
 * dbusShowItems asks the FileManager1 service over the session bus. openFile and
 * activateFileViewerSelectingURLs must run on the main thread, turn local paths into fully encoded
 * file URLs and check for a default application before calling the launcher. The icon lookups
 * share function-local static MIME databases and icon providers, and iconForFileType remembers one
 * icon per extension.
 */
#include "Platform/AppKit/Workspace.h"

#include "Platform/AppKit/DefaultApplications.h"
#include "Platform/Dispatch/Dispatch.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

#include <map>

namespace AppKit {

namespace {

bool desktopOpen(const std::string& url) { return QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); }

// Returns false without a session bus or when no process owns the service, so the caller can fall
// back; a true result means only that the call was queued.
bool dbusShowItems(const std::vector<std::string>& urls)
{
    auto bus = QDBusConnection::sessionBus();
    const QString service = "org.freedesktop.FileManager1";
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(service).value())
        return false;
    QStringList list;
    for (const auto& u : urls)
        list << QString::fromStdString(u);
    auto call = QDBusMessage::createMethodCall(service, "/org/freedesktop/FileManager1", service, "ShowItems");
    // ShowItems takes the URL list and a startup id; the id is left empty.
    call << list << QString();
    // Not waiting: a file manager that starts slowly must not hold the UI.
    return bus.send(call);
}

QIcon themeIcon(const QMimeType& type)
{
    // Falls back from the type's own icon to its generic icon, then to the plain text icon.
    return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(),
                                                               QIcon::fromTheme("text-x-generic")));
}

} // namespace

Workspace& Workspace::shared()
{
    static Workspace workspace;
    return workspace;
}

// Starting from an empty Launcher installs both desktop defaults.
Workspace::Workspace() { setLauncher({}); }

void Workspace::setLauncher(Launcher launcher)
{
    launcher_ = std::move(launcher);
    // Only empty members are replaced, so a test may override just one of the two.
    if (!launcher_.openURL)
        launcher_.openURL = desktopOpen;
    if (!launcher_.showItems)
        launcher_.showItems = dbusShowItems;
}

std::optional<std::string> Workspace::defaultApplicationForType(const std::string& mimeType) const
{
    return AppKit::defaultApplicationForType(mimeType);
}

bool Workspace::openFile(const std::string& path)
{
    Dispatch::assertMainThread("Workspace::openFile");
    const QString file = QString::fromStdString(path);
    if (!QFileInfo::exists(file))
        return false;
    static QMimeDatabase db;
    // The MIME type comes from the file's name and contents; without a default application for it,
    // the launcher is never called.
    if (!defaultApplicationForType(db.mimeTypeForFile(file).name().toStdString()))
        return false;
    return launcher_.openURL(QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded).toStdString());
}

bool Workspace::activateFileViewerSelectingURLs(const std::vector<std::string>& paths)
{
    Dispatch::assertMainThread("Workspace::activateFileViewerSelectingURLs");
    if (paths.empty())
        return false;
    std::vector<std::string> urls;
    for (const auto& p : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)).toString(QUrl::FullyEncoded).toStdString());
    if (launcher_.showItems(urls))
        return true;
    // The fallback only runs when the desktop has an application for folders.
    if (!defaultApplicationForType("inode/directory"))
        return false;
    // Only the folder of the first path is opened: for ["/home/u/x.txt", "/srv/y"] that is
    // "/home/u".
    const QString folder = QFileInfo(QString::fromStdString(paths.front())).absolutePath();
    return launcher_.openURL(QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded).toStdString());
}

QIcon Workspace::iconForFile(const std::string& path) const
{
    static QFileIconProvider provider;
    return provider.icon(QFileInfo(QString::fromStdString(path)));
}

std::string Workspace::iconNameForFileType(const std::string& extension) const
{
    static QMimeDatabase db;
    // An empty extension stands for a file of no particular type.
    if (extension.empty())
        return db.mimeTypeForName("application/octet-stream").iconName().toStdString();
    // Matching a made-up name "file.<ext>" by extension alone never touches the disk; "png" looks
    // up "file.png".
    return db.mimeTypeForFile("file." + QString::fromStdString(extension), QMimeDatabase::MatchExtension)
        .iconName()
        .toStdString();
}

QIcon Workspace::iconForFileType(const std::string& extension) const
{
    // One lookup per distinct extension: a table of 100,000 rows asks often.
    static std::map<std::string, QIcon> cache;
    // Keys are the exact extension strings, so "png" and "PNG" are cached separately.
    auto it = cache.find(extension);
    if (it != cache.end())
        return it->second;
    static QMimeDatabase db;
    const QMimeType type = extension.empty()
        ? db.mimeTypeForName("application/octet-stream")
        : db.mimeTypeForFile("file." + QString::fromStdString(extension), QMimeDatabase::MatchExtension);
    // emplace stores the new icon and returns the stored copy.
    return cache.emplace(extension, themeIcon(type)).first->second;
}

QIcon Workspace::folderIcon() const
{
    // The theme's folder icon, else the icon provider's own.
    return QIcon::fromTheme("folder", QFileIconProvider().icon(QFileIconProvider::Folder));
}

} // namespace AppKit
