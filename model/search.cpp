// SPDX-License-Identifier: GPL-3.0-or-later
#include "model/search.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Ends every text in the index; a search text holding it can match nothing.
constexpr QChar kSeparator(u'\x01');

// Only ASCII digits count, so comparing code units gives the order of their values; digits of
// other scripts are compared like letters.
bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Folds only a to z. An umlaut keeps its code, so "ä" and "Ä" stay different for CompareNatural
// and both sort after "Z".
char16_t UpperAZ(char16_t c)
{
    return (c >= u'a' && c <= u'z') ? char16_t(c - u'a' + u'A') : c;
}

} // namespace

// May return a longer text than it was given, since "ß" becomes "SS". The index text goes through
// the same toUpper(); change both together or matches get lost.
QString SearchKey(const QString& s)
{
    return s.toUpper();
}

TPort* TSearchHit::Port() const
{
    // The type must be checked before the cast. Hits on a node itself carry -1 and end here as
    // well.
    if (PortIndex < 0 || !Node || Node->NodeType() != ntPanel)
        return nullptr;
    auto* d = static_cast<TPatchPanel*>(Node);
    return PortIndex < d->PortCount() ? d->Port(PortIndex) : nullptr;
}

// Walks both texts with separate positions, because skipped zeros can make them drift apart.
// Returns 0 for "Port 2" and "port 02" although the texts differ, so 0 does not mean identical.
int CompareNatural(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Skips leading zeros but leaves the last digit of a run, so "000" still compares as
            // "0". The size bound keeps the look at i + 1 inside the text.
            while (i < a.size() - 1 && a[i] == u'0' && IsDigit(a[i + 1]))
                ++i;
            while (j < b.size() - 1 && b[j] == u'0' && IsDigit(b[j + 1]))
                ++j;
            qsizetype ei = i, ej = j;
            while (ei < a.size() && IsDigit(a[ei]))
                ++ei;
            while (ej < b.size() && IsDigit(b[ej]))
                ++ej;
            // Without leading zeros the longer run is the larger number: "2" has one digit, "10"
            // has two, so 2 comes first. Nothing is converted to an integer, so long runs cannot
            // overflow.
            if (ei - i != ej - j)
                return ei - i < ej - j ? -1 : 1;
            for (; i < ei; ++i, ++j)
                if (a[i] != b[j])
                    return a[i] < b[j] ? -1 : 1;
            continue;
        }
        const char16_t ca = UpperAZ(a[i].unicode()), cb = UpperAZ(b[j].unicode());
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is used up and all before was equal, so the shorter one comes first: "Rack 1"
    // before "Rack 1 A".
    if (i < a.size())
        return 1;
    return j < b.size() ? -1 : 0;
}

// An index outside the device's ports, or one given with another node type, yields the plain node
// path.
QString SearchPath(TDocNode* node, int portIndex)
{
    QString path = NodePath(node, u" / "_s);
    if (portIndex >= 0 && node->NodeType() == ntPanel) {
        auto* d = static_cast<TPatchPanel*>(node);
        if (portIndex < d->PortCount()) {
            const TPort* p = d->Port(portIndex);
            path += u" · Port "_s + QString::number(p->Number);
            if (!p->Caption.isEmpty())
                path += u"  "_s + p->Caption;
            if (!p->Target.isEmpty())
                path += u"  "_s + p->Target;
        }
    }
    return path;
}

// ---------------------------------------------------------------------------------------------
// TSearchIndex

TSearchIndex::TSearchIndex(TDocNode* root)
{
    if (root)
        AddNode(root);
    // Upper-casing the whole text at once is many times faster than field by field; only when a
    // letter grows ("ß" → "SS") do the entries have to be upper-cased one by one.
    QString upper = FText.toUpper();
    // The Start offsets were taken before upper-casing and are kept only when the length has not
    // changed.
    if (upper.size() != FText.size()) {
        upper.clear();
        upper.reserve(FText.size() + FText.size() / 16);
        for (size_t i = 0; i < FEntries.size(); ++i) {
            // The next entry's Start is still the old offset here, because the loop rewrites
            // entries from front to back. If an entry from 0 to 9 holds one "ß", it grows to 10
            // and the next entry then starts at 10.
            const qsizetype end = i + 1 < FEntries.size() ? FEntries[i + 1].Start : FText.size();
            const qsizetype start = FEntries[i].Start;
            FEntries[i].Start = upper.size();
            upper += QStringView(FText).mid(start, end - start).toString().toUpper();
        }
    }
    FText = std::move(upper);
    FText.squeeze();
}

// Even an empty text adds its separator, so no match can run across two fields, and no two entries
// share the same Start.
void TSearchIndex::AddTexts(std::initializer_list<const QString*> texts)
{
    for (const QString* t : texts) {
        // The replacement works on a copy; the text in the tree stays as it is.
        if (t->contains(kSeparator))
            FText += QString(*t).replace(kSeparator, u' ');
        else
            FText += *t;
        FText += kSeparator;
    }
}

// Adds the node before its children, noting the text length as Start before the texts are
// appended. This keeps FEntries sorted by Start, which the binary search in Find needs.
void TSearchIndex::AddNode(TDocNode* n)
{
    const TNodeType type = n->NodeType();
    if (type != ntProject) {
        FEntries.push_back({n, -1, FText.size()});
        const QString* designation = nullptr;
        if (type == ntSite)
            designation = &static_cast<TSite*>(n)->ShortName;
        else if (type == ntFloor)
            designation = &static_cast<TFloor*>(n)->Level;
        else if (type == ntRoom)
            designation = &static_cast<TRoom*>(n)->RoomNo;
        if (designation)
            AddTexts({&n->Name, &n->Notes, designation});
        else
            AddTexts({&n->Name, &n->Notes});
    }
    if (type == ntPanel) {
        auto* d = static_cast<TPatchPanel*>(n);
        for (int i = 0; i < d->PortCount(); ++i) {
            const TPort* p = d->Port(i);
            FEntries.push_back({n, i, FText.size()});
            AddTexts({&p->Caption, &p->Target, &p->Remote, &p->VLAN, &p->Notes});
        }
        return;
    }
    // Children in path order: by name, equal names in their stored order.
    std::vector<TDocNode*> children;
    children.reserve(n->Children().size());
    for (const auto& c : n->Children())
        children.push_back(c.get());
    // Sorts a list of pointers, so the order stored in the tree is not touched.
    std::stable_sort(children.begin(), children.end(),
                     [](TDocNode* a, TDocNode* b) { return CompareNatural(a->Name, b->Name) < 0; });
    for (TDocNode* c : children)
        AddNode(c);
}

TSearchResult TSearchIndex::Find(const QString& text, int limit) const
{
    TSearchResult r;
    const QString q = SearchKey(TrimControl(text));
    // An empty search text would match at every position, so it finds nothing instead.
    if (q.isEmpty() || q.contains(kSeparator))
        return r;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = FText.indexOf(q, from);
        if (at < 0)
            break;
        // Finds the first entry that starts after the match; the one before it is the owner. With
        // starts 0, 12 and 30, a match at 15 leads to 30 and back to 12. The first entry starts at
        // 0, so the step back stays in range.
        auto e = std::upper_bound(FEntries.begin(), FEntries.end(), at,
                                  [](qsizetype pos, const TEntry& x) { return pos < x.Start; });
        --e; // the entry whose texts hold the match: matches never cross a separator
        // Tested only once another match is found, so exactly limit hits leave More false.
        if (limit >= 0 && r.Hits.size() == static_cast<size_t>(limit)) {
            r.More = true;
            break;
        }
        r.Hits.push_back({e->Node, e->PortIndex, SearchPath(e->Node, e->PortIndex)});
        ++e;
        if (e == FEntries.end())
            break;
        // Continues at the next entry, so a node or port is reported once, however many of its
        // texts match.
        from = e->Start;
    }
    return r;
}

TSearchResult SearchTree(TDocNode* root, const QString& text, int limit)
{
    // The index is gone after this call, but the hits point into the tree and hold their own
    // paths, so they stay usable.
    return TSearchIndex(root).Find(text, limit);
}
