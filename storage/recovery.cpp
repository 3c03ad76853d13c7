// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/recovery.h"

#include "model/errors.h"
#include "storage/safefile.h"
#include "storage/workspace.h"
#include "storage/zipfile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString kNoteFile = u"Datenordner.txt"_s;
const QString kMarkerExt = u".instanz"_s;
constexpr QChar kTagSeparator = u'~';

// Creates Folder and its missing parents readable by the user alone, and takes the rights of
// the others from Folder itself when it was made by an older version.
void MakePrivateFolder(const QString& folder)
{
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    for (qsizetype at = 1; at <= clean.size(); ++at) {
        if (at < clean.size() && clean[at] != u'/')
            continue;
        const QByteArray part = QFile::encodeName(clean.left(at));
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return; // WriteFileAtomically reports it
    }
    ::chmod(QFile::encodeName(clean).constData(), 0700);
}

// The instance part of a copy's name; empty for copies of versions that did not name it.
QString InstanceOf(const QString& copyFileName)
{
    const QString base = copyFileName.chopped(TWorkspace::kSiteExt.size());
    const qsizetype at = base.lastIndexOf(kTagSeparator);
    return at < 0 ? QString() : base.mid(at + 1);
}

} // namespace

TRecovery::TRecovery(const QString& root)
    : FRoot(root),
      FInstance(u"%1-%2-%3"_s.arg(HostTag())
                    .arg(QCoreApplication::applicationPid())
                    .arg(QDateTime::currentDateTimeUtc().toString(u"yyyyMMddHHmmsszzz"_s)))
{
}

TRecovery::~TRecovery()
{
    if (FMarker < 0)
        return;
    // A normal end: copies still there (the window went without being closed) are offered
    // at the next start like those of a crash.
    ::unlink(QFile::encodeName(QDir(FRoot).filePath(FInstance + kMarkerExt)).constData());
    ::close(FMarker);
}

void TRecovery::SetDataFolder(const QString& dataFolder)
{
    // A hash keeps the sub folder name short and free of path characters; the note file
    // tells a person which data folder it belongs to.
    const QString normal = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    const QByteArray hash =
        QCryptographicHash::hash(normal.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    FFolder = QDir(FRoot).filePath(QString::fromLatin1(hash));
    FDataFolder = normal;
}

QString TRecovery::FileFor(const QString& siteId) const
{
    return QDir(FFolder).filePath(SafeFileName(siteId) + kTagSeparator + FInstance +
                                  TWorkspace::kSiteExt);
}

void TRecovery::MakeFolders() const
{
    MakePrivateFolder(FRoot);
    MakePrivateFolder(FFolder);
}

void TRecovery::MarkAlive()
{
    if (FMarker >= 0)
        return;
    const QByteArray path = QFile::encodeName(QDir(FRoot).filePath(FInstance + kMarkerExt));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return; // the copies are still written; another instance then takes this one for gone
    // Held until the process ends, however it ends: the system releases it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    FMarker = fd;
}

bool TRecovery::InstanceAlive(const QString& instance) const
{
    if (instance.isEmpty())
        return false;
    if (instance == FInstance)
        return true;
    const QByteArray path = QFile::encodeName(QDir(FRoot).filePath(instance + kMarkerExt));
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!locked)
        ::unlink(path.constData()); // left by a crash; its copies stay until decided on
    ::close(fd);
    return locked;
}

void TRecovery::Write(const TSite* s, const TSiteBase* base)
{
    MakeFolders();
    MarkAlive();
    const QString note = QDir(FFolder).filePath(kNoteFile);
    if (!QFileInfo::exists(note))
        WriteFileAtomically(note, FDataFolder.toUtf8() + '\n', true);
    WriteFileAtomically(FileFor(s->Id), TWorkspace::SiteFileBytes(s, nullptr, base), true);
}

void TRecovery::Remove(const QString& siteId) const
{
    QFile::remove(FileFor(siteId));
}

void TRecovery::RemoveAll() const
{
    if (FFolder.isEmpty())
        return;
    QDir dir(FFolder);
    for (const QString& name : dir.entryList({u"*"_s + TWorkspace::kSiteExt}, QDir::Files))
        if (InstanceOf(name) == FInstance)
            dir.remove(name);
}

std::vector<TRecovery::TFound> TRecovery::Pending(QStringList* errors) const
{
    std::vector<TFound> found;
    if (FFolder.isEmpty())
        return found;
    const QDir dir(FFolder);
    const QFileInfoList files =
        dir.entryInfoList({u"*"_s + TWorkspace::kSiteExt}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        if (InstanceAlive(InstanceOf(file.fileName())))
            continue;
        std::unique_ptr<TSite> site;
        TSiteBase base;
        try {
            site = TWorkspace::LoadSiteFile(file.absoluteFilePath());
        } catch (const TError& e) {
            if (errors)
                errors->append(file.fileName() + u": "_s + e.Message());
            continue;
        } catch (const std::exception& e) {
            if (errors)
                errors->append(file.fileName() + u": "_s + QString::fromLocal8Bit(e.what()));
            continue;
        }
        // A base that does not read costs the merge its base, never the changes themselves.
        try {
            TZipReader zip(file.absoluteFilePath());
            base = TSiteBase::ReadFrom(zip, *site);
        } catch (...) {
            base = TSiteBase();
        }
        found.push_back(
            {std::move(site), file.lastModified(), file.absoluteFilePath(), std::move(base)});
    }
    std::stable_sort(found.begin(), found.end(), [](const TFound& a, const TFound& b) {
        return CompareTextAZ(a.Site->Name, b.Site->Name) < 0;
    });
    return found;
}

void TRecovery::Adopt(const TFound& found)
{
    const QString own = FileFor(found.Site->Id);
    if (found.File == own)
        return;
    MakeFolders();
    MarkAlive(); // from now on the copy is this instance's
    ReplaceFile(found.File, own);
}

void TRecovery::Discard(const TFound& found) const
{
    QFile::remove(found.File);
}
