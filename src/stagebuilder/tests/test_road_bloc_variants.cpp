// Town variants of road blocs: dressing, markings, variants kept under their bloc, quarter
// splits and triangle subsets, the transition filter and the bank piece copy.
#include "basic/Assert.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiTexturingProperty.h"
#include "stagebuilder/BlocManager.h"
#include "stagebuilder/BlocManagerStream.h"
#include "stagebuilder/RoadBlocVariants.h"
#include "stagebuilder/StageBuilderConfig.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

typedef NiTexturingProperty NTP;

// A shape through the points, one triangle per three points in order.
NiTriShape *fn_pkTriangles(const std::vector<NiPoint3> &_rvecPoints)
{
    // The count is narrowed to 16 bits because the shape indexes its vertices with ui16x, so a
    // point list must stay within that range.
    const ui16x usV = ui16x(_rvecPoints.size());
    auto *pkVertex = new NiPoint3[usV];
    for (ui16x us = 0; us < usV; ++us)
        pkVertex[us] = _rvecPoints[us];
    // Integer division drops an incomplete last triangle from the index list: 7 points give 2
    // triangles and 6 indices, while all 7 vertices are still stored.
    const ui16x usTriangles = ui16x(usV / 3);
    auto *pusList = new ui16x[3 * usTriangles];
    for (ui16x us = 0; us < 3 * usTriangles; ++us)
        pusList[us] = us;
    // The two arrays are handed to the shape and are not deleted here. The three null pointers
    // mean no normals, colours or texture coordinates, which the subset test relies on for its
    // plain shape.
    return new NiTriShape(usV, pkVertex, nullptr, nullptr, nullptr, 0, 0, usTriangles, pusList);
}

// A null material name leaves the piece without any material property, while the texturing
// property is attached in every case. The pointer given back through _ppkTexturing is borrowed and
// stays valid only as long as the shape holds the property. The default triangle lies at x, y > 0
// with coordinate sums (4, 4), so a split in mode 1 puts it in "berge_XY".
NiTriShape *fn_pkPiece(const char *_szName, const char *_szMaterial, NiTexturingProperty **_ppkTexturing = nullptr,
                       const std::vector<NiPoint3> &_rvecPoints = {NiPoint3(1, 1, 0), NiPoint3(2, 1, 0), NiPoint3(1, 2, 0)})
{
    NiTriShape *pkShape = fn_pkTriangles(_rvecPoints);
    pkShape->SetName(_szName);
    if (_szMaterial)
    {
        auto *pkMaterial = new NiMaterialProperty;
        pkMaterial->SetName(_szMaterial);
        pkShape->AttachProperty(pkMaterial);
    }
    auto *pkTexturing = new NiTexturingProperty;
    pkShape->AttachProperty(pkTexturing);
    if (_ppkTexturing)
        *_ppkTexturing = pkTexturing;
    return pkShape;
}

// The maps of a bank piece as the bank gives them: base map with a transform, shader maps 0 and 1.
void fn_vBankMaps(NiTexturingProperty *_pkTexturing, const std::string &_roMaterial)
{
    // The left variant test expects the replaced base map to keep texture index 1, both clamps,
    // the trilinear filter and a transform. Changing these values means changing that test too.
    auto *pkBase = new NTP::Map(NiSourceTexture::Create((_roMaterial + "_d.dds").c_str()), 1, NTP::CLAMP_S_CLAMP_T,
                                NTP::FILTER_TRILERP, new NiTextureTransform(NiPoint2(0.5f, 0.25f), 0.3f));
    _pkTexturing->SetBaseMap(pkBase);
    for (ui32x ui = 0; ui < 2; ++ui)
    {
        // The two maps share a file name but get texture indices 2 and 3, so a mix-up between
        // slots shows in the index. The last argument is the map's ID, 5 here; dressing keeps the
        // index but is expected to give a map with ID 0.
        auto *pkMap = new NTP::ShaderTextureMap(NiSourceTexture::Create((_roMaterial + "_x.dds").c_str()), 2 + ui, 5);
        pkMap->SetClampMode(NTP::CLAMP_S_WRAP_T);
        pkMap->SetFilterMode(NTP::FILTER_NEAREST);
        _pkTexturing->AssignShaderMap(ui, pkMap);
    }
}

// Markings live in shader map slot 3, apart from slots 0 and 1 that the banks use, so a piece can
// be tested for the marking swap alone. The map replaces whatever the slot held.
void fn_vMarking(NiTexturingProperty *_pkTexturing, const char *_szFile)
{
    auto *pkMap = new NTP::ShaderTextureMap(NiSourceTexture::Create(_szFile), 1, 9);
    pkMap->SetClampMode(NTP::WRAP_S_CLAMP_T);
    pkMap->SetFilterMode(NTP::FILTER_BILERP);
    _pkTexturing->AssignShaderMap(3, pkMap);
}

std::string fn_oFile(const NTP::Map *_pkMap)
{
    auto *pkSource = _pkMap ? NiDynamicCast<NiSourceTexture>(_pkMap->GetTexture()) : nullptr;
    return pkSource && pkSource->GetFilename() ? pkSource->GetFilename() : "<none>";
}

// Null goes in and comes out, so the result of FindByName can be passed straight in. The returned
// property is borrowed from the object.
NTP *fn_pkTexturing(NiAVObject *_pkObject)
{
    return _pkObject ? NiDynamicCast<NTP>(_pkObject->GetProperty(NiProperty::TEXTURING)) : nullptr;
}

// Each test gets its own bank. This matters because BlocManager attaches the variants it makes to
// the bank, and the child counts in the tests are only right when they start from a single bloc.
class RoadVariantTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        // Tests compare differences in the report count. The assert sites are reset first so that
        // a site which already reported in an earlier test can report again.
        fn_vAssertResetSites();
        fn_SetBasePath("");
        // The palette is static state of BlocManager and outlives the fixture object, so TearDown
        // has to clear it again.
        BlocManager::s_fn_vSetTexturePalette(new BlocDdsTexturePalette);
        // The bank: one bloc with asphalt, two banks, two quarter pieces and a transition.
        m_spBank = new NiNode;
        m_spBank->SetName("roads");
        NiNode *pkBloc = new NiNode;
        pkBloc->SetName("N_bloc01");
        m_spBank->AttachChild(pkBloc);
        NTP *pkTexturing = nullptr;
        pkBloc->AttachChild(fn_pkPiece("asphalt", "N_asphalte01", &pkTexturing));
        fn_vMarking(pkTexturing, "N_marquage02_d.dds");
        // The banks sit one level below the bloc, so any code that looked only at the direct
        // children of the bloc would miss them and fail the tests.
        NiNode *pkSides = new NiNode;
        pkSides->SetName("sides");
        pkBloc->AttachChild(pkSides);
        pkSides->AttachChild(fn_pkPiece("left", "N_berge01_ga", &pkTexturing));
        fn_vBankMaps(pkTexturing, "N_berge01_ga");
        pkSides->AttachChild(fn_pkPiece("right", "N_berge01_dr", &pkTexturing));
        fn_vBankMaps(pkTexturing, "N_berge01_dr");
        pkBloc->AttachChild(fn_pkPiece("trans", "N_transition01", &pkTexturing));
    }
    void TearDown() override { BlocManager::s_fn_vSetTexturePalette(nullptr); }

    // The lookup uses the full name, so it still finds the source bloc after variants such as
    // "N_bloc01_leftcity" were added beside it. The bank keeps ownership.
    NiNode *fn_pkBloc() { return NiDynamicCast<NiNode>(m_spBank->FindByName("N_bloc01")); }
    // A copy of the bloc with its names.
    NiNodePtr fn_spCopy()
    {
        // The default copy type is global. It is saved and put back so that COPY_EXACT, which
        // keeps the names the tests search for, does not leak into other cloning.
        const NiCloningProcess::CopyType eOld = NiCloningProcess::GetDefaultCopyType();
        NiCloningProcess::SetDefaultCopyType(NiCloningProcess::COPY_EXACT);
        NiNodePtr spCopy = NiDynamicCast<NiNode>(fn_pkBloc()->Clone());
        NiCloningProcess::SetDefaultCopyType(eOld);
        return spCopy;
    }

    NiNodePtr m_spBank;
};

TEST_F(RoadVariantTest, LeftVariantIsMadeOnceAndDressesTheLeftBankAndTheMarkings)
{
    NiNode *pkVariant = BlocManager::fnGetRoadBloc(m_spBank, "N_bloc01", true, false);
    ASSERT_NE(pkVariant, nullptr);
    EXPECT_STREQ(pkVariant->GetName(), "N_bloc01_leftcity");
    EXPECT_EQ(pkVariant->GetParent(), m_spBank.GetRaw());
    // The second request must return the same node. The count of 2 below, the bloc and one
    // variant, confirms that no further copy was attached.
    EXPECT_EQ(BlocManager::fnGetRoadBloc(m_spBank, "N_bloc01", true, false), pkVariant);
    EXPECT_EQ(m_spBank->GetChildCount(), 2u);

    NTP *pkLeft = fn_pkTexturing(pkVariant->FindByName("left"));
    ASSERT_NE(pkLeft, nullptr);
    const NTP::Map *pkBase = pkLeft->GetBaseMap();
    // The town name is made by putting "_ville" after "berge" and adding the folder and the map
    // ending: "N_berge01_ga" is cut into "N_berge" and "01_ga", which gives "N_berge_ville01_ga"
    // and then "_d.dds".
    EXPECT_EQ(fn_oFile(pkBase), "Blocs/Roads/N_berge_ville01_ga_d.dds");
    EXPECT_EQ(pkBase->GetTextureIndex(), 1u);
    EXPECT_EQ(pkBase->GetClampMode(), NTP::CLAMP_S_CLAMP_T);
    EXPECT_EQ(pkBase->GetFilterMode(), NTP::FILTER_TRILERP);
    ASSERT_NE(pkBase->GetTextureTransform(), nullptr);
    // Slot 0 takes the "_n" file and slot 1 the "_s" file of the same material, although both
    // slots started with the same "_x" file. The array index is the slot number.
    const char *a2_szEnd[2] = {"_n.dds", "_s.dds"};
    for (ui32x ui = 0; ui < 2; ++ui)
    {
        const NTP::ShaderTextureMap *pkMap = pkLeft->FindShaderMap(ui);
        EXPECT_EQ(fn_oFile(pkMap), std::string("Blocs/Roads/N_berge_ville01_ga") + a2_szEnd[ui]);
        EXPECT_EQ(pkMap->GetTextureIndex(), 2 + ui);
        EXPECT_EQ(pkMap->GetClampMode(), NTP::CLAMP_S_WRAP_T);
        EXPECT_EQ(pkMap->GetFilterMode(), NTP::FILTER_NEAREST);
        EXPECT_EQ(pkMap->GetID(), 0u);
    }
    // Only the left flag was set, so the right bank must still show its bank texture. The marking
    // is swapped all the same, since it does not depend on the side.
    EXPECT_EQ(fn_oFile(fn_pkTexturing(pkVariant->FindByName("right"))->GetBaseMap()), "N_berge01_dr_d.dds");
    const NTP::ShaderTextureMap *pkMarking = fn_pkTexturing(pkVariant->FindByName("asphalt"))->FindShaderMap(3);
    EXPECT_EQ(fn_oFile(pkMarking), "Blocs/Roads/N_marquage10_d.dds");
    EXPECT_EQ(pkMarking->GetTextureIndex(), 1u);
    EXPECT_EQ(pkMarking->GetClampMode(), NTP::WRAP_S_CLAMP_T);
    EXPECT_EQ(pkMarking->GetFilterMode(), NTP::FILTER_BILERP);
    // The bloc itself is untouched.
    EXPECT_EQ(fn_oFile(fn_pkTexturing(fn_pkBloc()->FindByName("left"))->GetBaseMap()), "N_berge01_ga_d.dds");

    // Both sides: "_city"; right only: "_rightcity".
    NiNode *pkCity = BlocManager::fnGetRoadBloc(m_spBank, "N_bloc01", true, true);
    // Each combination of sides is a variant of its own with its own suffix. With both flags clear
    // no copy is made and the bloc itself is returned, so changing that result would change the
    // source of later variants.
    EXPECT_STREQ(pkCity->GetName(), "N_bloc01_city");
    EXPECT_EQ(fn_oFile(fn_pkTexturing(pkCity->FindByName("right"))->GetBaseMap()), "Blocs/Roads/N_berge_ville01_dr_d.dds");
    EXPECT_STREQ(BlocManager::fnGetRoadBloc(m_spBank, "N_bloc01", false, true)->GetName(), "N_bloc01_rightcity");
    EXPECT_EQ(BlocManager::fnGetRoadBloc(m_spBank, "N_bloc01", false, false), fn_pkBloc());
}

TEST_F(RoadVariantTest, MissingBlocIsReportedAndGivesNull)
{
    // The count is read once and compared after all three calls. The resets in between let each
    // failing request be counted, whether or not they share an assert site.
    const ui32x uiBefore = fn_uiAssertGetReportCount();
    EXPECT_EQ(BlocManager::fnGetRoadBloc(m_spBank, "N_bloc99", false, false), nullptr);
    fn_vAssertResetSites();
    EXPECT_EQ(BlocManager::fnGetRoadBloc(m_spBank, "N_bloc98", true, false), nullptr);
    fn_vAssertResetSites();
    // Only one of the four quarter flags is set, so this request cannot be answered as a plain or
    // "_city" bloc and has to take the quarter path, which must also report a missing bloc.
    EXPECT_EQ(BlocManager::fnGetQuarterRoadBloc(m_spBank, "N_bloc97", true, false, false, false, 0), nullptr);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 3);
    // A failed request must leave nothing behind in the bank, neither an empty variant nor a
    // quarter copy.
    EXPECT_EQ(m_spBank->GetChildCount(), 1u);
}

TEST_F(RoadVariantTest, TownMarkingTable)
{
    // Each row is a marking file and the file expected after the swap. The number decides the
    // result, a leading folder is ignored when matching, and a file without an entry comes back
    // unchanged, without the folder being added.
    struct SCase
    {
        const char *m_szFile, *m_szAfter;
    } a_oCases[] = {
        {"N_marquage01_d.dds", "Blocs/Roads/N_marquage10_d.dds"},
        {"N_marquage02_d.dds", "Blocs/Roads/N_marquage10_d.dds"},
        {"N_marquage08_d.dds", "Blocs/Roads/N_marquage10_d.dds"},
        {"N_marquage04_d.dds", "Blocs/Roads/N_marquage20_d.dds"},
        {"N_marquage05_d.dds", "Blocs/Roads/N_marquage06_d.dds"},
        {"N_marquage07b_d.dds", "Blocs/Roads/N_marquage06_d.dds"}, // begins with the name
        {"N_marquage19_d.dds", "Blocs/Roads/N_marquage06_d.dds"},
        {"Blocs/Roads/N_marquage01_d.dds", "Blocs/Roads/N_marquage10_d.dds"},
        {"N_marquage03_d.dds", "N_marquage03_d.dds"},  // not in the table
        {"D_marquage01_d.dds", "D_marquage01_d.dds"},  // not "N_"
        {"N_abc.d", "N_abc.d"},                        // shorter than "N_" and 6: not cut
        {"N_marqu", "N_marqu"},
    };
    for (const SCase &roCase : a_oCases)
    {
        NiNodePtr spNode = new NiNode;
        NTP *pkTexturing = nullptr;
        // The material is not a bank material, so the marking is the only thing the setup can
        // change on this piece.
        spNode->AttachChild(fn_pkPiece("asphalt", "D_asphalte02", &pkTexturing));
        fn_vMarking(pkTexturing, roCase.m_szFile);
        // All side and quarter flags are clear, which shows that the marking swap runs regardless
        // of them.
        fn_vSetupRoadBlocTextures(spNode, false, false, false, false, false, false);
        EXPECT_EQ(fn_oFile(pkTexturing->FindShaderMap(3)), roCase.m_szAfter) << roCase.m_szFile;
    }
}

TEST_F(RoadVariantTest, QuarterRequests)
{
    // All four equal: the plain bloc, or the "_city" variant.
    EXPECT_EQ(BlocManager::fnGetQuarterRoadBloc(m_spBank, "N_bloc01", false, false, false, false, 0), fn_pkBloc());
    // Four equal flags need no split, so the request falls back to the whole-bloc variants and
    // shares the "_city" node that a request for both sides would give.
    EXPECT_STREQ(BlocManager::fnGetQuarterRoadBloc(m_spBank, "N_bloc01", true, true, true, true, 0)->GetName(),
                 "N_bloc01_city");
    // The flags are in argument order L0, R0, L1, R1, but the name lists the left quarters before
    // the right ones: R0 and L1 set together give "_L1_R0", not "_R0_L1". The name is also the key
    // under which a variant is found again, so this order must stay fixed.
    struct SCase
    {
        bool m_bL0, m_bR0, m_bL1, m_bR1;
        const char *m_szName;
    } a_oCases[] = {
        {true, false, false, true, "N_bloc01_L0_R1"},
        {false, true, true, false, "N_bloc01_L1_R0"},
        {true, true, false, false, "N_bloc01_L0_R0"},
        {false, false, false, true, "N_bloc01_R1"},
    };
    for (const SCase &roCase : a_oCases)
    {
        NiNode *pkVariant = BlocManager::fnGetQuarterRoadBloc(m_spBank, "N_bloc01", roCase.m_bL0, roCase.m_bR0,
                                                              roCase.m_bL1, roCase.m_bR1, 1);
        ASSERT_NE(pkVariant, nullptr) << roCase.m_szName;
        EXPECT_STREQ(pkVariant->GetName(), roCase.m_szName);
        // The same flags must find the variant made just before, which is what keeps the child
        // count below at 7 after eight quarter requests in this loop.
        EXPECT_EQ(BlocManager::fnGetQuarterRoadBloc(m_spBank, "N_bloc01", roCase.m_bL0, roCase.m_bR0, roCase.m_bL1,
                                                    roCase.m_bR1, 1),
                  pkVariant);
    }
    // One "_quarter" copy serves them all: bloc, "_city", "_quarter" and the four variants.
    EXPECT_EQ(m_spBank->GetChildCount(), 7u);
    NiNode *pkQuarter = NiDynamicCast<NiNode>(m_spBank->FindByName("N_bloc01_quarter"));
    ASSERT_NE(pkQuarter, nullptr);
    // The banks (at x, y > 0) were split into "berge_XY" pieces of the quarter copy.
    EXPECT_NE(pkQuarter->FindByName("berge_XY"), nullptr);
    // The old name is gone because the left bank lies wholly in one quarter and was renamed as
    // that quarter's piece. The right bank covers the same ground, so two pieces now carry the
    // name "berge_XY".
    EXPECT_EQ(pkQuarter->FindByName("left"), nullptr);
    // R1 dresses "berge_XY".
    NiNode *pkR1 = NiDynamicCast<NiNode>(m_spBank->FindByName("N_bloc01_R1"));
    // Only the start of the file name is compared. Both banks became "berge_XY", so the lookup may
    // land on the "_ga" or the "_dr" one.
    EXPECT_EQ(fn_oFile(fn_pkTexturing(pkR1->FindByName("berge_XY"))->GetBaseMap()).find("Blocs/Roads/N_berge_ville01"),
              0u);
    NiNode *pkL0R0 = NiDynamicCast<NiNode>(m_spBank->FindByName("N_bloc01_L0_R0"));
    // L0 and R0 do not cover the XY quarter, so its piece keeps the bank texture even though this
    // variant has two quarters dressed.
    EXPECT_EQ(fn_oFile(fn_pkTexturing(pkL0R0->FindByName("berge_XY"))->GetBaseMap()).find("N_berge01"), 0u);
}

TEST(RoadVariantSplit, QuartersByModeInTheirOrder)
{
    NiInit();
    fn_vAssertResetSites();
    // Triangle sums (Sx, Sy): (3, 3) XY in every mode; (-3, 3) xY in modes 0 to 2;
    // (3, -3): Xy in modes 1 and 0, XY in mode 2 (Sy + Sx = 0 is not above 0: Xy);
    // (0, 3): x (0 is not above 0), Y; (-3, -3) xy.
    const std::vector<NiPoint3> vecPoints = {
        NiPoint3(1, 1, 0),  NiPoint3(1, 1, 0),  NiPoint3(1, 1, 0),  NiPoint3(-1, 1, 0), NiPoint3(-1, 1, 0),
        NiPoint3(-1, 1, 0), NiPoint3(1, -1, 0), NiPoint3(1, -1, 0), NiPoint3(1, -1, 0), NiPoint3(0, 1, 0),
        NiPoint3(0, 1, 0),  NiPoint3(0, 1, 0),  NiPoint3(-1, -1, 0), NiPoint3(-1, -1, 0), NiPoint3(-1, -1, 0)};
    // The names are in the order in which the pieces are attached: XY, xy, xY, Xy. A quarter
    // without triangles gets no piece, so mode 0 lists three names. In mode 1 the sign of each sum
    // decides, and the triangles at (-1, 1) and (0, 1) both land in xY, giving the count of 2.
    // Mode 5 must match mode 1.
    struct SCase
    {
        i32x m_iMode;
        std::vector<std::string> m_vecNames;
        std::vector<ui16x> m_vecCounts;
    } a_oCases[] = {
        {1, {"berge_XY", "berge_xy", "berge_xY", "berge_Xy"}, {1, 1, 2, 1}},
        {5, {"berge_XY", "berge_xy", "berge_xY", "berge_Xy"}, {1, 1, 2, 1}},
        // Mode 0: Sy - Sx > 0. (1,1): 0 -> Xy; (-1,1) xY; (1,-1) Xy; (0,1) xY; (-1,-1): 0 -> xy.
        {0, {"berge_xy", "berge_xY", "berge_Xy"}, {1, 2, 2}},
        // Mode 2: Sy + Sx > 0. (1,1) XY; (-1,1): 0 -> xy; (1,-1): 0 -> Xy; (0,1) xY; (-1,-1) xy.
        {6, {"berge_XY", "berge_xy", "berge_xY", "berge_Xy"}, {1, 2, 1, 1}},
    };
    for (const SCase &roCase : a_oCases)
    {
        NiNodePtr spBloc = new NiNode;
        spBloc->AttachChild(fn_pkPiece("keep", "N_asphalte01"));
        NiNode *pkInner = new NiNode;
        spBloc->AttachChild(pkInner);
        // Each triangle is one point repeated three times. It has no area, but the split looks
        // only at the coordinate sums, so (1, 1) simply counts as (3, 3).
        NiTriShape *pkBank = fn_pkPiece("bank", "N_berge02_ga", nullptr, vecPoints);
        pkInner->AttachChild(pkBank);
        fn_vSplitBankQuadrants(spBloc, roCase.m_iMode);
        // The original bank is taken out of its inner parent, and the pieces go to the root bloc
        // instead. pkBank must not be used after the split, because nothing here holds a reference
        // to it.
        EXPECT_EQ(pkInner->GetChildCount(), 0u) << roCase.m_iMode;
        std::vector<std::string> vecNames;
        std::vector<ui16x> vecCounts;
        // Slots 0 and 1 hold the asphalt piece and the inner node, so the new pieces start at slot
        // 2. Empty slots and other object types are skipped by the cast.
        for (ui32x ui = 2; ui < spBloc->GetSlotCount(); ++ui)
            if (auto *pkPiece = NiDynamicCast<NiTriShape>(spBloc->GetAt(ui)))
            {
                vecNames.push_back(pkPiece->GetName());
                vecCounts.push_back(NiDynamicCast<NiTriShapeData>(pkPiece->GetModelData())->GetTriangleCount());
            }
        EXPECT_EQ(vecNames, roCase.m_vecNames) << roCase.m_iMode;
        EXPECT_EQ(vecCounts, roCase.m_vecCounts) << roCase.m_iMode;
    }

    // A bank wholly in one quarter is itself the one piece.
    NiNodePtr spBloc = new NiNode;
    // There is no material here, so the name beginning with "berge" is what makes this shape a
    // bank.
    NiTriShape *pkBank = fn_pkPiece("berge_all", nullptr, nullptr, {NiPoint3(1, 2, 0), NiPoint3(2, 2, 0), NiPoint3(1, 3, 0)});
    spBloc->AttachChild(pkBank);
    fn_vSplitBankQuadrants(spBloc, 1);
    ASSERT_EQ(spBloc->GetChildCount(), 1u);
    NiAVObject *pkOnly = nullptr;
    // The slots are searched instead of reading slot 0, because the child count does not say which
    // slot the piece occupies after the split.
    for (ui32x ui = 0; ui < spBloc->GetSlotCount(); ++ui)
        if (spBloc->GetAt(ui))
            pkOnly = spBloc->GetAt(ui);
    EXPECT_EQ(pkOnly, pkBank);
    EXPECT_STREQ(pkBank->GetName(), "berge_XY");

    // Modes 3 and 7 are not defined: reported, the bank stays whole.
    const ui32x uiBefore = fn_uiAssertGetReportCount();
    // The mode is checked before anything is changed, so name and parent must be as they were
    // after the valid split. The reset between the calls lets the second bad mode be counted as
    // well.
    fn_vSplitBankQuadrants(spBloc, 3);
    fn_vAssertResetSites();
    fn_vSplitBankQuadrants(spBloc, 7);
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 2);
    EXPECT_STREQ(pkBank->GetName(), "berge_XY");
    EXPECT_EQ(pkBank->GetParent(), spBloc.GetRaw());
}

TEST(RoadVariantSubset, VerticesRenumberedByOldIndexWithEverythingCarried)
{
    NiInit();
    // Six vertices, one texture set pair, colours, normals with binormals and tangents.
    const ui16x usV = 6;
    auto *pkVertex = new NiPoint3[usV];
    // The array holds three blocks of usV vectors, one after the other: normals, binormals and
    // tangents. The texture array likewise holds two sets of usV coordinates.
    auto *pkNormal = new NiPoint3[3 * usV];
    auto *pkTexture = new NiPoint2[2 * usV];
    auto *pkColor = new NiColorA[usV];
    for (ui16x us = 0; us < usV; ++us)
    {
        // The x value of every element is its old vertex index, and y is the block or set it came
        // from, so any element can be traced back after the renumbering.
        pkVertex[us] = NiPoint3(f32x(us), 0, 0);
        for (ui16x usBlock = 0; usBlock < 3; ++usBlock)
            pkNormal[usBlock * usV + us] = NiPoint3(f32x(us), f32x(usBlock), 1);
        pkTexture[us] = NiPoint2(f32x(us), 0);
        pkTexture[usV + us] = NiPoint2(f32x(us), 1);
        pkColor[us] = NiColorA(f32x(us) / 10, 0, 0, 1);
    }
    // The triangles are (0, 1, 2), (5, 3, 1) and (4, 0, 2). The middle one names its vertices in
    // falling order, so a renumbering by first use would give a different result from one by old
    // index.
    auto *pusList = new ui16x[9]{0, 1, 2, 5, 3, 1, 4, 0, 2};
    NiPointer<NiTriShape> spShape =
        new NiTriShape(usV, pkVertex, pkNormal, pkColor, pkTexture, 2, 0x1000, 3, pusList);
    spShape->SetName("berge_xy");
    spShape->SetTranslate(NiPoint3(7, 0, 0));

    // Triangles 1 and 2 use vertices 5, 3, 1, 4, 0, 2 -> all six; triangle 1 alone: 1, 3, 5.
    NiPointer<NiTriShape> spSubset = fn_MakeTriangleSubset(spShape, {1});
    ASSERT_NE(spSubset, nullptr);
    EXPECT_NE(spSubset.GetRaw(), spShape.GetRaw());
    EXPECT_EQ(spSubset->GetTranslate(), NiPoint3(7, 0, 0));
    auto *pkData = NiDynamicCast<NiTriShapeData>(spSubset->GetModelData());
    ASSERT_EQ(pkData->GetVertexCount(), 3u);
    ASSERT_EQ(pkData->GetTriangleCount(), 1u);
    // The kept vertices stay in rising order of their old index: 1 becomes 0, 3 becomes 1 and 5
    // becomes 2. The blocks of the normal array now follow each other every 3 elements instead of
    // every 6.
    const ui16x a3_usOld[3] = {1, 3, 5};
    for (ui16x us = 0; us < 3; ++us)
    {
        const f32x fOld = a3_usOld[us];
        EXPECT_EQ(pkData->GetVertices()[us], NiPoint3(fOld, 0, 0));
        for (ui16x usBlock = 0; usBlock < 3; ++usBlock)
            EXPECT_EQ(pkData->GetNormals()[usBlock * 3 + us], NiPoint3(fOld, f32x(usBlock), 1));
        EXPECT_EQ(pkData->GetTextureSet(0)[us].x, fOld);
        EXPECT_EQ(pkData->GetTextureSet(1)[us].y, 1.0f);
        EXPECT_EQ(pkData->GetTextureSet(1)[us].x, fOld);
        EXPECT_FLOAT_EQ(pkData->GetColors()[us].r, fOld / 10);
    }
    EXPECT_EQ(pkData->GetNormalBinormalTangentMethod(), 0x1000u);
    ui16x a, b, c;
    // The corner order of the triangle is kept, so (5, 3, 1) becomes (2, 1, 0). Sorting the
    // corners would turn the face round.
    pkData->GetTriangleIndices(0, a, b, c);
    EXPECT_EQ(a, 2u); // old 5
    EXPECT_EQ(b, 1u); // old 3
    EXPECT_EQ(c, 0u); // old 1

    // Without normals, colours or textures; a triangle out of range gives nothing.
    NiPointer<NiTriShape> spPlain = fn_pkTriangles({NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0)});
    NiPointer<NiTriShape> spPlainSubset = fn_MakeTriangleSubset(spPlain, {0});
    ASSERT_NE(spPlainSubset, nullptr);
    EXPECT_EQ(spPlainSubset->GetModelData()->GetNormals(), nullptr);
    EXPECT_EQ(spPlainSubset->GetModelData()->GetColors(), nullptr);
    EXPECT_EQ(fn_MakeTriangleSubset(spPlain, {1}), nullptr);
}

TEST(RoadVariantSides, SidesSelectionAndShortNames)
{
    NiInit();
    fn_vAssertResetSites();
    // The report count covers both side checks together. "N_berge01" has neither side ending, so
    // each check reports once, which makes 2. A name as short as "ga", an empty name and a missing
    // material are answered with false and no report.
    struct SCase
    {
        const char *m_szMaterial;
        bool m_bLeft, m_bRight;
        ui32x m_uiReports;
    } a_oCases[] = {
        {"N_berge01_ga", true, false, 0}, {"N_berge01_dr", false, true, 0}, {"N_berge01", false, false, 2},
        {"ga", false, false, 0},          {"", false, false, 0},            {nullptr, false, false, 0},
    };
    for (const SCase &roCase : a_oCases)
    {
        NiPointer<NiTriShape> spShape = fn_pkPiece("x", roCase.m_szMaterial);
        const ui32x uiBefore = fn_uiAssertGetReportCount();
        fn_vAssertResetSites();
        EXPECT_EQ(fn_bIsLeftMaterial(spShape), roCase.m_bLeft) << (roCase.m_szMaterial ? roCase.m_szMaterial : "null");
        // The sites are reset again before the second check, so that a report from the left check
        // cannot hide one from the right check.
        fn_vAssertResetSites();
        EXPECT_EQ(fn_bIsRightMaterial(spShape), roCase.m_bRight);
        EXPECT_EQ(fn_uiAssertGetReportCount() - uiBefore, roCase.m_uiReports)
            << (roCase.m_szMaterial ? roCase.m_szMaterial : "null");
    }
    // A shape is a bank when its own name begins with "berge", or when its material has "berge"
    // after a road prefix such as "N_" or "S2_". The match is case-sensitive, and a material
    // beginning directly with "berge" does not count.
    struct SBank
    {
        const char *m_szName, *m_szMaterial;
        bool m_bBank;
    } a_oBanks[] = {
        {"berge_xy", nullptr, true},        {"x", "N_berge01_ga", true}, {"x", "S2_bergeX", true},
        {"x", "berge01_ga", false},         {"x", "N_asphalte", false},  {"Berge_xy", nullptr, false},
        {"x", "N_berg", false},
    };
    for (const SBank &roBank : a_oBanks)
    {
        NiPointer<NiTriShape> spShape = fn_pkPiece(roBank.m_szName, roBank.m_szMaterial);
        EXPECT_EQ(fn_bIsBankGeometry(spShape), roBank.m_bBank) << roBank.m_szName << " " << (roBank.m_szMaterial ? roBank.m_szMaterial : "");
    }
    // "S1_" is a known road prefix and "S3_" is not, so the latter gives an empty string instead
    // of a guess from the underscore.
    EXPECT_EQ(fn_oGetRoadPrefix("S1_berge"), "S1_");
    EXPECT_EQ(fn_oGetRoadPrefix("S3_berge"), "");
}

TEST_F(RoadVariantTest, AllFourQuarterFlagsDressEveryBankAndShortMaterialsAreNotCut)
{
    NiNodePtr spNode = new NiNode;
    NTP *a3_pkTexturing[3] = {};
    // This piece is a bank by its material only and its name says nothing about a quarter, so it
    // is dressed just because all four flags are set.
    spNode->AttachChild(fn_pkPiece("anything", "D_berge07_ga", &a3_pkTexturing[0]));
    spNode->AttachChild(fn_pkPiece("berge_Xy", "L_berge", &a3_pkTexturing[1]));
    spNode->AttachChild(fn_pkPiece("berge_xY", "N_", &a3_pkTexturing[2]));
    for (NTP *pk : a3_pkTexturing)
        fn_vBankMaps(pk, "old");
    fn_vSetupRoadBlocTextures(spNode, false, false, true, true, true, true);
    EXPECT_EQ(fn_oFile(a3_pkTexturing[0]->GetBaseMap()), "Blocs/Roads/D_berge_ville07_ga_d.dds");
    EXPECT_EQ(fn_oFile(a3_pkTexturing[1]->GetBaseMap()), "Blocs/Roads/L_berge_ville_d.dds");
    // "N_" ends before "berge": nothing to cut, the piece keeps its maps.
    EXPECT_EQ(fn_oFile(a3_pkTexturing[2]->GetBaseMap()), "old_d.dds");
    EXPECT_EQ(fn_oFile(a3_pkTexturing[2]->FindShaderMap(0)), "old_x.dds");

    // One quarter flag: only that quarter.
    NiNodePtr spQuarters = new NiNode;
    NTP *pkXy = nullptr, *pkXY = nullptr;
    spQuarters->AttachChild(fn_pkPiece("berge_Xy", "N_berge01_ga", &pkXy));
    spQuarters->AttachChild(fn_pkPiece("berge_XY", "N_berge01_ga", &pkXY));
    fn_vBankMaps(pkXy, "old");
    fn_vBankMaps(pkXY, "old");
    // The second of the four quarter flags stands for Xy. Names differ only in the case of the
    // letters here, so the comparison with the piece name has to be case-sensitive.
    fn_vSetupRoadBlocTextures(spQuarters, false, false, false, true, false, false);
    EXPECT_EQ(fn_oFile(pkXy->GetBaseMap()), "Blocs/Roads/N_berge_ville01_ga_d.dds");
    EXPECT_EQ(fn_oFile(pkXY->GetBaseMap()), "old_d.dds");
}

TEST_F(RoadVariantTest, TransitionFilterBothWays)
{
    // The filter removes geometry from the node it is given, so each direction works on a fresh
    // copy and the bloc in the bank stays complete.
    NiNodePtr spKeep = fn_spCopy();
    fn_vFilterTransitionGeometry(spKeep, true);
    EXPECT_NE(spKeep->FindByName("trans"), nullptr);
    EXPECT_EQ(spKeep->FindByName("asphalt"), nullptr);
    EXPECT_EQ(spKeep->FindByName("left"), nullptr);
    EXPECT_NE(spKeep->FindByName("sides"), nullptr); // nodes stay

    NiNodePtr spDrop = fn_spCopy();
    fn_vFilterTransitionGeometry(spDrop, false);
    EXPECT_EQ(spDrop->FindByName("trans"), nullptr);
    EXPECT_NE(spDrop->FindByName("asphalt"), nullptr);
    EXPECT_NE(spDrop->FindByName("right"), nullptr);

    // Without transitions, keeping only transitions leaves no geometry at all.
    NiNodePtr spPlain = fn_spCopy();
    fn_vFilterTransitionGeometry(spPlain, false);
    fn_vFilterTransitionGeometry(spPlain, true);
    EXPECT_EQ(spPlain->FindByName("asphalt"), nullptr);
    EXPECT_EQ(spPlain->FindByName("trans"), nullptr);
    EXPECT_EQ(spPlain->FindByName("left"), nullptr);
    // The grouping node survives even with nothing left below it, so code that walks the result
    // must accept nodes without children.
    EXPECT_EQ(NiDynamicCast<NiNode>(spPlain->FindByName("sides"))->GetChildCount(), 0u);
}

TEST_F(RoadVariantTest, BankPieceCopyTakesTheComplementWithTheReferenceTransform)
{
    // The bloc gets a transform that differs from the identity, and the left bank one of its own,
    // so the checks can tell which of them a copy ended up with.
    NiNode *pkBloc = fn_pkBloc();
    pkBloc->SetTranslate(NiPoint3(10, 20, 30));
    NiMatrix3 kTurn;
    kTurn.MakeZRotation(0.5f);
    pkBloc->SetRotate(kTurn);
    NiAVObject *pkLeft = pkBloc->FindByName("left");
    pkLeft->SetScale(3.0f);
    pkLeft->SetTranslate(NiPoint3(1, 1, 1));

    // The builder copies with names kept.
    const NiCloningProcess::CopyType eOld = NiCloningProcess::GetDefaultCopyType();
    NiCloningProcess::SetDefaultCopyType(NiCloningProcess::COPY_EXACT);
    // Left and one quarter dressed: the right bank is copied, with the transform of the node
    // above its own ("sides", whose reference is the bloc).
    NiNodePtr spTarget = new NiNode;
    // The flags name what is already dressed, and the copy takes the rest: left is set, so only
    // the right bank is wanted. The order is left, right, then the four quarters.
    fn_vCopyBankPieces(pkBloc, spTarget, true, false, true, false, false, false);
    ASSERT_EQ(spTarget->GetChildCount(), 1u);
    NiAVObject *pkCopy = spTarget->GetAt(0);
    EXPECT_STREQ(fn_szGetMaterialName(pkCopy), "N_berge01_dr");
    EXPECT_EQ(pkCopy->GetTranslate(), NiPoint3(10, 20, 30));
    EXPECT_EQ(pkCopy->GetRotate(), kTurn);
    // The copy must have its own model data, so that later changes to its vertices do not reach
    // the bank.
    EXPECT_NE(NiDynamicCast<NiGeometry>(pkCopy)->GetModelData(),
              NiDynamicCast<NiGeometry>(pkBloc->FindByName("right"))->GetModelData());

    // All four quarter flags clear: every bank piece, whatever the side flags, its own scale kept.
    NiNodePtr spAll = new NiNode;
    fn_vCopyBankPieces(pkBloc, spAll, true, true, false, false, false, false, nullptr);
    ASSERT_EQ(spAll->GetChildCount(), 2u);
    // The first copy is the left bank. Its scale of 3 is kept, but its translation (1, 1, 1) is
    // replaced by that of the bloc.
    EXPECT_EQ(spAll->GetAt(0)->GetScale(), 3.0f);
    EXPECT_EQ(spAll->GetAt(0)->GetTranslate(), NiPoint3(10, 20, 30));

    // Given a reference for the root's own children.
    NiNodePtr spRef = new NiNode;
    spRef->SetTranslate(NiPoint3(-1, -2, -3));
    NiNodePtr spDirect = new NiNode;
    // Here "sides" is the root, so its banks are direct children and there is no node above to
    // take the transform from; spRef supplies it. Only the right side is flagged, so the left bank
    // is the one copied, even with all four quarter flags set.
    fn_vCopyBankPieces(NiDynamicCast<NiNode>(pkBloc->FindByName("sides")), spDirect, false, true, true, true, true, true,
                       spRef);
    ASSERT_EQ(spDirect->GetChildCount(), 1u);
    EXPECT_STREQ(fn_szGetMaterialName(spDirect->GetAt(0)), "N_berge01_ga");
    NiCloningProcess::SetDefaultCopyType(eOld);
    EXPECT_EQ(spDirect->GetAt(0)->GetTranslate(), NiPoint3(-1, -2, -3));
}

} // namespace
