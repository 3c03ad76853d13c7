// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/devicetype.h"
#include "storage/communitytypes.h"

#include <QString>

// The picture step of taking a community definition: the model lists definitions without
// decoding anything (it never links Qt Gui), this reads the front picture the listing found.

// The device type of a usable definition with its front picture read through LoadImageFile
// (3000 px) and drawn between ears, as the library's pictures show the face between the rails.
// A picture that cannot be read leaves the type without one and PictureProblem (when given) gets
// the German reason naming the file; it stays empty otherwise. Returns nullptr for a definition
// that is not usable. Decodes on the calling thread; one such call at a time.
TDeviceTypePtr TakeTypeDefinition(const TTypeDefinition& d, QString* pictureProblem = nullptr);
