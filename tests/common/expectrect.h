// SPDX-License-Identifier: GPL-3.0-or-later
// Rectangle comparison for the layout tests of the drawing code.
#pragma once

#include <QRectF>
#include <gtest/gtest.h>

inline void ExpectRect(const QRectF& r, double l, double t, double rr, double b, double eps = 1e-3)
{
    EXPECT_NEAR(r.left(), l, eps);
    EXPECT_NEAR(r.top(), t, eps);
    EXPECT_NEAR(r.right(), rr, eps);
    EXPECT_NEAR(r.bottom(), b, eps);
}

inline void ExpectRect(const QRectF& r, const QRectF& e, double eps = 1e-3)
{
    ExpectRect(r, e.left(), e.top(), e.right(), e.bottom(), eps);
}
