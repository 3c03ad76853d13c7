// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// What tells whether a file is still the one this instance read or wrote: its size, its
// modification time and a hash of its content. Size and time alone are not trusted (network
// file systems cache them, and a save within the same second keeps the time); the hash decides.
struct TFileIdentity {
    qint64 Size = -1;
    qint64 ModifiedNs = 0; // modification time in nanoseconds since 1970
    QByteArray Hash;       // SHA-256 of the content; empty when only stat'ed

    bool SameContent(const TFileIdentity& other) const
    {
        return Size == other.Size && !Hash.isEmpty() && Hash == other.Hash;
    }
    // Size and time equal: the file is most likely unchanged, no need to read it.
    bool SameStat(const TFileIdentity& other) const
    {
        return Size == other.Size && ModifiedNs == other.ModifiedNs;
    }
    bool operator==(const TFileIdentity&) const = default;
};

// Size and time of File (no hash); nothing when it cannot be stat'ed or is no regular file.
std::optional<TFileIdentity> StatFileIdentity(const QString& file);
// Size, time and hash of File, read through one open descriptor; nothing when it cannot be
// read.
std::optional<TFileIdentity> ReadFileIdentity(const QString& file);
