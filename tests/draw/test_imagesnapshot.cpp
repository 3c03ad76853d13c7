// SPDX-License-Identifier: GPL-3.0-or-later
#include "draw/images.h"
#include "../common/sitebuilder.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Checks that a snapshot filled on the main thread lets a worker thread read device and plan
// pictures without decoding anything. The pictures are added first, then the caches are emptied,
// and only then does the worker ask for them inside a scope. The image budget and the type library
// outlive a single test, so teardown resets both.
class ImageSnapshot : public ::testing::Test {
protected:
    void TearDown() override
    {
        TypeLibrary().Clear();
        SetDecodedImageBudget(kDefaultDecodedImageBudget);
    }
};

} // namespace

TEST_F(ImageSnapshot, AnswersOnItsThreadWithoutTouchingTheCaches)
{
    TSiteFixture s;
    s.Floor->SetPlan(EncodedImage(300, 200, 0xFF102030), u".png"_s);
    TDeviceType* t = AddImageType(EncodedImage(400, 40, 0xFF3060A0));
    TDeviceType* other = AddImageType(EncodedImage(200, 20, 0xFF00A000));
    TPatchPanel* p = AddPanel(s.Rack, u"PP"_s, 1, 24);
    p->TypeId = t->Id;

    TImageSnapshot snap;
    snap.AddType(t);
    snap.AddFloor(s.Floor);
    // The caches may drop everything afterwards; the snapshot keeps its pictures.
    SetDecodedImageBudget(0);
    t->SetImageCache(nullptr);
    s.Floor->SetPlanCache(nullptr);
    // Read after the snapshot is filled, so that only a decode caused by the worker would change
    // the count.
    const int decodes = ImageDecodeCount();

    const QImage* front = nullptr;
    const QImage* plan = nullptr;
    // Starts non-null, so a null afterwards proves that the lookup itself answered null for the
    // type left out of the snapshot.
    const QImage* notTaken = reinterpret_cast<const QImage*>(1);
    QSize planSize;
    std::thread worker([&] {
        const TImageSnapshotScope scope(snap);
        front = PanelBitmap(p);
        plan = PlanBitmap(s.Floor);
        planSize = PlanImageSize(s.Floor);
        notTaken = DeviceTypeBitmap(other);
    });
    worker.join();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->size(), QSize(400, 40));
    EXPECT_EQ(front->pixel(5, 5), 0xFF3060A0u);
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(planSize, QSize(300, 200));
    EXPECT_EQ(notTaken, nullptr); // never decoded off the user interface thread
    EXPECT_EQ(ImageDecodeCount(), decodes);
    EXPECT_EQ(t->ImageCache(), nullptr);

    // Without a scope the thread uses the caches as before.
    EXPECT_NE(PanelBitmap(p), nullptr);
    // The type's cache was emptied above, so this one lookup has to decode again.
    EXPECT_EQ(ImageDecodeCount(), decodes + 1);
}
