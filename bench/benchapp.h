// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one application object of the benchmarks (widgets need a QApplication, painting a GUI
// application), made on first use on the offscreen platform unless told otherwise.
void EnsureGui();
