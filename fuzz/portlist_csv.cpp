// SPDX-License-Identifier: GPL-3.0-or-later
// A port list as CSV from arbitrary bytes (encoding, separator, quotes), matched against a small
// site as the import does.
#include "fuzz/fuzzinput.h"

#include "model/errors.h"
#include "model/rack.h"
#include "storage/csvtable.h"
#include "storage/portimport.h"

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFuzzApplication(false);
    TProject root;
    TDocNode* site = root.AddChild(CreateNode(ntSite));
    TDocNode* rack = site->AddChild(CreateNode(ntRack));
    rack->Name = u"R1"_s;
    for (const QString& name : {u"PP-01"_s, u"SW-01"_s}) {
        auto* d = static_cast<TPatchPanel*>(rack->AddChild(CreateNode(ntPanel)));
        d->Name = name;
        d->SetPortCount(8);
    }
    try {
        TPortListMatcher matcher(site, (size & 1) != 0);
        ReadCsvRows(Bytes(data, size),
                    [&](qint64 number, const TSheetRow& cells) { matcher.Row(number, cells); });
        ApplyPortChanges(matcher.Take());
    } catch (const TError&) {
    }
    return 0;
}
