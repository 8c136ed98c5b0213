// Texture stage-state groups: the two slots and their counts, application through the
// render-state cache against the stage limit, and the block pool.
#include "engine/dx9renderer/NiD3DPass.h"
#include "engine/dx9renderer/NiD3DTextureStageGroup.h"
#include "engine/dx9renderer/NiDX9RenderState.h"
#include "engine/main/NiInit.h"
#include <gtest/gtest.h>

// The last argument of SetStageState picks the slot, and GetStageStateCount reads the slot named
// by the same flag. Moving one state back and forth shows that setting it in one slot takes it out
// of the other.
TEST(StageGroup, EachStateLivesInOneSlotAndTheLastSettingIsReported)
{
    NiD3DTextureStageGroup kGroup;
    kGroup.SetStageState(D3DTSS_TEXTURETRANSFORMFLAGS, 2, true);
    EXPECT_EQ(kGroup.GetStageStateCount(true), 1u);
    kGroup.SetStageState(D3DTSS_TEXTURETRANSFORMFLAGS, 3, false);
    EXPECT_EQ(kGroup.GetStageStateCount(true), 0u);
    EXPECT_EQ(kGroup.GetStageStateCount(false), 1u);
    // These starting values differ from the expected 3 and false, so a lookup that wrote nothing
    // would fail the checks.
    ui32x uiValue = 0;
    bool bSave = true;
    ASSERT_TRUE(kGroup.GetStageState(D3DTSS_TEXTURETRANSFORMFLAGS, uiValue, bSave));
    EXPECT_EQ(uiValue, 3u);
    EXPECT_FALSE(bSave);
    kGroup.SetStageState(D3DTSS_TEXTURETRANSFORMFLAGS, 4, true);
    ASSERT_TRUE(kGroup.GetStageState(D3DTSS_TEXTURETRANSFORMFLAGS, uiValue, bSave));
    EXPECT_EQ(uiValue, 4u);
    EXPECT_TRUE(bSave);
    // A value replaced in its own slot does not count twice.
    kGroup.SetStageState(D3DTSS_TEXTURETRANSFORMFLAGS, 5, true);
    EXPECT_EQ(kGroup.GetStageStateCount(true), 1u);
    EXPECT_EQ(kGroup.GetStageStateCount(false), 0u);

    // Out of range states are ignored and never found.
    kGroup.SetStageState(33, 1, false);
    kGroup.SetSamplerState(14, 1, false);
    EXPECT_FALSE(kGroup.GetStageState(33, uiValue, bSave));
    EXPECT_FALSE(kGroup.GetSamplerState(14, uiValue, bSave));
    // D3DTSS_COLOROP is a valid state that was not set here; the lookup reports it just like one
    // out of range.
    EXPECT_FALSE(kGroup.GetStageState(D3DTSS_COLOROP, uiValue, bSave));
    kGroup.SetSamplerState(13, 7, false);
    EXPECT_EQ(kGroup.GetSamplerStateCount(false), 1u);
    kGroup.ClearSamplerStates();
    EXPECT_EQ(kGroup.GetSamplerStateCount(false), 0u);
    EXPECT_FALSE(kGroup.GetSamplerState(13, uiValue, bSave));
    kGroup.ClearStageStates();
    EXPECT_FALSE(kGroup.GetStageState(D3DTSS_TEXTURETRANSFORMFLAGS, uiValue, bSave));
}

TEST(StageGroup, StagesPastTheLimitGetOnlyTheirSamplerStates)
{
    NiInit();
    NiDX9RenderState::CreateParams kParams;
    NiDX9RenderStatePtr spState = NiDX9RenderState::Create(kParams);
    NiD3DTextureStageGroup::SetRenderState(spState);
    NiD3DPass::SetMaxTextureStages(2);
    NiD3DTextureStageGroup kGroup;
    // One state goes in with the flag false and the other with true, so the checks on stage 1 pass
    // only if Apply sends both slots.
    kGroup.SetStageState(D3DTSS_COLOROP, D3DTOP_MODULATE2X, false);
    kGroup.SetSamplerState(D3DSAMP_MAGFILTER - 1, D3DTEXF_POINT, true);
    struct Case
    {
        ui32x m_uiStage;
        bool m_bStageStates;
    } akCases[] = {{1, true}, {3, false}};
    for (const Case &rk : akCases)
    {
        EXPECT_EQ(kGroup.Apply(rk.m_uiStage), 0u);
        // With a limit of 2, stage 1 must hold D3DTOP_MODULATE2X, while stage 3 must merely not
        // hold it; its actual value is left open.
        EXPECT_EQ(spState->GetTextureStageState(rk.m_uiStage, D3DTSS_COLOROP) == D3DTOP_MODULATE2X, rk.m_bStageStates) << rk.m_uiStage;
        EXPECT_EQ(spState->GetSamplerState(rk.m_uiStage, D3DSAMP_MAGFILTER - 1), ui32x(D3DTEXF_POINT)) << rk.m_uiStage;
    }
    // The stage limit and the render state are class-wide, so both are reset for the tests that
    // follow, the render state before NiShutdown.
    NiD3DPass::SetMaxTextureStages(8);
    NiD3DTextureStageGroup::SetRenderState(nullptr);
    spState = nullptr;
    NiShutdown();
}

TEST(StageGroup, ThePoolGrowsInDoublingBlocksAndTakesEachGroupBackOnce)
{
    NiD3DTextureStageGroup::CreatePool();
    std::vector<NiD3DTextureStageGroup *> kTaken;
    for (ui32x ui = 0; ui < 8; ui++)
        kTaken.push_back(NiD3DTextureStageGroup::GetFreeGroup());
    EXPECT_EQ(NiD3DTextureStageGroup::GetBlockCount(), 1u);
    EXPECT_EQ(NiD3DTextureStageGroup::GetFreeCount(), 0u);
    EXPECT_TRUE(kTaken[0]->IsInUse());
    // The ninth group makes a block of 16.
    kTaken.push_back(NiD3DTextureStageGroup::GetFreeGroup());
    EXPECT_EQ(NiD3DTextureStageGroup::GetBlockCount(), 2u);
    // The new 16 less the one handed out leaves 15, and the grow count has already doubled to 32
    // for the next block.
    EXPECT_EQ(NiD3DTextureStageGroup::GetFreeCount(), 15u);
    EXPECT_EQ(NiD3DTextureStageGroup::GetGrowCount(), 32u);

    kTaken[0]->SetStageState(D3DTSS_COLOROP, 4, false);
    NiD3DTextureStageGroup::ReleaseGroup(kTaken[0]);
    // The repeated release must change nothing: the free count goes from 15 to 16, not to 17.
    NiD3DTextureStageGroup::ReleaseGroup(kTaken[0]);
    EXPECT_EQ(NiD3DTextureStageGroup::GetFreeCount(), 16u);
    EXPECT_EQ(kTaken[0]->GetStageStateCount(false), 0u);
    EXPECT_FALSE(kTaken[0]->IsInUse());
    // A group that never came from the pool is not taken in.
    NiD3DTextureStageGroup kOwn;
    NiD3DTextureStageGroup::ReleaseGroup(&kOwn);
    EXPECT_EQ(NiD3DTextureStageGroup::GetFreeCount(), 16u);
    // The group released last is handed out first, and kOwn has not taken its place.
    EXPECT_EQ(NiD3DTextureStageGroup::GetFreeGroup(), kTaken[0]);
    // Nine groups are still handed out here. The pool goes regardless, so the pointers in kTaken
    // must not be followed afterwards.
    NiD3DTextureStageGroup::DestroyPool();
    EXPECT_EQ(NiD3DTextureStageGroup::GetBlockCount(), 0u);
    EXPECT_EQ(NiD3DTextureStageGroup::GetFreeCount(), 0u);
}
