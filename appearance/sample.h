// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "model/node.h"

#include <QByteArray>

#include <memory>

// The ready-made sample site an empty data folder receives: a building with two floors, a
// generated floor plan with 16 placed outlets, a 19" rack with patch panel, cable bar and switch,
// and a 10" wall cabinet. Marked modified, without a file. Used by the main window's folder
// loading.
std::unique_ptr<TSite> SampleSite();

// The PNG encoding of the generated 1600 × 1000 sample floor plan. Draws text, so it needs the
// QGuiApplication (as SampleSite does).
QByteArray SamplePlanImage();
