// Landscape constraints: defaults, IDs that never go back, and the checks of fnSetID.
#include "stagebuilder/LandscapeConstraint.h"
#include "basic/Assert.h"
#include <gtest/gtest.h>

namespace
{
// Checks how constraints enter and leave the static map from ID to constraint, and how free IDs
// are handed out. Map and ID state outlive a single test, so the tests drop their pointers to
// empty the map and work from a queried ID instead of a fixed number. Misuse is measured by
// counting assert reports around one action, which lets the test go on and look at the map
// afterwards.
ui32x fn_uiReportsDuring(void (*_pfAction)(CLandscapeConstraint &), CLandscapeConstraint &_roConstraint)
{
    // The count is read after this reset and the result is a difference, so reports made earlier
    // don't enter into it.
    fn_vAssertResetSites();
    ui32x uiBefore = fn_uiAssertGetReportCount();
    _pfAction(_roConstraint);
    return fn_uiAssertGetReportCount() - uiBefore;
}
} // namespace

TEST(LandscapeConstraint, StartsAtTheOriginWithNoRadiusAndNoSea)
{
    CLandscapeConstraintPtr spConstraint = new CLandscapeConstraint();
    // Starts away from the origin, so the check fails if fnGetPosition leaves its argument
    // untouched.
    NiPoint3 kPosition(1, 1, 1);
    spConstraint->fnGetPosition(kPosition);
    EXPECT_EQ(kPosition, NiPoint3::ZERO);
    EXPECT_EQ(spConstraint->fnGetRadius(), 0.0f);
    EXPECT_EQ(spConstraint->fnGetSea(), 0);
    EXPECT_EQ(spConstraint->m_ID, 0u);
    spConstraint->fnSetPosition(NiPoint3(1, 2, 3));
    spConstraint->fnGetPosition(kPosition);
    EXPECT_EQ(kPosition, NiPoint3(1, 2, 3));
}

TEST(LandscapeConstraint, IDsNeverGoBack)
{
    ASSERT_TRUE(CLandscapeConstraint::m_mapID2Road.empty());
    ui32x uiFirst = CLandscapeConstraint::s_fn_iGetFreeID();
    CLandscapeConstraintPtr spFirst = new CLandscapeConstraint();
    spFirst->fnSetID(uiFirst);
    ui32x uiSecond = CLandscapeConstraint::s_fn_iGetFreeID();
    EXPECT_EQ(uiSecond, uiFirst + 1);
    CLandscapeConstraintPtr spSecond = new CLandscapeConstraint();
    spSecond->fnSetID(uiSecond);
    EXPECT_EQ(CLandscapeConstraint::m_mapID2Road.at(uiFirst), spFirst.GetRaw());
    EXPECT_EQ(CLandscapeConstraint::m_mapID2Road.at(uiSecond), spSecond.GetRaw());

    // The last query saw only the first key: the next stage's first constraint gets the
    // second one's ID, and nothing lower.
    spFirst = nullptr;
    spSecond = nullptr;
    EXPECT_TRUE(CLandscapeConstraint::m_mapID2Road.empty());
    EXPECT_EQ(CLandscapeConstraint::s_fn_iGetFreeID(), uiSecond);
    CLandscapeConstraintPtr spNext = new CLandscapeConstraint();
    spNext->fnSetID(CLandscapeConstraint::s_fn_iGetFreeID());
    EXPECT_EQ(spNext->m_ID, uiSecond);
    EXPECT_EQ(CLandscapeConstraint::s_fn_iGetFreeID(), uiSecond + 1);
    spNext = nullptr;
    // Here the query above did see the ID while it was registered, so the next free one stays
    // higher even though the map is empty again.
    EXPECT_EQ(CLandscapeConstraint::s_fn_iGetFreeID(), uiSecond + 1);
}

TEST(LandscapeConstraint, SetIDReportsMisuseAndRegistersAllTheSame)
{
    ui32x ID = CLandscapeConstraint::s_fn_iGetFreeID();
    CLandscapeConstraintPtr spFirst = new CLandscapeConstraint();
    // 0 is also the m_ID of a constraint that was never given one. Setting it is reported once,
    // yet the entry under key 0 is made and goes away with the constraint.
    EXPECT_EQ(fn_uiReportsDuring([](CLandscapeConstraint &_ro) { _ro.fnSetID(0); }, *spFirst), 1u);
    EXPECT_EQ(CLandscapeConstraint::m_mapID2Road.count(0), 1u);
    spFirst = nullptr;
    EXPECT_EQ(CLandscapeConstraint::m_mapID2Road.count(0), 0u);

    CLandscapeConstraintPtr spOwner = new CLandscapeConstraint();
    spOwner->fnSetID(ID);
    // The action is a plain function pointer, so the lambdas cannot capture ID; this static
    // carries it to them.
    static ui32x s_ID;
    s_ID = ID;
    CLandscapeConstraintPtr spDuplicate = new CLandscapeConstraint();
    EXPECT_EQ(fn_uiReportsDuring([](CLandscapeConstraint &_ro) { _ro.fnSetID(s_ID); }, *spDuplicate), 1u);
    EXPECT_EQ(CLandscapeConstraint::m_mapID2Road.at(ID), spDuplicate.GetRaw());
    // The constraint that lost its entry does not erase its successor's.
    spOwner = nullptr;
    EXPECT_EQ(CLandscapeConstraint::m_mapID2Road.at(ID), spDuplicate.GetRaw());

    // Giving a registered constraint another ID moves its entry: the old key disappears, so the
    // map does not keep two keys for it.
    EXPECT_EQ(fn_uiReportsDuring([](CLandscapeConstraint &_ro) { _ro.fnSetID(s_ID + 5); }, *spDuplicate), 1u);
    EXPECT_EQ(spDuplicate->m_ID, ID + 5);
    EXPECT_EQ(CLandscapeConstraint::m_mapID2Road.count(ID), 0u);
    spDuplicate = nullptr;
    EXPECT_TRUE(CLandscapeConstraint::m_mapID2Road.empty());
}
