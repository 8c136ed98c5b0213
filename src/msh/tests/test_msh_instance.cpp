// Instance groups resolved against files the writer puts in a temporary folder, and the
// lattices that bend their copies.
#include "MshExtraTools.h"
#include "basic/Assert.h"
#include "basic/Random.h"
#include "platform/Plat_Random.h"
#include <cmath>

using namespace msh_test;

namespace
{
// An animation of one LOD of one frame: one MESH module of one element of format 7 whose
// wedges lie in x -3..-2, y 1.5..2, z -2..0, with the normal (0, 0, 1).
i32x AddRigidAnimation(Msh_Scene &_roScene, const char *_szName, i32x _iMaterial)
{
    i32x iAnimation = _roScene.AddAnimation(_szName);
    Msh_CAnimation *poAnimation = _roScene.GetAnimation(iAnimation);
    Msh_CAnimationLod *poLod = poAnimation->GetLod(poAnimation->AddLod(0));
    poLod->SetNumFrames(1);
    Msh_CModule *poModule = poLod->GetModule(poLod->AddModule(_szName));
    BuildFormatsModule(poModule, {7}, 5);
    poModule->SetMaterial(0, _iMaterial, true);
    for (i32x w = 0; w < 5; ++w)
    {
        f32x a3_fNormal[3] = {0.0f, 0.0f, 1.0f};
        memcpy(poModule->m_doWedges + (size_t)w * 36 + 12, a3_fNormal, 12);
    }
    return iAnimation;
}

// The library: textures "bark" and "leafy", materials "leaf" (leafy), "bark" (bark) and
// "unused", animations "tree" and "rock" (bark) and "bush" (leaf).
void BuildLibrary(Msh_Scene &_roScene, i32x _iLeafBlending = 0)
{
    _roScene.GetTexture(_roScene.AddTexture("bark", 7))->SetFile("bark.tga", 0);
    _roScene.GetTexture(_roScene.AddTexture("leafy", 0))->SetFile("leafy.tga", 0);
    Msh_Material *poLeaf = _roScene.GetMaterial(_roScene.AddMaterial("leaf"));
    poLeaf->GetStage(0)->m_iTextureIndex = 1;
    poLeaf->SetBlendingMode(_iLeafBlending);
    Msh_Material *poBark = _roScene.GetMaterial(_roScene.AddMaterial("bark"));
    poBark->SetNumStages(2);
    poBark->GetStage(0)->m_iTextureIndex = 0;
    poBark->GetStage(1)->m_iTextureIndex = 1;
    _roScene.AddMaterial("unused");
    AddRigidAnimation(_roScene, "tree", 1);
    AddRigidAnimation(_roScene, "rock", 1);
    AddRigidAnimation(_roScene, "bush", 0);
}

CMatrix Translation(f32x _fX)
{
    CMatrix o;
    Msh_fn_vSetIdentity(o);
    o.m_a16_fData[12] = _fX;
    return o;
}

Msh_CInstanceGroup *AddGroup(Msh_Scene &_roScene, const char *_szFile, std::vector<const char *> _oReferences)
{
    Msh_CInstanceGroup *poGroup = _roScene.GetInstanceGroup(_roScene.AddInstanceGroup(_szFile));
    for (const char *sz : _oReferences)
        poGroup->AddReference(sz);
    return poGroup;
}

void AddPlaced(Msh_CInstanceGroup *_poGroup, i32x _iReference, f32x _fX)
{
    Msh_CInstance *po = _poGroup->AddInstance();
    po->SetType(Msh_EInstanceType_MATRIX);
    po->m_iReferenceIndex = _iReference;
    po->m_oMatrix = Translation(_fX);
}

const CVector s_oBoxMin{-4.0f, 1.0f, -3.0f}, s_oBoxMax{-1.0f, 3.0f, 1.0f};

Msh_CInstance *AddLatticeInstance(Msh_CInstanceGroup *_poGroup, i32x _iReference, i32x _iLevel)
{
    Msh_CInstance *po = _poGroup->AddInstance();
    po->SetType(Msh_EInstanceType_LATTICE);
    po->m_iReferenceIndex = _iReference;
    po->m_iLevel = _iLevel;
    po->GetLattice()->Size(2, 2, 2);
    FillRegularLattice(po->GetLattice(), s_oBoxMin, s_oBoxMax);
    return po;
}

class MshGroups : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_oFolder = ::testing::TempDir() + "msh_groups_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fn_iCreateDirectory(m_oFolder.c_str(), 0);
    }
    void Write(const Msh_Scene &_roScene, const char *_szName)
    {
        ASSERT_EQ(Msh_CWriter::m_fn_iSave(&_roScene, (m_oFolder + "/" + _szName).c_str(), false), 0);
    }
    void WriteLibrary(const char *_szName, i32x _iLeafBlending = 0)
    {
        Msh_Scene oLibrary(nullptr);
        BuildLibrary(oLibrary, _iLeafBlending);
        Write(oLibrary, _szName);
    }
    i32x LoadMain(Msh_Scene &_roScene, const Msh_Scene &_roBuilt)
    {
        Write(_roBuilt, "main.msh");
        return _roScene.m_fn_iLoad("main.msh", m_oFolder.c_str());
    }
    std::string m_oFolder;
};

const char *AnimationOf(const Msh_Scene &_roScene, i32x _iInstance)
{
    return _roScene.GetAnimation(_roScene.GetAnimationInstance(_iInstance)->GetAnimationIndex())->GetName();
}
} // namespace

TEST_F(MshGroups, PlacedCopiesBringTheirMaterialsAndTexturesOnceAndAdvanceTheRandomSequence)
{
    WriteLibrary("lib.msh");
    Msh_Scene oBuilt(nullptr);
    oBuilt.GetTexture(oBuilt.AddTexture("leafy", 0))->SetFile("mine.tga", 0);
    oBuilt.AddMaterial("leaf");
    AddRigidAnimation(oBuilt, "house", 0);
    Msh_CInstanceGroup *poGroup = AddGroup(oBuilt, "lib.msh", {"tree", "rock", "nothing", "bush"});
    AddPlaced(poGroup, 0, 5.0f);
    AddPlaced(poGroup, 1, 6.0f);
    AddPlaced(poGroup, 2, 7.0f);  // unresolved reference
    AddPlaced(poGroup, -1, 8.0f); // no reference
    AddPlaced(poGroup, 9, 9.0f);  // beyond the references
    AddPlaced(poGroup, 0, 10.0f);
    AddPlaced(poGroup, 3, 11.0f);

    Plat_fn_vSrand(1);
    std::vector<i32x> oSequence;
    for (i32x i = 0; i < 9; ++i)
        oSequence.push_back(Plat_fn_iRand());
    ASSERT_EQ(oSequence[0], 41);
    ASSERT_EQ(oSequence[1], 18467);

    Msh_Scene oRead(nullptr);
    fn_vRandSeed(1);
    ui32x uiBefore = fn_uiAssertGetReportCount();
    ASSERT_EQ(LoadMain(oRead, oBuilt), 0);
    EXPECT_EQ(Plat_fn_iRand(), oSequence[7]) << "one number per instance";
    EXPECT_GT(fn_uiAssertGetReportCount(), uiBefore) << "the unresolved reference is reported";
    ExpectSameGroups(oBuilt, oRead);

    ASSERT_EQ(oRead.GetNumAnimations(), 4);
    EXPECT_STREQ(oRead.GetAnimation(1)->GetName(), "tree");
    EXPECT_STREQ(oRead.GetAnimation(2)->GetName(), "rock");
    EXPECT_STREQ(oRead.GetAnimation(3)->GetName(), "bush");
    ASSERT_EQ(oRead.GetNumAnimationInstances(), 5);
    const char *a_szPlaced[] = {"house", "tree", "rock", "tree", "bush"};
    const f32x a_fX[] = {0.0f, 5.0f, 6.0f, 10.0f, 11.0f};
    for (i32x i = 0; i < 5; ++i)
    {
        EXPECT_STREQ(AnimationOf(oRead, i), a_szPlaced[i]);
        EXPECT_EQ(oRead.GetAnimationInstance(i)->GetMatrix().m_a16_fData[12], a_fX[i]);
    }
    // "leaf" and "leafy" were found by name; "bark" came once, its stages pointing at the
    // scene's textures; "unused" stayed behind.
    ASSERT_EQ(oRead.GetNumMaterials(), 2);
    ASSERT_EQ(oRead.GetNumTextures(), 2);
    EXPECT_STREQ(oRead.GetMaterial(1)->GetName(), "bark");
    EXPECT_EQ(oRead.GetMaterial(1)->GetNumStages(), 2);
    EXPECT_EQ(oRead.GetMaterial(1)->GetStage(0)->m_iTextureIndex, 1);
    EXPECT_EQ(oRead.GetMaterial(1)->GetStage(1)->m_iTextureIndex, 0);
    EXPECT_STREQ(oRead.GetTexture(1)->GetName(), "bark");
    EXPECT_STREQ(oRead.GetTexture(1)->GetStoredFile(0), "bark.tga");
    EXPECT_STREQ(oRead.GetTexture(0)->GetStoredFile(0), "mine.tga");
    EXPECT_EQ(oRead.GetAnimation(1)->GetLod(0)->GetModule(0)->GetMaterial(0), 1);
    EXPECT_EQ(oRead.GetAnimation(2)->GetLod(0)->GetModule(0)->GetMaterial(0), 1);
    EXPECT_EQ(oRead.GetAnimation(3)->GetLod(0)->GetModule(0)->GetMaterial(0), 0);
    // Copies are prelit with the default light: normal (0, 0, 1) takes the ambient half.
    const Msh_CModule *poTree = oRead.GetAnimation(1)->GetLod(0)->GetModule(0);
    EXPECT_NEAR(poTree->m_doWedges[24], 127, 1);
}

TEST_F(MshGroups, TwoGroupsOfOneFileShareTheCopyAndACrowdGroupGoesFirst)
{
    WriteLibrary("lib.msh");
    WriteLibrary("other.msh");
    WriteLibrary("PeopleAnims.msh", 3);
    Msh_Scene oBuilt(nullptr);
    AddPlaced(AddGroup(oBuilt, "lib.msh", {"tree"}), 0, 1.0f);
    AddPlaced(AddGroup(oBuilt, "lib.msh", {"tree"}), 0, 2.0f);
    AddPlaced(AddGroup(oBuilt, "PeopleAnims.msh", {"bush"}), 0, 3.0f);
    AddPlaced(AddGroup(oBuilt, "other.msh", {"tree"}), 0, 4.0f); // another file, the same name
    Msh_Scene oRead(nullptr);
    ASSERT_EQ(LoadMain(oRead, oBuilt), 0);
    EXPECT_STREQ(oRead.GetInstanceGroup(0)->GetFilename(), "PeopleAnims.msh");
    EXPECT_STREQ(oRead.GetInstanceGroup(2)->GetFilename(), "lib.msh");
    ASSERT_EQ(oRead.GetNumAnimations(), 2);
    ASSERT_EQ(oRead.GetNumAnimationInstances(), 4);
    EXPECT_STREQ(AnimationOf(oRead, 0), "bush");
    EXPECT_STREQ(AnimationOf(oRead, 1), "tree");
    EXPECT_STREQ(AnimationOf(oRead, 2), "tree");
    EXPECT_STREQ(AnimationOf(oRead, 3), "tree");
    // Swapped with the first group, not moved before it.
    EXPECT_EQ(oRead.GetAnimationInstance(1)->GetMatrix().m_a16_fData[12], 2.0f);
    EXPECT_EQ(oRead.GetAnimationInstance(2)->GetMatrix().m_a16_fData[12], 1.0f);
    // The crowd file's blending fix came with its material.
    EXPECT_EQ(oRead.GetMaterial(oRead.FindMaterial("leaf"))->GetBlendingMode(), 10);
}

TEST_F(MshGroups, AGroupOfTheScenesOwnAnimationsOnlyAddsInstances)
{
    Msh_Scene oBuilt(nullptr);
    oBuilt.AddMaterial("own");
    AddRigidAnimation(oBuilt, "house", 0);
    AddPlaced(AddGroup(oBuilt, nullptr, {"house"}), 0, 4.0f);
    Msh_Scene oRead(nullptr);
    ASSERT_EQ(LoadMain(oRead, oBuilt), 0);
    EXPECT_EQ(oRead.GetNumAnimations(), 1);
    EXPECT_EQ(oRead.GetNumMaterials(), 1);
    ASSERT_EQ(oRead.GetNumAnimationInstances(), 2);
    EXPECT_EQ(oRead.GetAnimationInstance(1)->GetAnimationIndex(), 0);
    EXPECT_EQ(oRead.GetAnimationInstance(1)->GetMatrix().m_a16_fData[12], 4.0f);
}

TEST_F(MshGroups, FilesThatNameThemselvesOrEachOtherAreNotLoadedAgain)
{
    {
        Msh_Scene oSelf(nullptr);
        AddRigidAnimation(oSelf, "me", 0);
        AddPlaced(AddGroup(oSelf, "self.msh", {"me"}), 0, 1.0f);
        Write(oSelf, "self.msh");
    }
    Msh_Scene oA(nullptr), oB(nullptr);
    AddRigidAnimation(oA, "ay", 0);
    AddPlaced(AddGroup(oA, "b.msh", {"bee"}), 0, 1.0f);
    AddRigidAnimation(oB, "bee", 0);
    AddPlaced(AddGroup(oB, "a.msh", {"ay"}), 0, 2.0f);
    Write(oA, "a.msh");
    Write(oB, "b.msh");

    Msh_Scene oSelfRead(nullptr);
    ui32x uiBefore = fn_uiAssertGetReportCount();
    ASSERT_EQ(oSelfRead.m_fn_iLoad("self.msh", m_oFolder.c_str()), 0);
    EXPECT_GT(fn_uiAssertGetReportCount(), uiBefore);
    EXPECT_EQ(oSelfRead.GetNumAnimations(), 1);
    EXPECT_EQ(oSelfRead.GetNumAnimationInstances(), 1) << "the group stays unresolved";

    Msh_Scene oARead(nullptr);
    ASSERT_EQ(oARead.m_fn_iLoad("a.msh", m_oFolder.c_str()), 0);
    ASSERT_EQ(oARead.GetNumAnimations(), 2);
    EXPECT_STREQ(oARead.GetAnimation(1)->GetName(), "bee");
    EXPECT_EQ(oARead.GetNumAnimationInstances(), 2);
}

namespace
{
struct SListener : Msh_CProgressListener
{
    void m_fn_vBegin(i32x _iTotal) override { m_oEvents.push_back(_iTotal); }
    void m_fn_vStep() override { m_oEvents.push_back(-1); }
    std::vector<i32x> m_oEvents;
};
} // namespace

TEST_F(MshGroups, ALatticeSectorMergesItsLevelsFromTheFirstLod)
{
    WriteLibrary("lib.msh");
    Msh_Scene oBuilt(nullptr);
    Msh_CInstanceGroup *poGroup = AddGroup(oBuilt, "lib.msh", {"tree"});
    for (i32x i = 0; i < 3; ++i)
        AddLatticeInstance(poGroup, 0, i);
    Msh_CInstanceSector *poSector = poGroup->AddInstanceSector("sector");
    const i32x a_iIndices[] = {0, 1, 2, 7, -3}; // the last two name no instance
    poSector->m_diInstances = (i32x *)Msh_fn_pAlloc(nullptr, sizeof(a_iIndices));
    memcpy(poSector->m_diInstances, a_iIndices, sizeof(a_iIndices));
    poSector->m_iNumInstance = poSector->m_iMaxInstance = 5;

    Msh_Scene oRead(nullptr);
    oRead.SetFirstLod(1);
    SListener oListener;
    oListener.m_iMode = 1;
    oRead.SetProgressListener(&oListener);
    ASSERT_EQ(LoadMain(oRead, oBuilt), 0);
    EXPECT_EQ(oListener.m_oEvents, (std::vector<i32x>{1, -1}));
    const Msh_CInstanceGroup *poReadGroup = oRead.GetInstanceGroup(0);
    EXPECT_EQ(poReadGroup->GetInstance(0)->m_iLevel, -1);
    EXPECT_EQ(poReadGroup->GetInstance(1)->m_iLevel, 0);
    EXPECT_EQ(poReadGroup->GetInstance(2)->m_iLevel, 1);
    ASSERT_EQ(poReadGroup->GetInstanceSector(0)->GetAnimationIndex(), 0);
    ASSERT_EQ(oRead.GetNumAnimationInstances(), 1);
    EXPECT_EQ(oRead.GetAnimationInstance(0)->GetMatrix().m_a16_fData[12], 0.0f);

    Msh_CAnimation *poAnimation = oRead.GetAnimation(0);
    EXPECT_STREQ(poAnimation->GetName(), "sector");
    ASSERT_EQ(poAnimation->GetNumLods(), 2);
    Msh_Scene oLibrary(nullptr);
    BuildLibrary(oLibrary);
    const ui8x *pSource = oLibrary.GetAnimation(0)->GetLod(0)->GetModule(0)->m_doWedges;
    for (i32x l = 0; l < 2; ++l)
    {
        Msh_CModule *poModule = poAnimation->GetLod(l)->GetModule(0);
        ASSERT_TRUE(poModule->m_bCompression);
        ASSERT_EQ(poModule->GetNumElements(), 1);
        ui32x uiFormat = poModule->GetWedgeFormat(0);
        EXPECT_EQ(uiFormat & MSH_WEDGE_NORMAL, 0u) << "no unwritten normal";
        ASSERT_EQ(poModule->GetWedgeCounts()[0], 5);
        std::vector<ui8x> oOut(5 * (size_t)Msh_fn_iGetWedgeSize(uiFormat));
        poModule->Decompress(0, 0, oOut.data());
        i32x iSize = Msh_fn_iGetWedgeSize(uiFormat), iColour = Msh_fn_iGetWedgeComponentOffset(uiFormat, MSH_WEDGE_COLOUR);
        for (i32x w = 0; w < 5; ++w)
        {
            f32x a3_fOut[3], a3_fIn[3];
            memcpy(a3_fOut, &oOut[(size_t)w * iSize], 12);
            memcpy(a3_fIn, pSource + (size_t)w * 36, 12);
            for (i32x k = 0; k < 3; ++k)
                EXPECT_NEAR(a3_fOut[k], a3_fIn[k], 1.0f / 128.0f) << "the regular lattice keeps the positions";
            // The default light's ambient half, within the 4-bit colour step.
            for (i32x k = 0; k < 3; ++k)
                EXPECT_NEAR(oOut[(size_t)w * iSize + iColour + k], 127, 17);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Lattices

TEST(MshLattice, ARegularLatticeKeepsEveryPositionAndNormal)
{
    Msh_Scene oScene(nullptr);
    i32x iAnimation = AddRigidAnimation(oScene, "thing", 0);
    Msh_CAnimation *poAnimation = oScene.GetAnimation(iAnimation);
    ui8x *pWedges = poAnimation->GetLod(0)->GetModule(0)->m_doWedges;
    const f32x a3_fSlanted[3] = {0.6f, 0.0f, -0.8f};
    memcpy(pWedges + 36 + 12, a3_fSlanted, 12);
    std::vector<ui8x> oBefore(pWedges, pWedges + 5 * 36);
    Msh_CLattice oLattice(&oScene);
    ASSERT_TRUE(oLattice.Size(4, 3, 2));
    FillRegularLattice(&oLattice, s_oBoxMin, s_oBoxMax);
    oLattice.DeformAnimation(poAnimation);
    for (size_t i = 0; i < 5 * 6; ++i)
    {
        size_t uiWedge = i / 6, uiField = i % 6;
        f32x fA, fB;
        memcpy(&fA, &oBefore[uiWedge * 36 + uiField * 4], 4);
        memcpy(&fB, pWedges + uiWedge * 36 + uiField * 4, 4);
        EXPECT_NEAR(fA, fB, 1e-5f) << uiWedge << " " << uiField;
    }
    for (size_t w = 0; w < 5; ++w)
        EXPECT_EQ(0, memcmp(&oBefore[w * 36 + 24], pWedges + w * 36 + 24, 12)) << "colour and uv untouched";
}

TEST(MshLattice, PointsOutsideTheBoxAreExtrapolatedFromTheBorderCells)
{
    Msh_Scene oScene(nullptr);
    Msh_CLattice oLattice(&oScene);
    ASSERT_TRUE(oLattice.Size(3, 2, 2));
    const f32x a3_fX[3] = {0.0f, 1.0f, 3.0f};
    for (i32x z = 0; z < 2; ++z)
        for (i32x y = 0; y < 2; ++y)
            for (i32x x = 0; x < 3; ++x)
                *oLattice.GetPoint(x, y, z) = CVector{a3_fX[x], (f32x)y, 2.0f * z};
    oLattice.ComputeAxisFrames();
    struct SCase
    {
        CVector m_oUnits;
        CVector m_oMapped;
    };
    const SCase a_oCases[] = {
        {{0.5f, 0.5f, 0.5f}, {1.0f, 0.5f, 1.0f}},
        {{0.75f, 0.0f, 1.0f}, {2.0f, 0.0f, 2.0f}},
        {{1.25f, 0.5f, 0.5f}, {4.0f, 0.5f, 1.0f}},    // beyond the last cell
        {{-0.25f, 0.5f, 0.5f}, {-0.5f, 0.5f, 1.0f}},  // before the first
        {{0.25f, 1.5f, -1.0f}, {0.5f, 1.5f, -2.0f}},  // a single-cell axis extends both ways
        {{0.25f, -2.0f, 3.0f}, {0.5f, -2.0f, 6.0f}},
    };
    for (const SCase &ro : a_oCases)
    {
        CVector oMapped, oNormal{0.0f, 0.0f, 1.0f};
        oLattice.MapPoint(ro.m_oUnits, oMapped, &oNormal);
        EXPECT_NEAR(oMapped.m_fX, ro.m_oMapped.m_fX, 1e-5f) << ro.m_oUnits.m_fX;
        EXPECT_NEAR(oMapped.m_fY, ro.m_oMapped.m_fY, 1e-5f) << ro.m_oUnits.m_fY;
        EXPECT_NEAR(oMapped.m_fZ, ro.m_oMapped.m_fZ, 1e-5f) << ro.m_oUnits.m_fZ;
        EXPECT_NEAR(oNormal.m_fZ, 1.0f, 1e-5f);
    }
}

TEST(MshLattice, OnlyRigidLodsAndUsableLatticesDeform)
{
    Msh_Scene oScene(nullptr);
    Msh_CAnimation *poAnimation = oScene.GetAnimation(AddRigidAnimation(oScene, "thing", 0));
    Msh_CLattice oLattice(&oScene);
    ASSERT_TRUE(oLattice.Size(2, 2, 2));
    FillRegularLattice(&oLattice, s_oBoxMin, CVector{-1.0f, 3.0f, 1.0f});
    // Moved away: a deformation would show.
    for (i32x i = 0; i < 8; ++i)
        oLattice.m_doPoints[i].m_fX += 10.0f;
    Msh_CAnimationLod *poLod = poAnimation->GetLod(0);
    poLod->SetNumFrames(2);
    ui32x uiBefore = fn_uiAssertGetReportCount();
    EXPECT_FALSE(oLattice.DeformLod(poLod, poAnimation->GetTransform()));
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 1) << "not a rigid body";
    poLod->SetNumFrames(1);
    f32x fX;
    memcpy(&fX, poLod->GetModule(0)->m_doWedges, 4);
    EXPECT_EQ(fX, -3.0f);

    struct SCase
    {
        i32x x, y, z;
        CVector m_oMax;
        bool m_bUsable;
    };
    for (const SCase &ro : {SCase{2, 2, 2, {-1.0f, 3.0f, 1.0f}, true}, SCase{1, 2, 2, {-1.0f, 3.0f, 1.0f}, false},
                            SCase{2, 2, 2, {-1.0f, 1.0f, 1.0f}, false}, SCase{2, 2, 2, {-4.0f, 3.0f, 1.0f}, false}})
    {
        Msh_CLattice oOther(&oScene);
        ASSERT_TRUE(oOther.Size(ro.x, ro.y, ro.z));
        if (ro.m_bUsable)
            FillRegularLattice(&oOther, s_oBoxMin, ro.m_oMax);
        oOther.GetSourceBox()[0] = s_oBoxMin;
        oOther.GetSourceBox()[1] = ro.m_oMax;
        EXPECT_EQ(oOther.IsUsable(), ro.m_bUsable);
        EXPECT_EQ(oOther.DeformLod(poLod, poAnimation->GetTransform()), ro.m_bUsable);
    }
    memcpy(&fX, poLod->GetModule(0)->m_doWedges, 4);
    EXPECT_NEAR(fX, -3.0f, 1e-5f);
}

namespace
{
// A file of one group of one instance whose record the step writes.
Bytes OneInstance(const std::function<void(Chk_CSave &)> &_roInstance)
{
    return TopLevel(9, 16, 1, [&](Chk_CSave &ro, i32x) {
        ro.vOpenChunk(17);
        ro.vOpenArray(1);
        ro.vOpenChunk(32);
        _roInstance(ro);
        ro.vCloseChunk(32);
        ro.vCloseArray();
        ro.vCloseChunk(17);
    });
}

void LatticeChunk(Chk_CSave &_roSave, i32x x, i32x y, i32x z, f32x _fFirst)
{
    i32x a3_i[3] = {x, y, z};
    std::vector<CVector> oPoints((size_t)std::max(x * y * z, 0), CVector{_fFirst, 0.0f, 0.0f});
    _roSave.vOpenChunk(34);
    _roSave.vWrite(a3_i, 12);
    if (!oPoints.empty())
        _roSave.vWrite(oPoints.data(), (ui32x)oPoints.size() * 12);
    _roSave.vCloseChunk(34);
}
} // namespace

TEST(MshInstanceFile, StrayAndDegenerateLatticeChunks)
{
    struct SCase
    {
        const char *m_szWhat;
        Bytes m_oBytes;
        std::function<void(const Msh_CInstance *)> m_oCheck;
    };
    const SCase a_oCases[] = {
        {"a second lattice chunk is ignored",
         OneInstance([](Chk_CSave &ro) {
             LatticeChunk(ro, 2, 2, 2, 1.0f);
             LatticeChunk(ro, 3, 2, 2, 5.0f);
         }),
         [](const Msh_CInstance *po) {
             ASSERT_NE(po->GetLattice()->m_doPoints, nullptr);
             EXPECT_EQ(po->GetLattice()->m_iNumDivisionX, 2);
             EXPECT_EQ(po->GetLattice()->m_doPoints[7].m_fX, 1.0f);
         }},
        {"box corners on a placed copy are skipped",
         OneInstance([](Chk_CSave &ro) {
             Floats(ro, 33, std::vector<f32x>(16, 2.0f));
             Floats(ro, 36, {1.0f, 2.0f, 3.0f});
             Floats(ro, 37, {4.0f, 5.0f, 6.0f});
             LatticeChunk(ro, 2, 2, 2, 1.0f);
         }),
         [](const Msh_CInstance *po) {
             EXPECT_EQ(po->GetType(), Msh_EInstanceType_MATRIX);
             EXPECT_EQ(po->GetLattice(), nullptr);
             EXPECT_EQ(po->m_oMatrix.m_a16_fData[5], 2.0f);
         }},
        {"a lattice of one point on an axis is refused",
         OneInstance([](Chk_CSave &ro) {
             LatticeChunk(ro, 1, 4, 4, 1.0f);
             Floats(ro, 36, {1.0f, 2.0f, 3.0f});
         }),
         [](const Msh_CInstance *po) {
             EXPECT_EQ(po->GetType(), Msh_EInstanceType_LATTICE);
             EXPECT_EQ(po->GetLattice()->m_doPoints, nullptr);
             EXPECT_FALSE(po->GetLattice()->IsUsable());
             EXPECT_EQ(po->GetLattice()->m_a2_oBox[0].m_fZ, 3.0f);
         }},
    };
    for (const SCase &ro : a_oCases)
    {
        Msh_Scene oScene(nullptr);
        ui32x uiBefore = fn_uiAssertGetReportCount();
        ASSERT_EQ(Load(oScene, ro.m_oBytes), 0) << ro.m_szWhat;
        EXPECT_GT(fn_uiAssertGetReportCount(), uiBefore) << ro.m_szWhat;
        ASSERT_EQ(oScene.GetNumInstanceGroups(), 1);
        ro.m_oCheck(oScene.GetInstanceGroup(0)->GetInstance(0));
    }
    // x * y * z in 64 bits, held to the chunk's bytes.
    for (const auto &roDivisions : {std::vector<i32x>{0x10000, 0x10000, 1}, {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF}, {2, 2, 3}, {-2, -2, 2}})
    {
        Bytes oBytes = OneInstance([&](Chk_CSave &ro) {
            ro.vOpenChunk(34);
            ro.vWrite(roDivisions.data(), 12);
            std::vector<CVector> oPoints(8);
            ro.vWrite(oPoints.data(), 8 * 12);
            ro.vCloseChunk(34);
        });
        Msh_Scene oScene(nullptr);
        EXPECT_EQ(Load(oScene, oBytes), MSH_C_iLoadErrorDamaged) << roDivisions[0];
        EXPECT_EQ(oScene.GetNumInstanceGroups(), 0);
    }
}

TEST(MshInstanceFile, GroupsComeBackAsWritten)
{
    Msh_Scene oBuilt(nullptr);
    Msh_CInstanceGroup *poGroup = AddGroup(oBuilt, "far/away.msh", {"one", "two"});
    AddPlaced(poGroup, 1, 3.0f);
    AddLatticeInstance(poGroup, 0, 2);
    Msh_CInstanceSector *poSector = poGroup->AddInstanceSector("s");
    poSector->m_diInstances = (i32x *)Msh_fn_pAlloc(nullptr, 8);
    poSector->m_diInstances[0] = 1;
    poSector->m_diInstances[1] = 0;
    poSector->m_iNumInstance = poSector->m_iMaxInstance = 2;
    AddGroup(oBuilt, nullptr, {});
    Bytes oFirst = Save(oBuilt);
    Msh_Scene oRead(nullptr);
    ASSERT_EQ(Load(oRead, oFirst), 0);
    ExpectSameGroups(oBuilt, oRead);
    // The unreadable file leaves every reference unresolved; the sector still gets its
    // (empty) animation and its instance.
    EXPECT_EQ(oRead.GetNumAnimations(), 1);
    EXPECT_STREQ(oRead.GetAnimation(0)->GetName(), "s");
    EXPECT_EQ(oRead.GetAnimation(0)->GetNumLods(), 0);
    EXPECT_EQ(oRead.GetNumAnimationInstances(), 1);
    EXPECT_EQ(oRead.GetInstanceGroup(0)->GetInstanceSector(0)->GetAnimationIndex(), 0);
    EXPECT_EQ(oRead.GetInstanceGroup(1)->m_szFilename, nullptr);
}

// Seeds of the fuzz target for splines, zones, curves, actors, sets and groups (written
// to ZV_MSH_SEED_DIR when it is set).
TEST(MshSeeds, ExtraSeedScenesLoad)
{
    struct SSeed
    {
        const char *m_szName;
        std::function<void(Msh_Scene &)> m_oBuild;
    };
    const SSeed a_oSeeds[] = {
        {"extras", [](Msh_Scene &_ro) { BuildExtrasScene(_ro); }},
        {"groups",
         [](Msh_Scene &_ro) {
             _ro.AddMaterial("m");
             AddRigidAnimation(_ro, "house", 0);
             Msh_CInstanceGroup *poOwn = AddGroup(_ro, nullptr, {"house", "missing"});
             AddPlaced(poOwn, 0, 1.0f);
             AddPlaced(poOwn, 1, 2.0f);
             AddLatticeInstance(poOwn, 0, 0);
             AddLatticeInstance(poOwn, 0, 1);
             Msh_CInstanceSector *poSector = poOwn->AddInstanceSector("sector");
             poSector->m_diInstances = (i32x *)Msh_fn_pAlloc(nullptr, 12);
             poSector->m_diInstances[0] = 2;
             poSector->m_diInstances[1] = 3;
             poSector->m_diInstances[2] = 0;
             poSector->m_iNumInstance = poSector->m_iMaxInstance = 3;
             AddPlaced(AddGroup(_ro, "lib.msh", {"tree"}), 0, 3.0f);
         }},
        {"profile",
         [](Msh_Scene &_ro) {
             FillSpline(_ro.GetSpline(), 6, 400.0f);
             Msh_CZoneEntry *po = _ro.GetSpline()->AddZone("PAVES")->AddEntry("cobbles");
             po->m_fStart = 50.0f;
             po->m_fEnd = 90.0f;
         }},
    };
    const char *szDirectory = getenv("ZV_MSH_SEED_DIR");
    for (const SSeed &roSeed : a_oSeeds)
    {
        Msh_Scene oScene(nullptr);
        roSeed.m_oBuild(oScene);
        Bytes oBytes = Save(oScene);
        Msh_Scene oRead(nullptr);
        EXPECT_EQ(Load(oRead, oBytes), 0) << roSeed.m_szName;
        if (szDirectory)
        {
            FILE *pFile = fopen((std::string(szDirectory) + "/" + roSeed.m_szName).c_str(), "wb");
            ASSERT_NE(pFile, nullptr);
            fwrite(oBytes.data(), 1, oBytes.size(), pFile);
            fclose(pFile);
        }
    }
}
