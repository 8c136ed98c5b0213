// Properties of race objects and the five-second period counter.
#include "IRS_TestSupport.h"
#include "inraceserver/IRS2_PropertyManager.h"
#include "inraceserver/IRS2_SplineActor.h"
#include <cmath>

using namespace IRS_Test;

namespace
{
// Checks a store that holds an int, a float and a rider pointer under each index, and a counter of
// five-second periods. The store tests compare the fn_uiReports count before and after a read,
// because reading an unset value gives zero or null and is reported the first time only. The rider
// class is there to supply an address to store. The period counter is static, so its state
// outlives a test, and its test resets it both first and last.
class CActor : public IRS2_CSplineActor
{
public:
    CActor() : IRS2_CSplineActor(eSplineActorKind_Cyclist, 0.7f, 0.7f, 1.0f, 1.5f) {}
    void m_fn_vGetForce(f32x &, f32x &, f32x) override {}
};
} // namespace

TEST(PropertyManager, ANewObjectReadsZeroWithOneWarningPerKindAndIndex)
{
    IRS2_PropertyManager oObject;
    for (i32x i = 0; i < ePropertyType_Number; ++i)
    {
        const ePropertyType eIndex = ePropertyType(i);
        ui32x uiBefore = fn_uiReports();
        EXPECT_EQ(oObject.m_fn_iGetIntProperty(eIndex), 0);
        EXPECT_EQ(oObject.m_fn_fGetFloatProperty(eIndex), 0.0f);
        EXPECT_EQ(oObject.m_fn_poGetCyclistProperty(eIndex), nullptr);
        // One report per getter: the warning is remembered for each kind of an index. A mark
        // shared by the three kinds would give 1 here.
        EXPECT_EQ(fn_uiReports() - uiBefore, 3u) << g_a24_szPropertyTypeName[i];
        // The second read of each is silent.
        uiBefore = fn_uiReports();
        EXPECT_EQ(oObject.m_fn_iGetIntProperty(eIndex), 0);
        EXPECT_EQ(oObject.m_fn_fGetFloatProperty(eIndex), 0.0f);
        EXPECT_EQ(oObject.m_fn_poGetCyclistProperty(eIndex), nullptr);
        EXPECT_EQ(fn_uiReports(), uiBefore) << g_a24_szPropertyTypeName[i];
    }
}

TEST(PropertyManager, TheThreeKindsOfAnIndexAreIndependent)
{
    IRS2_PropertyManager oObject;
    CActor oRider;
    // 2147483647 has no exact float, the nearest being 2147483648, so an int kept as a float would
    // read back changed.
    EXPECT_EQ(oObject.m_fn_vSetIntProperty(ePropertyType_MountainClassif, 2147483647), ePropertyType_MountainClassif);
    EXPECT_EQ(oObject.m_fn_iGetSetFlags(ePropertyType_MountainClassif), IRS2_PropertyManager::m_iIntSet);
    ui32x uiBefore = fn_uiReports();
    EXPECT_EQ(oObject.m_fn_iGetIntProperty(ePropertyType_MountainClassif), 2147483647);
    EXPECT_EQ(fn_uiReports(), uiBefore);
    // The int set leaves the float and the pointer of that index unset: each reads with a report.
    EXPECT_EQ(oObject.m_fn_fGetFloatProperty(ePropertyType_MountainClassif), 0.0f);
    EXPECT_EQ(fn_uiReports(), uiBefore + 1);
    EXPECT_EQ(oObject.m_fn_poGetCyclistProperty(ePropertyType_MountainClassif), nullptr);
    EXPECT_EQ(fn_uiReports(), uiBefore + 2);

    EXPECT_EQ(oObject.m_fn_vSetCyclistProperty(ePropertyType_Pilote, &oRider), ePropertyType_Pilote);
    EXPECT_EQ(oObject.m_fn_vSetFloatProperty(ePropertyType_Pilote, 2.5f), ePropertyType_Pilote);
    EXPECT_EQ(oObject.m_fn_vSetIntProperty(ePropertyType_Pilote, -7), ePropertyType_Pilote);
    uiBefore = fn_uiReports();
    EXPECT_EQ(oObject.m_fn_poGetCyclistProperty(ePropertyType_Pilote), &oRider);
    EXPECT_EQ(oObject.m_fn_fGetFloatProperty(ePropertyType_Pilote), 2.5f);
    EXPECT_EQ(oObject.m_fn_iGetIntProperty(ePropertyType_Pilote), -7);
    EXPECT_EQ(fn_uiReports(), uiBefore);
    // One bit per kind: with pointer, float and int all set, the mask is 7.
    EXPECT_EQ(oObject.m_fn_iGetSetFlags(ePropertyType_Pilote), 7);
    // A neighbouring index is untouched.
    EXPECT_EQ(oObject.m_fn_iGetSetFlags(ePropertyType_WantedPilote), 0);
}

TEST(PropertyManager, ABadIndexIsReportedAndTouchesNothingOutside)
{
    IRS2_PropertyManager oObject;
    const ui32x uiBefore = fn_uiReports();
    oObject.m_fn_vSetIntProperty(ePropertyType(24), 5);
    oObject.m_fn_vSetFloatProperty(ePropertyType(-1), 5.0f);
    EXPECT_GE(fn_uiReports(), uiBefore + 2);
}

TEST(PropertyManager, TheFiveSecondCounter)
{
    IRS2_PropertyManager::s_fn_vResetPeriodCounter();
    IRS2_PropertyManager::s_fn_vAdvancePeriodCounter(12.0f);
    EXPECT_FLOAT_EQ(IRS2_PropertyManager::s_fn_fGetPeriodTimeLeft(), 3.0f);
    // From a left time of 0, a step of 12 s gives -12, and adding 5 three times gives 3: three
    // periods and 3 s left. Taking the count also clears it, hence the 0 of the second call.
    EXPECT_EQ(IRS2_PropertyManager::s_fn_iTakeElapsedPeriods(), 3);
    EXPECT_EQ(IRS2_PropertyManager::s_fn_iTakeElapsedPeriods(), 0);

    // Race steps: 0.5 s steps count one period every ten steps once the first has passed.
    IRS2_PropertyManager::s_fn_vResetPeriodCounter();
    i32x iPeriods = 0;
    for (i32x i = 0; i < 40; ++i)
    {
        IRS2_PropertyManager::s_fn_vAdvancePeriodCounter(0.5f);
        iPeriods += IRS2_PropertyManager::s_fn_iTakeElapsedPeriods();
    }
    // Steps 1, 11, 21 and 31 take the left time below zero and back up to 4.5. Step 40 ends on 0,
    // which does not yet count a period. Since 0.5 is exact in binary, no rounding shifts these
    // steps.
    EXPECT_EQ(iPeriods, 4);
    EXPECT_FLOAT_EQ(IRS2_PropertyManager::s_fn_fGetPeriodTimeLeft(), 0.0f);

    // A NaN step is reported and counts nothing; the counter goes on afterwards.
    const ui32x uiBefore = fn_uiReports();
    IRS2_PropertyManager::s_fn_vAdvancePeriodCounter(std::nanf(""));
    EXPECT_EQ(fn_uiReports(), uiBefore + 1);
    EXPECT_EQ(IRS2_PropertyManager::s_fn_iTakeElapsedPeriods(), 0);
    // The left time is still 0 from the 40 steps, so one more second falls below it and counts a
    // period. A NaN stored in the left time would spoil this.
    IRS2_PropertyManager::s_fn_vAdvancePeriodCounter(1.0f);
    EXPECT_EQ(IRS2_PropertyManager::s_fn_iTakeElapsedPeriods(), 1);
    IRS2_PropertyManager::s_fn_vResetPeriodCounter();
}
