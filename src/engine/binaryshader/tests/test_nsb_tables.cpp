// The code tables of the binary shader files and the three ways a state group is applied.
#include "NSBTestFiles.h"
#include "engine/binaryshader/NSBShaderLib.h"
#include "engine/dx9renderer/NiD3DRenderStateGroup.h"
#include "engine/dx9renderer/NiD3DTextureStage.h"
#include "engine/dx9renderer/NiDX9RendererLibrary.h"
#include "engine/main/NiInit.h"

namespace
{
// Runs each test body between NiInit and NiShutdown. GoogleTest builds a new fixture per test, and
// a body's locals are destroyed before TearDown, so the groups held by unique_ptr are gone before
// the library shuts down.
class NSBTables : public ::testing::Test
{
protected:
    void SetUp() override { NiInit(); }
    void TearDown() override { NiShutdown(); }
};
} // namespace

TEST_F(NSBTables, RenderStateValueRules)
{
    struct Case
    {
        // The code selects the render state and also the rule by which the value is translated, so
        // both go into the value call.
        ui32x m_uiCode, m_uiValue;
        bool m_bAccepted;
        // m_uiState is checked even for a refused value: code 0 must still give state 23 when
        // value 8 is rejected. m_uiResult counts only in accepted rows, and its 0 elsewhere is
        // filler.
        ui32x m_uiState, m_uiResult;
    };
    // Several codes appear twice to pin the edge of their range: code 28 takes 3 but refuses 4,
    // and code 67 refuses 4 but takes 7 and 8. Results need not keep the order of the inputs, as
    // code 33 turns 3 into 4 and 4 into 3.
    const Case akCases[] = {
        {0, 7, true, 23, 8},        {0, 8, false, 23, 0},       {5, 12, true, 19, 13},     {6, 13, false, 20, 0},
        {77, 2, true, 22, 3},       {17, 4, true, 171, 5},      {28, 3, true, 35, 3},      {28, 4, false, 35, 0},
        {33, 3, true, 128, 4},      {33, 4, true, 128, 3},      {137, 7, true, 205, 7},    {40, 8, false, 135, 0},
        {73, 2, true, 7, 2},        {63, 2, false, 163, 0},     {67, 7, true, 151, 255},   {67, 8, true, 151, 256},
        {67, 4, false, 151, 0},     {107, 5, true, 172, 5},     {107, 4, false, 172, 0},   {14, 0x1234, true, 57, 0x1234},
        {141, 9, true, 209, 9},     {68, 0xFF00FF, true, 34, 0xFF00FF},
    };
    for (const Case &rk : akCases)
    {
        // Names the failing row, since all rows share the same assertion lines. Code 33 with value
        // 3 shows as 33003; a value above 999 runs into the code digits, so code 14 with 0x1234
        // (4660) shows as 18660.
        SCOPED_TRACE(rk.m_uiCode * 1000 + rk.m_uiValue);
        EXPECT_EQ(NSBStateGroup::TranslateRenderState(rk.m_uiCode), rk.m_uiState);
        // Reset for each row, so a result left by the previous row cannot satisfy this one.
        ui32x uiResult = 0;
        EXPECT_EQ(NSBStateGroup::TranslateRenderStateValue(rk.m_uiCode, rk.m_uiValue, uiResult), rk.m_bAccepted);
        if (rk.m_bAccepted)
        {
            EXPECT_EQ(uiResult, rk.m_uiResult);
        }
    }
    for (ui32x uiCode : {18u, 26u, 45u, 53u, 70u, 76u, 84u, 101u, 105u, 118u, 142u, 0xFFFFFFFFu})
        EXPECT_EQ(NSBStateGroup::TranslateRenderState(uiCode), ui32x(NSBStateGroup::NO_TRANSLATION)) << uiCode;
}

TEST_F(NSBTables, TextureStageSamplerAndPackingRules)
{
    struct Case
    {
        const char *m_pcWhat;
        // Stage and sampler translation have the same signature, so one table and one loop can
        // drive both.
        bool (*m_pfn)(ui32x, ui32x, ui32x &);
        ui32x m_uiCode, m_uiValue;
        bool m_bAccepted;
        ui32x m_uiResult;
    };
    // An unknown high part does not by itself cause a refusal: for code 16, 0x70000002 is accepted
    // as plain 2, while 0x30000001 keeps its high part and becomes 0x30001.
    const Case akCases[] = {
        {"colour op", &NSBStateGroup::TranslateTextureStageValue, 0, 25, true, 26},
        {"colour op past the table", &NSBStateGroup::TranslateTextureStageValue, 0, 26, false, 0},
        {"texture, alpha replicate", &NSBStateGroup::TranslateTextureStageValue, 2, 0x40000005, true, 0x22},
        {"diffuse complemented", &NSBStateGroup::TranslateTextureStageValue, 3, 0x80000001, true, 0x10},
        {"argument 0x7FFFFFFF", &NSBStateGroup::TranslateTextureStageValue, 1, 0x7FFFFFFF, false, 0},
        {"argument code 7", &NSBStateGroup::TranslateTextureStageValue, 6, 7, false, 0},
        {"argument code 0x0FFFFFFF", &NSBStateGroup::TranslateTextureStageValue, 8, 0x0FFFFFFF, false, 0},
        {"reflection vector", &NSBStateGroup::TranslateTextureStageValue, 16, 0x30000001, true, 0x30001},
        {"unknown generation", &NSBStateGroup::TranslateTextureStageValue, 16, 0x70000002, true, 2},
        {"projected 3 coordinates", &NSBStateGroup::TranslateTextureStageValue, 17, 0x103, true, 0x103},
        {"transform flags 5", &NSBStateGroup::TranslateTextureStageValue, 17, 5, false, 0},
        {"bump matrix", &NSBStateGroup::TranslateTextureStageValue, 10, 0x3F800000, true, 0x3F800000},
        {"address mirror once", &NSBStateGroup::TranslateSamplerValue, 2, 4, true, 5},
        {"address 5", &NSBStateGroup::TranslateSamplerValue, 0, 5, false, 0},
        {"magnification pyramidal", &NSBStateGroup::TranslateSamplerValue, 4, 4, true, 6},
        {"mip gaussian", &NSBStateGroup::TranslateSamplerValue, 6, 5, true, 7},
        {"filter 6", &NSBStateGroup::TranslateSamplerValue, 5, 6, false, 0},
        {"anisotropy", &NSBStateGroup::TranslateSamplerValue, 9, 16, true, 16},
        {"sampler code 13", &NSBStateGroup::TranslateSamplerValue, 13, 0, false, 0},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        ui32x uiResult = 0;
        EXPECT_EQ(rk.m_pfn(rk.m_uiCode, rk.m_uiValue, uiResult), rk.m_bAccepted);
        if (rk.m_bAccepted)
        {
            EXPECT_EQ(uiResult, rk.m_uiResult);
        }
    }
    // Code 9 has no stage state, which is why the group test below uses it as the entry to be
    // skipped.
    EXPECT_EQ(NSBStateGroup::TranslateTextureStageState(9), ui32x(NSBStateGroup::NO_TRANSLATION));
    EXPECT_EQ(NSBStateGroup::TranslateTextureStageState(18), ui32x(NSBStateGroup::NO_TRANSLATION));
    EXPECT_EQ(NSBStateGroup::TranslateTextureStageState(17), 24u);
    // Pairs of input code and expected packing type. The results close up over gaps in the input:
    // 5 gives 5, 6 gives 0xFFFFFFFF for no type, and 7 gives 6.
    const ui32x aauiPacking[][2] = {{0, 0}, {5, 5}, {6, 0xFFFFFFFF}, {7, 6}, {9, 7}, {11, 9}, {13, 10}, {20, 8}, {26, 16}, {27, 0xFFFFFFFF}};
    for (const auto &rk : aauiPacking)
        EXPECT_EQ(NSBStateGroup::TranslatePackingType(rk[0]), rk[1]) << rk[0];
}

TEST_F(NSBTables, GroupsApplySkippingUntranslatableAndAttributeEntries)
{
    // Render states: code 18 skipped, an attribute-bound entry never applied, the save flag kept.
    std::unique_ptr<NSBStateGroup> spGroup = NSBTest_Group({{0, 18, 1, ""}, {2, 7, 1, "Write"}, {1, 33, 3, ""}, {0, 1, 3, ""}});
    NiD3DRenderStateGroup kTarget;
    // Succeeds although two of the four entries are not applied, so skipping an entry is not a
    // failure.
    ASSERT_TRUE(spGroup->SetupRenderStates(&kTarget));
    ui32x uiValue = 0;
    bool bSave = false;
    EXPECT_FALSE(kTarget.GetRenderState(14, uiValue, bSave));
    // From the entry {1, 33, 3}: value 3 becomes 4 and the leading 1 comes back as the save flag.
    // ASSERT stops here if the state is missing, because the next checks would read stale
    // variables.
    ASSERT_TRUE(kTarget.GetRenderState(128, uiValue, bSave));
    EXPECT_EQ(uiValue, 4u);
    EXPECT_TRUE(bSave);
    ASSERT_TRUE(kTarget.GetRenderState(25, uiValue, bSave));
    EXPECT_EQ(uiValue, 4u);
    EXPECT_FALSE(bSave);
    // Adding the counts for both flag values covers saved and unsaved states alike. The total of 2
    // shows that the skipped entries left nothing behind under another state number.
    EXPECT_EQ(kTarget.GetStateCount(false) + kTarget.GetStateCount(true), 2u);
    NSBStateGroup kEmpty;
    // The target still holds two states from above, so the false result reflects the empty group
    // and not the target.
    EXPECT_FALSE(kEmpty.SetupRenderStates(&kTarget));

    // Stage and sampler states into a texture stage's group.
    NiD3DTextureStage *pkStage = NiD3DTextureStage::CreateNewStage();
    std::unique_ptr<NSBStateGroup> spStages = NSBTest_Group({{0, 2, 0x40000005, ""}, {1, 16, 0x30000001, ""}, {0, 9, 1, ""}});
    // Sampler code 13 is refused by the translation, so two of these three entries reach the
    // stage, and the setup call must still return true.
    std::unique_ptr<NSBStateGroup> spSamplers = NSBTest_Group({{0, 4, 4, ""}, {1, 0, 1, ""}, {0, 13, 0, ""}});
    EXPECT_TRUE(spStages->SetupTextureStageStates(pkStage));
    EXPECT_TRUE(spSamplers->SetupSamplerStates(pkStage));
    ASSERT_TRUE(pkStage->GetGroup()->GetStageState(2, uiValue, bSave));
    EXPECT_EQ(uiValue, 0x22u);
    // Code 16 arrives as stage state 11, with its value translated to 0x30001 and its save flag
    // kept.
    ASSERT_TRUE(pkStage->GetGroup()->GetStageState(11, uiValue, bSave));
    EXPECT_EQ(uiValue, 0x30001u);
    EXPECT_TRUE(bSave);
    ASSERT_TRUE(pkStage->GetGroup()->GetSamplerState(4, uiValue, bSave));
    EXPECT_EQ(uiValue, 6u);
    ASSERT_TRUE(pkStage->GetGroup()->GetSamplerState(0, uiValue, bSave));
    EXPECT_EQ(uiValue, 2u);
    EXPECT_EQ(pkStage->GetGroup()->GetSamplerStateCount(true) + pkStage->GetGroup()->GetSamplerStateCount(false), 2u);
    // Gives back the reference held since CreateNewStage. It has to follow the last use of
    // GetGroup and come before TearDown calls NiShutdown.
    pkStage->DecRefCount();
}
