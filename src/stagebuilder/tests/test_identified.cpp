// Identified objects: free-ID queries, lookups that leave null entries, registration and
// removal when two objects claim one ID.
#include "stagebuilder/Identified.h"
#include <gtest/gtest.h>
#include <memory>

namespace
{
// One manager serves all the tests here, so the fixture swaps in an empty one before and after
// each, or IDs would carry over.
CIDManager s_oTestManager;

class CTestIdentified : public CIdentified
{
public:
    // Unregistering belongs in this destructor: once the base destructor runs, a virtual call no
    // longer reaches this class's fnGetIDManager.
    ~CTestIdentified() override { fnUnregister(); }
    CIDManager &fnGetIDManager() override { return s_oTestManager; }
};

class IdentifiedObjects : public testing::Test
{
protected:
    void SetUp() override { s_oTestManager = CIDManager(); }
    void TearDown() override { s_oTestManager = CIDManager(); }
};
} // namespace

TEST_F(IdentifiedObjects, FreeIDFollowsTheHighestKeySeen)
{
    EXPECT_EQ(s_oTestManager.s_fn_iGetFreeID(), 1u);
    auto poFour = std::make_unique<CTestIdentified>();
    auto poNine = std::make_unique<CTestIdentified>();
    poFour->fnRegister(4);
    poNine->fnRegister(9);
    EXPECT_EQ(poFour->s_fn_iGetFreeID(), 10u);
    poNine.reset();
    EXPECT_EQ(s_oTestManager.fnGetMap().count(9), 0u);
    // Only key 4 is left, yet the answer stays 10: the highest key is remembered, not worked out
    // again from the remaining entries.
    EXPECT_EQ(s_oTestManager.s_fn_iGetFreeID(), 10u);
    poFour.reset();
    EXPECT_TRUE(s_oTestManager.fnGetMap().empty());
    // An empty map starts the numbering again at 1.
    EXPECT_EQ(s_oTestManager.s_fn_iGetFreeID(), 1u);
}

TEST_F(IdentifiedObjects, AFailedLookupLeavesANullEntryThatCounts)
{
    EXPECT_EQ(CIdentified::s_fn_Find(12, s_oTestManager), nullptr);
    ASSERT_EQ(s_oTestManager.fnGetMap().count(12), 1u);
    EXPECT_EQ(s_oTestManager.fnGetMap().at(12), nullptr);
    // The null entry counts as a key, so the next free ID is 12 + 1 = 13.
    EXPECT_EQ(s_oTestManager.s_fn_iGetFreeID(), 13u);
    // Keys compare as unsigned.
    EXPECT_EQ(CIdentified::s_fn_Find(0x80000000u, s_oTestManager), nullptr);
    EXPECT_EQ(s_oTestManager.s_fn_iGetFreeID(), 0x80000001u);
}

TEST_F(IdentifiedObjects, RegisterFindAndTakeOver)
{
    CTestIdentified oFirst, oSecond;
    EXPECT_EQ(oFirst.m_ID, 0u);
    oFirst.fnRegister(3);
    EXPECT_EQ(oFirst.fnGetID(), 3u);
    EXPECT_EQ(CIdentified::s_fn_Find(3, s_oTestManager), &oFirst);
    oSecond.fnRegister(3);
    EXPECT_EQ(CIdentified::s_fn_Find(3, s_oTestManager), &oSecond);
}

TEST_F(IdentifiedObjects, DestroyingAReplacedObjectKeepsItsSuccessorsEntry)
{
    auto poFirst = std::make_unique<CTestIdentified>();
    CTestIdentified oSecond;
    poFirst->fnRegister(5);
    oSecond.fnRegister(5);
    // The first object still carries ID 5, but the entry now points to oSecond, so unregistering
    // must not erase it.
    poFirst.reset();
    EXPECT_EQ(CIdentified::s_fn_Find(5, s_oTestManager), &oSecond);
}

TEST_F(IdentifiedObjects, ANewIDLeavesNoEntryUnderTheOldOne)
{
    {
        CTestIdentified oObject;
        oObject.fnRegister(2);
        oObject.fnRegister(6);
        // count() adds no entry, whereas s_fn_Find(2) would leave a null one and spoil the empty
        // check below.
        EXPECT_EQ(s_oTestManager.fnGetMap().count(2), 0u);
        EXPECT_EQ(CIdentified::s_fn_Find(6, s_oTestManager), &oObject);
    }
    EXPECT_TRUE(s_oTestManager.fnGetMap().empty());
}

TEST_F(IdentifiedObjects, UnregisteredObjectsLeaveTheMapAlone)
{
    CIdentified *poNull = CIdentified::s_fn_Find(1, s_oTestManager);
    EXPECT_EQ(poNull, nullptr);
    {
        CTestIdentified oUnregistered;
    }
    // The single entry is the null left by looking up 1.
    EXPECT_EQ(s_oTestManager.fnGetMap().size(), 1u);
}
