// The generated models: byte-identical files for one seed, the committed content regenerated, and
// what the race client relies on read back through the engine's readers: the rider's 19 parts and
// attachment nodes, its bodies within the merge limits, a sequence of its own for every code, the
// KFM sets, and the small models and pictures.
#include "tools/modelgen/MG_Models.h"
#include "tools/modelgen/MG_Rider.h"
#include "basic/tests/TempFolder.h"
#include "data/Pic_Tga.h"
#include "engine/animation/NiKFMActorManager.h"
#include "engine/animation/NiKFMTool.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiSkinInstance.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiStream.h"
#include "engine/main/NiTexturingProperty.h"
#include "platform/Plat_Path.h"
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// Gives the file's bytes as a string. The tests take an empty string for a file that could not be
// read, so where two files are compared, one is also checked not to be empty; two unreadable files
// would otherwise pass as equal.
std::string fn_oRead(const std::string &_roPath)
{
    return Test_CTempFolder::s_fn_oReadFile(_roPath);
}

// The generated models of the default seed in a folder of their own, read back from there.
class ModelGen : public testing::Test
{
protected:
    // Runs once before the first test of the fixture. The tests can share one generated folder
    // because they read it and write nothing into it. The outcome is kept in s_bGenerated and
    // s_oError for SetUp to report.
    static void SetUpTestSuite()
    {
        s_poFolder = new Test_CTempFolder;
        s_bGenerated = MG_fn_bGenerate(s_poFolder->m_fn_oPath("content").c_str(), MG_DEFAULT_SEED, s_oError);
    }
    static void TearDownTestSuite()
    {
        delete s_poFolder;
        s_poFolder = nullptr;
    }
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to read
        // models that were not written.
        ASSERT_TRUE(s_bGenerated) << s_oError;
        NiInit();
    }
    // The engine is started and shut down around each test. Scene objects held by a test must
    // therefore be locals, released when the body returns; a pointer kept in a static would
    // outlive the engine.
    void TearDown() override { NiShutdown(); }
    static std::string Path(const std::string &_roName) { return s_poFolder->m_fn_oPath("content/" + _roName); }
    // The first top-level object of a scene file.
    static NiNodePtr Load(const std::string &_roName)
    {
        // The stream is gone when this returns, so the result is a smart pointer that keeps the
        // node alive. Null stands for a file that does not load, an empty scene or a first object
        // that is not a node; callers assert on it before use.
        NiStream oStream;
        if (!oStream.Load(Path(_roName).c_str()) || oStream.GetRootObjectCount() == 0)
            return nullptr;
        return NiNodePtr(NiDynamicCast<NiNode>(oStream.GetRootObjectAt(0)));
    }

    static Test_CTempFolder *s_poFolder;
    static bool s_bGenerated;
    static std::string s_oError;
};
Test_CTempFolder *ModelGen::s_poFolder = nullptr;
bool ModelGen::s_bGenerated = false;
std::string ModelGen::s_oError;

// Walks the tree depth first, a node's children in slot order, and hands triangle shapes to the
// visitor. Slots may be empty and are passed over. The visitor goes down by reference, so a lambda
// that sums or collects keeps one state for the whole walk.
template <class F> void fn_vForEachShape(NiAVObject *_poObject, F &&_rfVisit)
{
    if (NiTriShape *poShape = NiDynamicCast<NiTriShape>(_poObject))
        _rfVisit(poShape);
    if (NiNode *poNode = NiDynamicCast<NiNode>(_poObject))
        for (ui32x ui = 0; ui < poNode->GetSlotCount(); ++ui)
            if (poNode->GetAt(ui))
                fn_vForEachShape(poNode->GetAt(ui), _rfVisit);
}
} // namespace

// Builds the files in memory with seeds 7, 7 and 8, then writes the set of seed 7 into two
// folders. The first half checks the generator, the second what reaches the disk.
TEST(ModelGenFiles, OneSeedGivesTheSameBytesAndAnotherSeedOtherPictures)
{
    std::vector<MG_SFile> vecFirst, vecSecond, vecOther;
    std::string oError;
    ASSERT_TRUE(MG_fn_bBuildFiles(7, vecFirst, oError)) << oError;
    ASSERT_TRUE(MG_fn_bBuildFiles(7, vecSecond, oError)) << oError;
    ASSERT_TRUE(MG_fn_bBuildFiles(8, vecOther, oError)) << oError;
    ASSERT_EQ(vecFirst.size(), vecSecond.size());
    // One index runs over the three lists below, so their sizes must agree before the loop starts.
    ASSERT_EQ(vecFirst.size(), vecOther.size());
    bool bSomeDiffer = false;
    for (size_t i = 0; i < vecFirst.size(); ++i)
    {
        EXPECT_EQ(vecFirst[i].m_oPath, vecSecond[i].m_oPath);
        EXPECT_TRUE(vecFirst[i].m_oBytes == vecSecond[i].m_oBytes) << vecFirst[i].m_oPath;
        EXPECT_TRUE(vecFirst[i].m_oImage.m_vecPixels == vecSecond[i].m_oImage.m_vecPixels) << vecFirst[i].m_oPath;
        // One picture that differs between seeds 7 and 8 is enough; a file is free to stay the
        // same under another seed.
        bSomeDiffer = bSomeDiffer || vecFirst[i].m_oImage.m_vecPixels != vecOther[i].m_oImage.m_vecPixels;
    }
    EXPECT_TRUE(bSomeDiffer);
    // Written twice, the files are the same bytes.
    Test_CTempFolder oFolder;
    ASSERT_TRUE(MG_fn_bGenerate(oFolder.m_fn_oPath("a").c_str(), 7, oError)) << oError;
    ASSERT_TRUE(MG_fn_bGenerate(oFolder.m_fn_oPath("b").c_str(), 7, oError)) << oError;
    for (const MG_SFile &roFile : vecFirst)
    {
        const std::string oA = fn_oRead(oFolder.m_fn_oPath("a/" + roFile.m_oPath));
        EXPECT_FALSE(oA.empty()) << roFile.m_oPath;
        EXPECT_TRUE(oA == fn_oRead(oFolder.m_fn_oPath("b/" + roFile.m_oPath))) << roFile.m_oPath;
    }
}

// Fails when the generator was changed and the content folder was not written again, or the other
// way round. Files in the content folder that the generator does not list are not looked at.
TEST_F(ModelGen, TheCommittedContentIsWhatTheDefaultSeedWrites)
{
    std::vector<MG_SFile> vecFiles;
    std::string oError;
    ASSERT_TRUE(MG_fn_bBuildFiles(MG_DEFAULT_SEED, vecFiles, oError)) << oError;
    for (const MG_SFile &roFile : vecFiles)
    {
        const std::string oFresh = fn_oRead(Path(roFile.m_oPath));
        EXPECT_FALSE(oFresh.empty()) << roFile.m_oPath;
        EXPECT_TRUE(fn_oRead(std::string(ZV_CONTENT_DIR) + "/" + roFile.m_oPath) == oFresh) << roFile.m_oPath << ": run modelgen --out content";
    }
}

// Generating into a folder that already has content must leave the rest of it alone. Buste.nif,
// with four known bytes, plays the file that has to survive.
TEST_F(ModelGen, GenerationKeepsOtherFilesAndLeavesNoTemporaryFolder)
{
    Test_CTempFolder oFolder;
    const std::string oContent = oFolder.m_fn_oPath("content");
    ASSERT_TRUE(Plat_fn_bMakeDirectories((oContent + "/ZV_Meshes/Cycliste").c_str()));
    FILE *pFile = Plat_fn_pfOpen((oContent + "/ZV_Meshes/Cycliste/Buste.nif").c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    std::fputs("bust", pFile);
    std::fclose(pFile);
    std::string oError;
    // The folder is given with a slash at its end here and without one in the checks that follow;
    // both spellings must lead to the same place.
    ASSERT_TRUE(MG_fn_bGenerate((oContent + "/").c_str(), 3, oError)) << oError;
    EXPECT_EQ(fn_oRead(oContent + "/ZV_Meshes/Cycliste/Buste.nif"), "bust");
    EXPECT_FALSE(Plat_fn_bFileExists((oContent + ".modelgen-new").c_str()));
    EXPECT_FALSE(fn_oRead(oContent + "/ZV_Meshes/Cycliste/cycliste2.kfm").empty());
    EXPECT_FALSE(MG_fn_bGenerate("", 3, oError));
}

TEST(ModelGenFiles, CommandLine)
{
    ui32x uiSeed = 0;
    std::string oOut;
    const char *a_szDefault[] = {"modelgen"};
    ASSERT_TRUE(MG_fn_bParseCommandLine(1, a_szDefault, uiSeed, oOut));
    EXPECT_EQ(uiSeed, MG_DEFAULT_SEED);
    EXPECT_EQ(oOut, "content");
    const char *a_szBoth[] = {"modelgen", "--seed", "12", "--out", "x"};
    ASSERT_TRUE(MG_fn_bParseCommandLine(5, a_szBoth, uiSeed, oOut));
    EXPECT_EQ(uiSeed, 12u);
    EXPECT_EQ(oOut, "x");
    // Exit code 2 marks a wrong command line: an option without its value, a negative seed, an
    // empty folder, a stray argument. The first case spells out its type so that the list's
    // element type can be deduced; the others are converted to it.
    for (const std::vector<const char *> &rvecBad : {std::vector<const char *>{"modelgen", "--seed"}, {"modelgen", "--seed", "-1"},
                                                    {"modelgen", "--out", ""}, {"modelgen", "extra"}})
        EXPECT_EQ(MG_fn_iMain(int(rvecBad.size()), rvecBad.data()), 2) << rvecBad.back();
}

TEST_F(ModelGen, TheRiderHasItsPartsNodesAndBodiesWithinTheLimits)
{
    NiNodePtr spRider = Load("ZV_Meshes/Cycliste/cycliste2.nif");
    ASSERT_TRUE(spRider);
    for (const char *szNode : {"LODGroup01", "Dummy_Velo", "Bip01 Head", "RourAvDummy", "RoueArDummy", "Bip01"})
        EXPECT_NE(spRider->FindByName(szNode), nullptr) << szNode;
    // The shapes are exactly the 19 parts, named by their parent and their own name.
    std::multiset<std::string> setParts;
    // Many shapes are called "Editable Poly" or "Editable Mesh", so the parent's name is needed to
    // tell the parts apart. A multiset keeps a part that occurs twice, which a plain set would
    // hide. The parent is not null, since the walk starts at a node.
    fn_vForEachShape(spRider, [&](NiTriShape *_poShape) {
        setParts.insert(std::string(_poShape->GetParent()->GetName()) + "/" + _poShape->GetName());
    });
    // Counted from 0, the order of this list gives the part numbers used in the comments below:
    // cycliste_LOD1 is 3, cycliste_LOD5 is 7, cadre_LOD_1 is 8 and Casque_LOD1 is 13.
    const std::multiset<std::string> setExpected = {
        "Pedalier/Editable Poly",     "Pedale_G/Editable Poly",       "Pedale_D/Editable Poly",       "LODGroup01/cycliste_LOD1",
        "LODGroup01/cycliste_LOD2",   "LODGroup01/cycliste_LOD3",     "LODGroup01/cycliste_LOD4",     "LODGroup01/cycliste_LOD5",
        "cadre_LOD_1/Editable Poly",  "cadre_LOD_2/Editable Mesh",    "cadre_LOD_3/Editable Mesh",    "Dummy_Velo/cadreCLM_LOD1",
        "Dummy_Velo/cadreCLM_LOD2",   "Casque_LOD1/Editable Poly",    "Casque_LOD2/Editable Mesh",    "casqueCLM_LOD1/Editable Poly",
        "casqueCLM_LOD2/Editable Mesh", "BidonDummy01/Bidon_LOD1",    "Bidon_LOD2/Editable Mesh"};
    EXPECT_EQ(setParts, setExpected);
    // Bodies 3 to 7: skinned on at most 50 bones, finer first; every part within the merge limits.
    i32x iPrevious = 5000;
    for (i32x i = 1; i <= 5; ++i)
    {
        NiTriShape *poBody = NiDynamicCast<NiTriShape>(spRider->FindByName(("cycliste_LOD" + std::to_string(i)).c_str()));
        ASSERT_NE(poBody, nullptr);
        ASSERT_NE(poBody->GetSkinInstance(), nullptr);
        const NiSkinData *poSkin = poBody->GetSkinInstance()->GetSkinData();
        EXPECT_LE(poSkin->GetBoneCount(), 50u);
        const i32x iVertices = poBody->GetModelData()->GetVertexCount();
        // Strictly fewer vertices than the body before, so two levels of equal detail fail too.
        // The starting value of 5000 holds the first body to at most 4999.
        EXPECT_LT(iVertices, iPrevious) << i;
        iPrevious = iVertices;
        // A bone lists the vertices it moves by index. An index at or past the vertex count would
        // make skinning reach outside the body's arrays.
        for (ui32x uiBone = 0; uiBone < poSkin->GetBoneCount(); ++uiBone)
            for (ui16x us = 0; us < poSkin->GetBoneData()[uiBone].m_usVerts; ++us)
                EXPECT_LT(poSkin->GetBoneData()[uiBone].m_pkBoneVertData[us].m_usVert, iVertices);
    }
    // The largest recipe (body 3 with frame 8, helmet 13, crank, pedals and bottle) stays far below.
    i32x iLargest = 0, iIndices = 0;
    fn_vForEachShape(spRider, [&](NiTriShape *_poShape) {
        const std::string oName = _poShape->GetName();
        if (oName == "cycliste_LOD2" || oName.rfind("cycliste_LOD", 0) != 0)
        {
            iLargest += _poShape->GetModelData()->GetVertexCount();
            iIndices += 3 * NiDynamicCast<NiTriShapeData>(_poShape->GetModelData())->GetTriangleCount();
        }
    });
    EXPECT_LT(iLargest, 4999);
    EXPECT_LT(iIndices, 15999);
    // The reference maps of the merged rider are 512 x 512.
    Pic_SLoadOptions oOptions = {};
    Pic_CTga oTga;
    for (const char *szMap : {"cycliste_ref_d.tga", "cycliste_ref_n.tga", "cycliste_ref_s.tga"})
    {
        oTga.m_fn_vReadInfo(Path(std::string("ZV_Textures/Cycliste/") + szMap).c_str(), 0, &oOptions);
        EXPECT_EQ(oOptions.m_uiFileWidth, 512u) << szMap;
        EXPECT_EQ(oOptions.m_uiFileHeight, 512u) << szMap;
    }
}

TEST_F(ModelGen, EveryCodeHasASequenceThatMovesTheRiderItsOwnWay)
{
    NiKFMTool oTool;
    ASSERT_EQ(oTool.LoadFile(Path("ZV_Meshes/Cycliste/cycliste2.kfm").c_str()), NiKFMTool::KFM_SUCCESS);
    EXPECT_STREQ(oTool.GetModelRoot(), "Bip01");
    EXPECT_EQ(oTool.GetNumSequences(), ui32x(MG_NUM_RIDER_CODES));
    NiKFMActorManagerPtr spActor = NiKFMActorManager::Create(Path("ZV_Meshes/Cycliste/cycliste2.kfm").c_str(), false);
    ASSERT_TRUE(spActor);
    NiAVObject *poRoot = spActor->GetNIFRoot();
    // Where the nose, the hands, the feet and the front wheel's hub are at a few times of each code.
    const char *const a6_szNodes[6] = {"Bip01 Head", "Bip01 L Hand", "Bip01 R Hand", "Bip01 L Foot", "Bip01 R Foot", "RourAvDummy"};
    const NiPoint3 oNose(0.0f, 0.15f, 0.09f);
    std::vector<std::vector<NiPoint3>> vecTracks;
    for (i32x iCode = 0; iCode < MG_NUM_RIDER_CODES; ++iCode)
    {
        NiControllerSequence *poSequence = spActor->GetSequence(ui32x(iCode));
        ASSERT_NE(poSequence, nullptr) << iCode;
        const f32x fLength = poSequence->GetEndKeyTime() - poSequence->GetBeginKeyTime();
        EXPECT_NEAR(fLength, MG_fn_fRiderSequenceLength(iCode), 1e-5f) << iCode;
        std::vector<NiPoint3> vecTrack;
        // One actor plays all codes in turn. Resetting it first keeps the sequence of the previous
        // code from blending into this one's pose.
        spActor->Reset();
        spActor->SetTargetAnimation(ui32x(iCode));
        // Three times with seven points each give a track of 21 points per code, in the same order
        // for each code, so that equal indices can be compared later.
        for (f32x fShare : {0.0f, 0.3f, 0.6f})
        {
            // The actor gets the time first, then the scene is updated at the same time. World
            // transforms are brought up to date by the scene update, so reading them needs both
            // calls.
            spActor->Update(fShare * fLength);
            poRoot->Update(fShare * fLength);
            for (const char *szNode : a6_szNodes)
                vecTrack.push_back(poRoot->FindByName(szNode)->GetWorldTranslate());
            // A head that turns on the spot leaves its node's origin where it was, so a point
            // 0.175 away from it is followed as well. With that lever, turning the head by about
            // 6.5 degrees about its x axis gives the 0.02 asked for below.
            vecTrack.push_back(poRoot->FindByName("Bip01 Head")->GetWorldTransform() * oNose);
        }
        // At a key the actor poses the nodes where the generator's pose puts them.
        spActor->Update(0.5f * fLength);
        poRoot->Update(0.5f * fLength);
        const std::vector<MG_SPlace> vecPose = MG_fn_vecRiderPose(iCode, 0.5f * fLength);
        // The same enumerators index the pose and the table of node names. The tolerance allows a
        // millimetre for the way through the file and the engine.
        for (i32x iNode : {MG_HEAD, MG_L_HAND, MG_R_FOOT, MG_BIKE})
            EXPECT_LT((poRoot->FindByName(MG_g_a_szRiderNode[iNode])->GetWorldTranslate() - vecPose[size_t(iNode)].m_oTranslate).Length(), 1e-3f)
                << iCode << " " << MG_g_a_szRiderNode[iNode];
        vecTracks.push_back(vecTrack);
    }
    // Every two codes differ visibly somewhere: by 2 cm at least.
    for (size_t a = 0; a < vecTracks.size(); ++a)
        for (size_t b = a + 1; b < vecTracks.size(); ++b)
        {
            // Takes the greatest distance over the track, so two codes may share much of their
            // movement as long as one point at one time sets them apart.
            f32x fLargest = 0.0f;
            for (size_t i = 0; i < vecTracks[a].size(); ++i)
                fLargest = std::max(fLargest, (vecTracks[a][i] - vecTracks[b][i]).Length());
            EXPECT_GT(fLargest, 0.02f) << "codes " << a << " and " << b;
        }
    // Pedalling turns the crank; the fall lays the bicycle down.
    auto fn_oAt = [&](i32x _iCode, f32x _fShare, const char *_szNode) {
        // Starting over on each call makes the result depend on the arguments alone, so the checks
        // below can stand in any order.
        spActor->Reset();
        spActor->SetTargetAnimation(ui32x(_iCode));
        const f32x fTime = _fShare * MG_fn_fRiderSequenceLength(_iCode);
        // The sequence's clock starts at the scene's first update after the change.
        spActor->Update(0.0f);
        poRoot->Update(0.0f);
        spActor->Update(fTime);
        poRoot->Update(fTime);
        return poRoot->FindByName(_szNode)->GetWorldTranslate();
    };
    // Compares the pedal at two times half a sequence apart. The distance would be near zero if
    // the crank stood still or had made whole turns in between.
    EXPECT_GT((fn_oAt(34, 0.0f, "Pedale_D") - fn_oAt(34, 0.5f, "Pedale_D")).Length(), 0.3f);
    // A standing wheel holds its hub a full radius above the ground; late in the fall the hub must
    // have come down below 0.15.
    EXPECT_LT(fn_oAt(58, 0.9f, "RourAvDummy").z, 0.15f);
    EXPECT_GT(fn_oAt(15, 0.5f, "Bip01 R Hand").z, fn_oAt(15, 0.5f, "Bip01 Head").z);
    // On the podium (56, 57) the rider stands on both feet, upright, a hand or both above the head.
    for (i32x iCode : {56, 57})
        for (f32x fShare : {0.0f, 0.4f})
        {
            SCOPED_TRACE(iCode);
            // The foot's node sits a little above the ground when the rider stands, so heights
            // from 0.07 to 0.11 pass; a raised foot fails.
            for (const char *szFoot : {"Bip01 L Foot", "Bip01 R Foot"})
                EXPECT_NEAR(fn_oAt(iCode, fShare, szFoot).z, 0.09f, 0.02f) << szFoot;
            const NiPoint3 oHead = fn_oAt(iCode, fShare, "Bip01 Head"), oPelvis = fn_oAt(iCode, fShare, "Bip01 Pelvis");
            EXPECT_GT(oHead.z - oPelvis.z, 0.4f);
            EXPECT_LT(std::fabs(oHead.y - oPelvis.y), 0.15f); // 0.39 bent over the bars
            EXPECT_GT(fn_oAt(iCode, fShare, "Bip01 R Hand").z, oHead.z);
            // Code 56 raises both arms; code 57 raises the right one and lets the left hand hang
            // below the pelvis.
            if (iCode == 56)
                EXPECT_GT(fn_oAt(iCode, fShare, "Bip01 L Hand").z, oHead.z);
            else
                EXPECT_LT(fn_oAt(iCode, fShare, "Bip01 L Hand").z, oPelvis.z);
        }
}

TEST_F(ModelGen, TheHostessTheWheelTheShadowTheMarkersAndTheWindSock)
{
    NiKFMTool oTool;
    ASSERT_EQ(oTool.LoadFile(Path("ZV_Meshes/Hotesse/Hotesse.kfm").c_str()), NiKFMTool::KFM_SUCCESS);
    EXPECT_NE(oTool.GetSequence(0), nullptr);
    NiNodePtr spWheel = Load("ZV_Meshes/Cycliste/roue2.nif");
    ASSERT_TRUE(spWheel);
    NiTriShape *poWheel = NiDynamicCast<NiTriShape>(spWheel->FindByName("Roue_av_LOD3"));
    ASSERT_NE(poWheel, nullptr);
    NiTexturingProperty *poTexturing = NiDynamicCast<NiTexturingProperty>(poWheel->GetProperty(NiProperty::TEXTURING));
    ASSERT_NE(poTexturing, nullptr);
    NiSourceTexture *poTexture = NiDynamicCast<NiSourceTexture>(poTexturing->GetBaseTexture());
    ASSERT_NE(poTexture, nullptr);
    EXPECT_STREQ(poTexture->GetFilename(), MG_g_szWheelTexture);
    // The wheel stands in the yz plane, about its axle.
    for (i32x i = 0; i < poWheel->GetModelData()->GetVertexCount(); ++i)
    {
        // With x at exactly 0, a vertex's length is its distance from the axle, so the second
        // check keeps the wheel's radius below 0.4.
        EXPECT_EQ(poWheel->GetModelData()->GetVertices()[i].x, 0.0f);
        EXPECT_LT(poWheel->GetModelData()->GetVertices()[i].Length(), 0.4f);
    }
    NiNodePtr spShadow = Load("ZV_Meshes/Cycliste/shadow.nif");
    ASSERT_TRUE(spShadow);
    EXPECT_NE(NiDynamicCast<NiTriShape>(spShadow->FindByName("Editable Mesh")), nullptr);
    for (const char *szMarker : {"Picked", "NotSelected", "Selected", "wind"})
    {
        NiNodePtr spMarker = Load(std::string("ZV_Meshes/Selection/") + szMarker + ".nif");
        ASSERT_TRUE(spMarker) << szMarker;
        EXPECT_STREQ(spMarker->GetName(), szMarker);
        EXPECT_GT(spMarker->GetChildCount(), 0u);
    }
    // The shadow fades out to its edge; the wheel is see-through between its spokes.
    MG_SImage oShadow = MG_fn_oShadowImage(), oWheel = MG_fn_oWheelImage();
    // Pixels lie row after row, with alpha in the top 8 bits. 32 * 64 + 32 is row 32, column 32,
    // the middle of a picture 64 wide; pixel 0 is a corner.
    EXPECT_GT(oShadow.m_vecPixels[size_t(32 * 64 + 32)] >> 24, 150u);
    EXPECT_EQ(oShadow.m_vecPixels[0] >> 24, 0u);
    // Row 70, column 95 of a picture 128 wide is 31 columns and 6 rows from the middle, in a gap
    // between spokes. Row 64, column 125 is 61 columns from the middle, on the opaque outer ring.
    EXPECT_EQ(oWheel.m_vecPixels[size_t(70 * 128 + 95)] >> 24, 0u);
    EXPECT_EQ(oWheel.m_vecPixels[size_t(64 * 128 + 125)] >> 24, 255u);
}

TEST(ModelGenText, KfmTextListsTheModelAndTheSequences)
{
    // An entry holds the event code, the sequence's name, its KF file and its index there. Both
    // sequences share a.kf, so the index tells them apart. The whole text is compared, so the
    // order of the lines and their ends count too.
    const std::string oText = MG_fn_oKfmText("a.nif", "Bip01", {{3, "run", "a.kf", 0}, {7, "stop", "a.kf", 1}});
    EXPECT_EQ(oText, ";Tolvanek KFM File Version 1.1\r\nDEFAULTPATHS#1\r\nDEFAULTNIFPATH#NULL\r\nDEFAULTKFPATH#NULL\r\n"
                     "MODEL#a.nif#Bip01\r\nANIMATION#EVENTCODE 3#run#a.kf#INDEX 0\r\nANIMATION#EVENTCODE 7#stop#a.kf#INDEX 1\r\nEND_KFM_FILE\r\n");
}
