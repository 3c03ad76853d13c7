// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/node.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>

// A site's content as this instance last loaded or saved it: the base of the three-way merge
// when someone else saved the file since. Kept apart from the undo history (which forgets old
// states) as the compressed "site.json" text; the plan pictures by floor id, their bytes shared
// with the floors they came from (never copied while neither side changes them).
class TZipReader;
class TZipWriter;

class TSiteBase {
public:
    TSiteBase() = default;
    // From the "site.json" text of a file; the plans follow with SharePlans once they are read.
    static TSiteBase FromDocument(const QByteArray& siteJson);
    // Takes the plan pictures of S's floors (sharing their bytes).
    void SharePlans(const TSite& s);
    // S as it is now.
    static TSiteBase Of(const TSite& s);

    bool IsEmpty() const { return FJson.isEmpty(); }
    // The same content (text and plans).
    bool SameAs(const TSiteBase& other) const;

    // Kept inside another site file (a recovery copy of Current) under "basis/": the text, and
    // each plan that Current's floor of the same id does not hold unchanged. ReadFrom gives an
    // empty base for a file without one; throws TError when the entries are damaged.
    void AddTo(TZipWriter& zip, const TSite& current) const;
    static TSiteBase ReadFrom(TZipReader& zip, const TSite& current);
    // A new site outside any tree with the base's content, not modified; throws TError when the
    // text does not read as a site (it always does when it came from FromDocument or Of).
    std::unique_ptr<TSite> Site() const;

private:
    struct TPlan {
        QByteArray Data;
        QString Ext;
    };
    QByteArray FJson; // qCompress'ed
    QHash<QString, TPlan> FPlans;
};
