// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The width of a button in a row of buttons under a view or a list (the main window's device and
// floor tools, the type editor's rows): Nominal × 1.15 rounded to the nearest integer, halves to
// the even neighbour. In integers: 1.15 has no exact binary form, and 170 × 1.15 must give 196.
constexpr int RowButtonWidth(int nominal)
{
    const int scaled = nominal * 115;
    int w = scaled / 100;
    const int rest = scaled % 100;
    if (rest > 50 || (rest == 50 && w % 2 != 0))
        ++w;
    return w;
}
