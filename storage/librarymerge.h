// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class TTypeLibrary;

// Merges the library file as it is now (Theirs) into the library in memory (Mine), three ways
// by type id against the library as this instance last loaded or saved it (Base), so that a
// write never drops what another instance saved: types added there are added, types deleted
// here or there stay deleted, a type changed on one side only takes that side's version, a type
// changed on both sides keeps this instance's version. Returns the names of the latter, for the
// notice. Mine ends sorted and marked modified when anything came from Theirs.
QStringList MergeTypeLibrary(TTypeLibrary& mine, const TTypeLibrary& base,
                             const TTypeLibrary& theirs);
