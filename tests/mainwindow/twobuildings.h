// SPDX-License-Identifier: GPL-3.0-or-later
// The site "Zentrale" with the buildings "Haus" and "Halle", for the tests of saves that meet
// changes made elsewhere, and what they do to it here and in its file.
#pragma once

#include "fixture.h"

namespace twobuildings {

inline std::unique_ptr<TSite> Make()
{
    auto s = std::make_unique<TSite>();
    s->Name = QStringLiteral("Zentrale");
    AddNode<TBuilding>(s.get(), QStringLiteral("Haus"));
    AddNode<TBuilding>(s.get(), QStringLiteral("Halle"));
    return s;
}

inline TDocNode* Named(TDocNode* root, const QString& name)
{
    TDocNode* found = nullptr;
    ForEachNode(root, [&](TDocNode* n) {
        if (!found && n->Name == name)
            found = n;
    });
    return found;
}

// Renames a node of Site as the user does, selected first.
inline void RenameHere(TMainForm& form, TSite* site, const QString& from, const QString& to)
{
    TDocNode* n = Named(site, from);
    ASSERT_NE(n, nullptr) << from.toStdString();
    form.SelectNode(n);
    n->Name = to;
    form.NodeChanged(n);
}

// The names of the site's buildings as its file holds them.
inline QStringList NamesIn(const QString& file)
{
    QStringList names;
    const std::unique_ptr<TSite> s = TWorkspace::LoadSiteFile(file);
    for (const auto& c : s->Children())
        names.append(c->Name);
    return names;
}

} // namespace twobuildings
