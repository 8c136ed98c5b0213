// Render-state groups: the saved and unsaved lists, applying and restoring through the cache,
// and the pools of groups and entries.
#include "engine/dx9renderer/NiD3DRenderStateGroup.h"
#include "engine/dx9renderer/NiDX9RenderState.h"
#include "engine/main/NiInit.h"
#include <gtest/gtest.h>

TEST(RenderStateGroup, EntriesMoveBetweenTheListsWithTheirSaveFlag)
{
    // The engine's shutdown empties the pools: the group is taken and given back while it runs.
    NiInit();
    NiD3DRenderStateGroup *pkGroup = NiD3DRenderStateGroup::CreateNewGroup();
    ASSERT_TRUE(pkGroup->IsPooled());
    pkGroup->SetRenderState(D3DRS_ZENABLE, 0, false);
    pkGroup->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE, true);
    pkGroup->SetRenderState(D3DRS_ALPHAREF, 7, false);
    EXPECT_EQ(pkGroup->GetStateCount(false), 2u);
    EXPECT_EQ(pkGroup->GetStateCount(true), 1u);
    pkGroup->SetRenderState(D3DRS_ZENABLE, 1, true);
    EXPECT_EQ(pkGroup->GetStateCount(false), 1u);
    EXPECT_EQ(pkGroup->GetStateCount(true), 2u);
    ui32x uiValue = 0;
    bool bSave = false;
    ASSERT_TRUE(pkGroup->GetRenderState(D3DRS_ZENABLE, uiValue, bSave));
    EXPECT_EQ(uiValue, 1u);
    EXPECT_TRUE(bSave);
    ASSERT_TRUE(pkGroup->GetRenderState(D3DRS_ALPHAREF, uiValue, bSave));
    EXPECT_FALSE(bSave);
    EXPECT_FALSE(pkGroup->GetRenderState(D3DRS_FOGENABLE, uiValue, bSave));

    // Applied: unsaved states are set, saved ones remember the cache's value and come back.
    NiDX9RenderState::CreateParams kParams;
    NiDX9RenderStatePtr spCache = NiDX9RenderState::Create(kParams);
    spCache->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    pkGroup->SetRenderStates(spCache);
    EXPECT_EQ(spCache->GetRenderState(D3DRS_CULLMODE), ui32x(D3DCULL_NONE));
    EXPECT_EQ(spCache->GetRenderState(D3DRS_ALPHAREF), 7u);
    pkGroup->RestoreRenderStates(spCache);
    EXPECT_EQ(spCache->GetRenderState(D3DRS_CULLMODE), ui32x(D3DCULL_CW));
    EXPECT_EQ(spCache->GetRenderState(D3DRS_ALPHAREF), 7u);
    spCache = nullptr;

    ui32x uiFreeEntries = NiD3DRenderStateGroup::GetFreeEntryCount();
    ui32x uiFreeGroups = NiD3DRenderStateGroup::GetFreeGroupCount();
    NiD3DRenderStateGroup::ReleaseGroup(pkGroup);
    EXPECT_EQ(NiD3DRenderStateGroup::GetFreeEntryCount(), uiFreeEntries + 3);
    EXPECT_EQ(NiD3DRenderStateGroup::GetFreeGroupCount(), uiFreeGroups + 1);
    EXPECT_EQ(NiD3DRenderStateGroup::CreateNewGroup(), pkGroup);
    EXPECT_EQ(pkGroup->GetStateCount(true) + pkGroup->GetStateCount(false), 0u);
    NiD3DRenderStateGroup::ReleaseGroup(pkGroup);

    // A group of its own is deleted, its entries go back to the pool.
    NiD3DRenderStateGroup *pkOwn = new NiD3DRenderStateGroup;
    pkOwn->SetRenderState(D3DRS_ZENABLE, 0, false);
    uiFreeEntries = NiD3DRenderStateGroup::GetFreeEntryCount();
    NiD3DRenderStateGroup::ReleaseGroup(pkOwn);
    EXPECT_EQ(NiD3DRenderStateGroup::GetFreeEntryCount(), uiFreeEntries + 1);
    NiD3DRenderStateGroup::ShutdownPools();
    EXPECT_EQ(NiD3DRenderStateGroup::GetFreeGroupCount(), 0u);
    NiShutdown();
}

TEST(RenderStateGroup, PoolsGrowInDoublingBlocks)
{
    std::vector<NiD3DRenderStateGroup *> kGroups;
    for (ui32x ui = 0; ui < 9; ui++)
        kGroups.push_back(NiD3DRenderStateGroup::CreateNewGroup());
    // 8 from the first block, the ninth from a block of 16.
    EXPECT_EQ(NiD3DRenderStateGroup::GetFreeGroupCount(), 15u);
    for (ui32x ui = 0; ui < 17; ui++)
        kGroups[0]->SetRenderState(ui, ui, false);
    EXPECT_EQ(NiD3DRenderStateGroup::GetFreeEntryCount(), 31u);
    for (NiD3DRenderStateGroup *pk : kGroups)
        NiD3DRenderStateGroup::ReleaseGroup(pk);
    EXPECT_EQ(NiD3DRenderStateGroup::GetFreeGroupCount(), 24u);
    EXPECT_EQ(NiD3DRenderStateGroup::GetFreeEntryCount(), 48u);
    NiD3DRenderStateGroup::ShutdownPools();
}
