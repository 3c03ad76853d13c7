// SPDX-License-Identifier: GPL-3.0-or-later
#include "storage/recovery.h"

#include "model/errors.h"
#include "storage/safefile.h"
#include "storage/workspace.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kNoteFile = u"Datenordner.txt"_s;

} // namespace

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
    return QDir(FFolder).filePath(SafeFileName(siteId) + TWorkspace::kSiteExt);
}

void TRecovery::Write(const TSite* s) const
{
    const QString note = QDir(FFolder).filePath(kNoteFile);
    if (!QFileInfo::exists(note))
        WriteFileAtomically(note, FDataFolder.toUtf8() + '\n');
    TWorkspace::WriteSiteFile(s, FileFor(s->Id));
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
        dir.remove(name);
}

std::vector<TRecovery::TFound> TRecovery::Pending(const TWorkspace& ws, QStringList* errors) const
{
    std::vector<TFound> found;
    if (FFolder.isEmpty())
        return found;
    const QDir dir(FFolder);
    const QFileInfoList files =
        dir.entryInfoList({u"*"_s + TWorkspace::kSiteExt}, QDir::Files, QDir::Name);
    for (const QFileInfo& file : files) {
        std::unique_ptr<TSite> site;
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
        const QDateTime written = file.lastModified();
        if (const TSite* own = ws.FindSite(site->Id); own && !own->FileName.isEmpty()) {
            const QFileInfo ownFile(own->FileName);
            if (ownFile.exists() && ownFile.lastModified() >= written) {
                QFile::remove(file.absoluteFilePath()); // saved after the copy was made
                continue;
            }
        }
        found.push_back({std::move(site), written});
    }
    std::stable_sort(found.begin(), found.end(), [](const TFound& a, const TFound& b) {
        return CompareTextAZ(a.Site->Name, b.Site->Name) < 0;
    });
    return found;
}
