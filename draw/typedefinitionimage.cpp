// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/typedefinitionimage.h"

#include "draw/images.h"
#include "model/errors.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

// Builds the device type first and then tries to add its front picture, so a picture that fails to
// load costs only the picture and never the type.
TDeviceTypePtr TakeTypeDefinition(const TTypeDefinition& d, QString* pictureProblem)
{
    // Cleared up front because the early return below would otherwise leave the text of an earlier
    // call.
    if (pictureProblem)
        pictureProblem->clear();
    TDeviceTypePtr t = DeviceTypeFromDefinition(d);
    if (!t || d.ImagePath.isEmpty())
        return t;
    QString problem;
    try {
        QByteArray data;
        QString ext;
        problem = LoadImageFile(d.ImagePath, kTypeImageDecodeMax, data, ext);
        if (problem.isEmpty()) {
            t->SetImage(data, ext);
            t->ImageWithEars = false;
        } else {
            // The hint about PDF files on the second line is for the picture dialog.
            problem =
                u"„%1“: %2"_s.arg(QFileInfo(d.ImagePath).fileName(), problem.section(u'\n', 0, 0));
        }
    } catch (const TError& e) {
        // A thrown TError becomes text as well and does not reach the caller.
        problem = e.Message();
    }
    if (pictureProblem)
        *pictureProblem = problem;
    return t;
}
