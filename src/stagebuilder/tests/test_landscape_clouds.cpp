// Mountain clouds around the snow line, and the quad tree that groups them.
#include "engine/main/NiProperty.h"
#include "engine/main/NiTexturingProperty.h"
#include "engine/particle/NiParticleSystem.h"
#include "stagebuilder/QuadTree.h"
#include "stagebuilder/StageData.h"
#include "stagebuilder/tests/LandscapeFixture.h"
#include <cmath>
#include <functional>
#include <vector>

using namespace LandscapeFixture;

namespace
{

// ---- quad tree ----

std::vector<CQuadTreeItem> fn_vecGrid(i32x _iSide, f32x _fStep)
{
    // The last member numbers the items column by column from 0 to _iSide * _iSide - 1, so each
    // one is distinct. The grid starts at the origin.
    std::vector<CQuadTreeItem> vecItems;
    for (i32x x = 0; x < _iSide; ++x)
        for (i32x y = 0; y < _iSide; ++y)
            vecItems.push_back({f32x(x) * _fStep, f32x(y) * _fStep, 0.0f, x * _iSide + y});
    return vecItems;
}

size_t fn_uiCount(const CQuadTreeCell &_roCell)
{
    // An inner cell can hold items of its own, because sparse children give theirs back, so its
    // list is counted as well as those of its four children.
    size_t ui = _roCell.m_vecItems.size();
    if (_roCell.m_a_poChildren)
        for (i32x i = 0; i < 4; ++i)
            ui += fn_uiCount(_roCell.m_a_poChildren[i]);
    return ui;
}

TEST(QuadTree, FewItemsStayInTheRoot)
{
    NiInit();
    CQuadTree oTree;
    oTree.fnBuild(fn_vecGrid(3, 1.0f), 200);
    EXPECT_EQ(oTree.m_poRoot->m_vecItems.size(), 9u);
    EXPECT_EQ(oTree.m_poRoot->m_a_poChildren, nullptr);
    // Three items a side at step 1 stand at 0, 1 and 2, so the box ends at 2.
    EXPECT_EQ(oTree.m_poRoot->oMax.x, 2.0f);
}

TEST(QuadTree, DenseChildrenSplitAgainSparseOnesGiveBack)
{
    NiInit();
    CQuadTree oTree;
    // 32 x 32 = 1024 items evenly: 256 per child, each above 200 and split again.
    oTree.fnBuild(fn_vecGrid(32, 1.0f), 200);
    ASSERT_NE(oTree.m_poRoot->m_a_poChildren, nullptr);
    EXPECT_EQ(fn_uiCount(*oTree.m_poRoot), 1024u);
    for (i32x i = 0; i < 4; ++i)
    {
        EXPECT_NE(oTree.m_poRoot->m_a_poChildren[i].m_a_poChildren, nullptr) << i;
        // The scene nodes mirror the cells: each child's node hangs directly below the root's
        // node.
        EXPECT_EQ(oTree.m_poRoot->m_a_poChildren[i].m_spNode->GetParent(), oTree.m_poRoot->m_spNode.GetRaw());
    }

    // 910 items at one corner and 90 in child 2: child 2 gives its 90 back.
    std::vector<CQuadTreeItem> vecItems;
    // These fill x from 0 to 2.9 and y from 0 to 3.0, well inside the low corner of the box.
    for (i32x i = 0; i < 910; ++i)
        vecItems.push_back({f32x(i % 30) * 0.1f, f32x(i / 30) * 0.1f, 0.0f, i});
    for (i32x i = 0; i < 90; ++i)
        vecItems.push_back({1.0f + f32x(i % 9) * 0.1f, 90.0f + f32x(i / 9), 0.0f, 1000 + i});
    // This lone item stretches the box to 100 x 100, which puts the middle at 50 and leaves the 90
    // items at y 90 to 99 in a different child from the 910. It is given back too, so the root
    // ends up with 90 + 1 = 91 items.
    vecItems.push_back({100.0f, 100.0f, 0.0f, -1});
    CQuadTree oSparse;
    oSparse.fnBuild(vecItems, 200);
    ASSERT_NE(oSparse.m_poRoot->m_a_poChildren, nullptr);
    EXPECT_TRUE(oSparse.m_poRoot->m_a_poChildren[2].m_vecItems.empty());
    EXPECT_EQ(oSparse.m_poRoot->m_vecItems.size(), 91u);

    // Items at one spot never split, whatever the limit.
    CQuadTree oSame;
    oSame.fnBuild(std::vector<CQuadTreeItem>(50, CQuadTreeItem{5.0f, 5.0f, 0.0f, 0}), 2);
    EXPECT_EQ(oSame.m_poRoot->m_vecItems.size(), 50u);
}

TEST(QuadTree, ItemsOnTheSharedBorderGoToTheLowerChild)
{
    NiInit();
    CQuadTree oTree;
    std::vector<CQuadTreeItem> vecItems;
    for (i32x i = 0; i < 8; ++i)
        vecItems.push_back({5.0f, f32x(i) * 0.1f, 0.0f, i}); // x = min x + hx
    vecItems.push_back({0.0f, 0.0f, 0.0f, 8});
    vecItems.push_back({10.0f, 10.0f, 0.0f, 9});
    oTree.fnBuild(vecItems, 4);
    ASSERT_NE(oTree.m_poRoot->m_a_poChildren, nullptr);
    // The box runs from 0 to 10, so its middle is x = 5, where the eight items stand. With the
    // item at the origin that makes 9. The whole subtree is counted, since 9 is above the limit of
    // 4 and the child may have split again.
    EXPECT_EQ(fn_uiCount(oTree.m_poRoot->m_a_poChildren[0]), 9u);
}

// ---- clouds ----

class CloudTest : public LandscapeTest
{
protected:
    // The clouds read the stage's chosen sky light.
    void SetUp() override
    {
        LandscapeTest::SetUp();
        m_spStage = new StageData;
        // The stage points at the fixture's own light, so a test can change the cloud settings
        // through m_oSky right up to its call of fnCreateClouds.
        m_spStage->m_poSkyLight = &m_oSky;
    }
    std::unique_ptr<Landscape> fn_poStaged() { return fn_poMake(5120.0f, 0, 0, m_spStage); }

    NiPointer<StageData> m_spStage;
    CSkyLight m_oSky;

    // Collects the particle systems in depth-first order, however many nodes lie between them and
    // the starting object. The tests thus don't depend on how the quad tree nests its cells.
    std::vector<NiParticleSystem *> fn_vecSystems(NiAVObject *_pkObject)
    {
        std::vector<NiParticleSystem *> vecSystems;
        // A std::function rather than a plain lambda, because the walk has to call itself through
        // the captured reference.
        std::function<void(NiAVObject *)> fn_vWalk = [&](NiAVObject *pk) {
            if (auto *pkSystem = NiDynamicCast<NiParticleSystem>(pk))
                vecSystems.push_back(pkSystem);
            // A node's slots can be empty, so each is tested before the walk goes down into it.
            if (auto *pkNode = NiDynamicCast<NiNode>(pk))
                for (ui32x i = 0; i < pkNode->GetSlotCount(); ++i)
                    if (pkNode->GetAt(i))
                        fn_vWalk(pkNode->GetAt(i));
        };
        fn_vWalk(_pkObject);
        return vecSystems;
    }
    // _uiCount vertices in the band, the rest flat at 0.
    std::unique_ptr<Landscape> fn_poBand(ui32x _uiCount, f32x _fHeight = 400.0f)
    {
        auto poLandscape = fn_poStaged();
        fn_vFlat(*poLandscape, 0.0f);
        // Raised vertices are three apart on both axes, 50 to a column: number 149 lands at x = 2
        // * 3 = 6, y = 49 * 3 = 147. This keeps them clear of the vertices around (200, 200) that
        // a test sets itself.
        for (ui32x i = 0; i < _uiCount; ++i)
            poLandscape->fnSetHeight(i32x(i / 50) * 3, i32x(i % 50) * 3, _fHeight);
        m_oSky.m_fCloudAlpha = 0.6f;
        m_oSky.m_fCloudBrightness = 0.7f;
        return poLandscape;
    }
};

TEST_F(CloudTest, OneSystemForAFewVerticesInTheBand)
{
    auto poLandscape = fn_poBand(150);
    poLandscape->fnSetHeight(200, 200, 340.0f); // exactly the band's lower edge: no cloud
    // The upper edge is left out like the lower one. Of the three extra vertices only the one at
    // 341 counts, which gives 150 + 1 = 151 particles.
    poLandscape->fnSetHeight(200, 201, 460.0f);
    poLandscape->fnSetHeight(200, 202, 341.0f); // one more
    poLandscape->fnCreateClouds();
    ASSERT_TRUE(poLandscape->m_spFogEmitterNode);
    EXPECT_STREQ(poLandscape->m_spFogEmitterNode->GetName(), "Fog Emitter Pos");
    EXPECT_EQ(poLandscape->m_spFogEmitterNode->GetParent(), m_spScene.GetRaw());
    std::vector<NiParticleSystem *> vecSystems = fn_vecSystems(poLandscape->m_spFogEmitterNode);
    ASSERT_EQ(vecSystems.size(), 1u);
    NiParticleSystem *pkSystem = vecSystems[0];
    NiPSysData *pkData = pkSystem->GetPSysData();
    ASSERT_EQ(pkData->GetActiveVertexCount(), 151u);
    EXPECT_EQ(pkSystem->GetModifierByName("FogBound"), nullptr);
    EXPECT_GT(pkData->GetBound().GetRadius(), 0.0f); // computed before the modifier left
    EXPECT_NE(pkSystem->GetModifierByName("ParticleFogEmitter"), nullptr);
    EXPECT_EQ(pkSystem->GetControllerHead(), nullptr);
    EXPECT_TRUE(pkSystem->GetWorldSpace());
    f32x fRadius = 40.0f; // tile width 20 + tile depth 20
    for (ui16x us = 0; us < 151; ++us)
    {
        const NiColorA &rk = pkData->GetColors()[us];
        EXPECT_EQ(rk.r, 0.7f);
        EXPECT_EQ(rk.g, 0.7f);
        EXPECT_EQ(rk.b, 0.7f);
        // Alpha may differ from particle to particle, between the floor of 0.1 and the sky's cloud
        // alpha of 0.6, while the colour is the same brightness for each.
        EXPECT_GE(rk.a, 0.1f);
        EXPECT_LE(rk.a, 0.6f);
        // A cloud sits half a radius above its vertex: 400 + 20 = 420 for the band and 341 + 20 =
        // 361 for the extra vertex.
        f32x z = pkData->GetVertices()[us].z;
        EXPECT_TRUE(z == 400.0f + fRadius / 2.0f || z == 341.0f + fRadius / 2.0f) << us << " " << z;
    }
}

TEST_F(CloudTest, LowCloudAlphaGivesTheMinimum)
{
    auto poLandscape = fn_poBand(10);
    // Set after fn_poBand, which writes 0.6. The value lies below the floor of 0.1, so there is no
    // range left to vary in and each particle gets exactly 0.1.
    m_oSky.m_fCloudAlpha = 0.05f;
    poLandscape->fnCreateClouds();
    std::vector<NiParticleSystem *> vecSystems = fn_vecSystems(poLandscape->m_spFogEmitterNode);
    ASSERT_EQ(vecSystems.size(), 1u);
    for (ui16x us = 0; us < 10; ++us)
        EXPECT_FLOAT_EQ(vecSystems[0]->GetPSysData()->GetColors()[us].a, 0.1f);
}

TEST_F(CloudTest, SharedPropertiesInOrder)
{
    auto poLandscape = fn_poBand(5);
    poLandscape->fnCreateClouds();
    ASSERT_TRUE(poLandscape->m_spFogEmitterNode);
    std::vector<i32x> vecTypes;
    NiPropertyList &rkList = poLandscape->m_spFogEmitterNode->GetPropertyList();
    // Reads the list from tail to head. GetPrev returns the property and also moves kPos on, which
    // becomes null after the head and ends the loop.
    for (NiTListIterator kPos = rkList.GetTailPos(); kPos;)
        vecTypes.push_back(rkList.GetPrev(kPos)->Type());
    EXPECT_EQ(vecTypes, (std::vector<i32x>{NiProperty::TEXTURING, NiProperty::VERTEX_COLOR, NiProperty::ALPHA,
                                           NiProperty::ZBUFFER}));
    auto *pkAlpha = NiDynamicCast<NiAlphaProperty>(poLandscape->m_spFogEmitterNode->GetProperty(NiProperty::ALPHA));
    EXPECT_TRUE(pkAlpha->GetAlphaTesting());
    EXPECT_EQ(pkAlpha->GetTestMode(), NiAlphaProperty::TEST_GREATER);
    auto *pkZ = NiDynamicCast<NiZBufferProperty>(poLandscape->m_spFogEmitterNode->GetProperty(NiProperty::ZBUFFER));
    EXPECT_TRUE(pkZ->GetZBufferTest());
    // With the depth test on and depth writing off, nearer solid geometry hides the clouds, but a
    // cloud does not cut out the transparent ones drawn after it.
    EXPECT_FALSE(pkZ->GetZBufferWrite());
    EXPECT_EQ(pkZ->GetTestFunction(), NiAlphaProperty::TEST_LESSEQUAL);
    // No "StageEditor/MountainCloud.dds" here: untextured.
    auto *pkTexturing =
        NiDynamicCast<NiTexturingProperty>(poLandscape->m_spFogEmitterNode->GetProperty(NiProperty::TEXTURING));
    EXPECT_EQ(pkTexturing->GetBaseMap(), nullptr);
}

TEST_F(CloudTest, NoNodeWithoutAQualifyingVertexOrWithoutCloudAlpha)
{
    // With a count of 0 the terrain stays flat at 0, far below the band, although the cloud alpha
    // is 0.6.
    auto poNone = fn_poBand(0);
    poNone->fnCreateClouds();
    EXPECT_FALSE(poNone->m_spFogEmitterNode);
    auto poClear = fn_poBand(20);
    m_oSky.m_fCloudAlpha = 0.0f;
    poClear->fnCreateClouds();
    EXPECT_FALSE(poClear->m_spFogEmitterNode);
    // Without a stage, or before a sky light is chosen, there is no cloud alpha either.
    m_oSky.m_fCloudAlpha = 0.6f;
    // All vertices lie in the band here, so the missing stage is the only thing that can prevent
    // the clouds.
    auto poUnstaged = fn_poMake();
    fn_vFlat(*poUnstaged, 400.0f);
    poUnstaged->fnCreateClouds();
    EXPECT_FALSE(poUnstaged->m_spFogEmitterNode);
    m_spStage->m_poSkyLight = nullptr;
    // The 20 vertices of poClear still qualify and the alpha is back at 0.6, so this call depends
    // on the missing sky light alone.
    poClear->fnCreateClouds();
    EXPECT_FALSE(poClear->m_spFogEmitterNode);
    EXPECT_EQ(m_spScene->GetChildCount(), 0u);
}

TEST_F(CloudTest, ManyVerticesSplitIntoCells)
{
    auto poLandscape = fn_poStaged();
    fn_vFlat(*poLandscape, 400.0f);
    m_oSky.m_fCloudAlpha = 0.5f;
    poLandscape->fnCreateClouds();
    std::vector<NiParticleSystem *> vecSystems = fn_vecSystems(poLandscape->m_spFogEmitterNode);
    ASSERT_GT(vecSystems.size(), 1u);
    size_t uiTotal = 0;
    for (NiParticleSystem *pkSystem : vecSystems)
        uiTotal += pkSystem->GetPSysData()->GetActiveVertexCount();
    // 5120 / 20 = 256 tiles a side make 257 x 257 = 66049 vertices, all in the band. An equal sum
    // over the systems shows that the split neither loses a vertex nor adds one.
    EXPECT_EQ(uiTotal, 257u * 257u);
}

}
