// The typed handle table: live lookups, stale and foreign handles, reuse.
#include "basic/Handle.h"
#include <gtest/gtest.h>
#include <vector>

// Checks the table that hands out 32-bit handles for object pointers, each under a kind: creation,
// lookup by handle, search by object, and release. The table outlives a single test, so each test
// releases the handles it creates. The objects are plain locals, since only their addresses are
// compared.
TEST(Handle, LiveHandleNamesItsObjectOnlyForItsKind)
{
    int iObject = 0, iOther = 0;
    ui32x uiHandle = Handle_fn_uiCreate(&iObject, Handle_eKind_File);
    ASSERT_NE(uiHandle, 0u);
    // A live handle stays positive when read as a signed number, so its top bit is never set.
    EXPECT_GT((i32x)uiHandle, 0);
    EXPECT_EQ(Handle_fn_poGet<int>(uiHandle, Handle_eKind_File), &iObject);
    EXPECT_EQ(Handle_fn_pGet(uiHandle, Handle_eKind_Any), &iObject);
    EXPECT_EQ(Handle_fn_pGet(uiHandle, Handle_eKind_Buffer), nullptr);
    EXPECT_EQ(Handle_fn_eGetKind(uiHandle), Handle_eKind_File);
    EXPECT_EQ(Handle_fn_uiFind(&iObject, Handle_eKind_File), uiHandle);
    EXPECT_EQ(Handle_fn_uiFind(&iOther, Handle_eKind_File), 0u);
    EXPECT_TRUE(Handle_fn_bRelease(uiHandle));
    // A second release of the same handle is refused and reported as false.
    EXPECT_FALSE(Handle_fn_bRelease(uiHandle));
}

TEST(Handle, ValuesThatNameNothingReadAsNull)
{
    const ui32x a_uiValues[] = {0, 1, 2, 255, 256, 0x40000000u, 0x400FFFFFu, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x80000001u};
    for (ui32x uiValue : a_uiValues)
    {
        EXPECT_EQ(Handle_fn_pGet(uiValue, Handle_eKind_Any), nullptr) << uiValue;
        EXPECT_EQ(Handle_fn_eGetKind(uiValue), Handle_eKind_None);
        EXPECT_FALSE(Handle_fn_bRelease(uiValue));
    }
    // A null object gets no handle, so a null lookup result can only mean that the handle names
    // nothing.
    EXPECT_EQ(Handle_fn_uiCreate(nullptr, Handle_eKind_File), 0u);
}

TEST(Handle, ReleasedHandleStaysStaleWhenItsSlotIsReused)
{
    ui32x uiLive = Handle_fn_uiGetLiveCount();
    int a_iObjects[3];
    ui32x uiOld = Handle_fn_uiCreate(&a_iObjects[0], Handle_eKind_Test);
    Handle_fn_bRelease(uiOld);
    // Churn through slots so the old one is reused.
    std::vector<ui32x> oHandles;
    // All four are held at once before any is released, so the freed slot has several chances to
    // be handed out again, each time under a different value.
    for (int i = 0; i < 4; ++i)
        oHandles.push_back(Handle_fn_uiCreate(&a_iObjects[1], Handle_eKind_Test));
    for (ui32x uiHandle : oHandles)
    {
        EXPECT_NE(uiHandle, uiOld);
        Handle_fn_bRelease(uiHandle);
    }
    ui32x uiNew = Handle_fn_uiCreate(&a_iObjects[2], Handle_eKind_Test);
    // Were the old value valid again after reuse, it would now reach an object it was never
    // created for.
    EXPECT_EQ(Handle_fn_pGet(uiOld, Handle_eKind_Test), nullptr);
    EXPECT_EQ(Handle_fn_pGet(uiNew, Handle_eKind_Test), &a_iObjects[2]);
    Handle_fn_bRelease(uiNew);
    EXPECT_EQ(Handle_fn_uiGetLiveCount(), uiLive);
}

TEST(Handle, OneObjectMayHoldHandlesOfSeveralKinds)
{
    int iObject = 0;
    ui32x uiA = Handle_fn_uiCreate(&iObject, Handle_eKind_NetComponent);
    ui32x uiB = Handle_fn_uiCreate(&iObject, Handle_eKind_NetMessage);
    EXPECT_EQ(Handle_fn_uiFind(&iObject, Handle_eKind_NetComponent), uiA);
    EXPECT_EQ(Handle_fn_uiFind(&iObject, Handle_eKind_NetMessage), uiB);
    Handle_fn_bRelease(uiA);
    // The search matches object and kind together, so releasing one handle leaves the object's
    // other one in place.
    EXPECT_EQ(Handle_fn_uiFind(&iObject, Handle_eKind_NetComponent), 0u);
    EXPECT_EQ(Handle_fn_uiFind(&iObject, Handle_eKind_NetMessage), uiB);
    Handle_fn_bRelease(uiB);
}
