// Isolated buildings: their element read and written, the upright flag from the model's
// folder, the placement rotation onto the ground normal, and the placed node.
#include "stagebuilder/IsolatedBuilding.h"
#include "engine/main/NiNode.h"
#include "stagebuilder/BlocManager.h"
#include <gtest/gtest.h>
#include <cfloat>
#include <cmath>
#include <string>
#include <tinyxml2.h>

namespace
{
// The ID map and the list of models that follow the ground are static, so they outlive a building
// and have to be reset around each test.
class IsolatedBuildings : public testing::Test
{
protected:
    void SetUp() override
    {
        // Emptying the map also restarts the numbering, which lets the tests expect the first
        // building read to get ID 1.
        CIsolatedBuilding::m_oIDManager.fnGetMap().clear();
        // The case of the two names matters: a model's folder is lower-cased and then compared
        // exactly, so "ferme" can match and "Chapelle" cannot.
        BlocManager::s_fn_roGetNotVerticalList() = {NiStaticString("ferme"), NiStaticString("Chapelle")};
    }
    void TearDown() override
    {
        CIsolatedBuilding::m_oIDManager.fnGetMap().clear();
        BlocManager::s_fn_roGetNotVerticalList().clear();
    }
    // Parses one element and reads a building from it.
    static CIsolatedBuildingPtr fn_spRead(const char *_szElement)
    {
        tinyxml2::XMLDocument oDocument;
        EXPECT_EQ(oDocument.Parse(_szElement), tinyxml2::XML_SUCCESS);
        CIsolatedBuildingPtr spBuilding = new CIsolatedBuilding();
        // The document is destroyed on return, so the building may keep no pointer into it; the
        // tests read the file name afterwards.
        spBuilding->fnRead(oDocument.RootElement());
        return spBuilding;
    }
};

void fn_vExpectMatrixNear(const NiMatrix3 &_rkA, const NiMatrix3 &_rkB)
{
    for (int iRow = 0; iRow < 3; ++iRow)
        for (int iCol = 0; iCol < 3; ++iCol)
            EXPECT_NEAR(_rkA.GetEntry(iRow, iCol), _rkB.GetEntry(iRow, iCol), 1e-6f) << iRow << "," << iCol;
}

// The tolerance is wider than for matrices because coordinates reach about 21, where neighbouring
// floats already lie some 2e-6 apart.
void fn_vExpectPointNear(const NiPoint3 &_rkA, const NiPoint3 &_rkB)
{
    EXPECT_NEAR(_rkA.x, _rkB.x, 1e-5f);
    EXPECT_NEAR(_rkA.y, _rkB.y, 1e-5f);
    EXPECT_NEAR(_rkA.z, _rkB.z, 1e-5f);
}
} // namespace

TEST_F(IsolatedBuildings, StartUprightFacingNorthUnregistered)
{
    CIsolatedBuildingPtr spBuilding = new CIsolatedBuilding();
    EXPECT_TRUE(spBuilding->fnIsUpright());
    EXPECT_EQ(spBuilding->fnGetAngle(), 0.0f);
    // Construction alone registers nothing; the ID comes with fnRead, and 0 stands for no ID.
    EXPECT_EQ(spBuilding->m_ID, 0u);
    EXPECT_STREQ(spBuilding->fnGetFile(), "");
}

TEST_F(IsolatedBuildings, WriteThenReadGivesTheSameBuilding)
{
    CIsolatedBuildingPtr spOriginal = new CIsolatedBuilding();
    spOriginal->fnSetFile("Ferme\\Ferme01.nif");
    // 0.02f has no exact binary form, but the six decimals written for it read back as the same
    // float, so the copy can be compared with EXPECT_EQ.
    spOriginal->fnSetPosition(12.5f, -3.25f, 0.02f);
    spOriginal->fnSetNormal(0, 0.6f, 0.8f);
    spOriginal->fnSetAngle(1.5f);

    tinyxml2::XMLDocument oDocument;
    tinyxml2::XMLElement *poElement = oDocument.NewElement("isolated");
    oDocument.InsertEndChild(poElement);
    spOriginal->fnWrite(poElement);
    tinyxml2::XMLPrinter oPrinter;
    oDocument.Print(&oPrinter);
    // Attribute order and the six decimals are part of the format. The backslash in the file name
    // is written as it is, without escaping.
    EXPECT_STREQ(oPrinter.CStr(), "<isolated file=\"Ferme\\Ferme01.nif\" x=\"12.500000\" y=\"-3.250000\" "
                                  "z=\"0.020000\" nx=\"0.000000\" ny=\"0.600000\" nz=\"0.800000\" "
                                  "angle=\"1.500000\"/>\n");

    CIsolatedBuildingPtr spCopy = fn_spRead(oPrinter.CStr());
    EXPECT_STREQ(spCopy->fnGetFile(), "Ferme\\Ferme01.nif");
    EXPECT_EQ(spCopy->fnGetPosition(), NiPoint3(12.5f, -3.25f, 0.02f));
    EXPECT_EQ(spCopy->fnGetNormal(), NiPoint3(0, 0.6f, 0.8f));
    EXPECT_EQ(spCopy->fnGetAngle(), 1.5f);
    // Reading has to settle the upright flag as fnSetFile does: the folder "Ferme" becomes
    // "ferme", which is on the list.
    EXPECT_FALSE(spCopy->fnIsUpright());
    // The original was never read, so it holds no ID and the copy gets the first one.
    EXPECT_EQ(spCopy->m_ID, 1u);
    EXPECT_EQ(CIsolatedBuilding::m_oIDManager.fnFind(1), spCopy.GetRaw());
}

TEST_F(IsolatedBuildings, EachReadBuildingTakesTheNextFreeIDAndLeavesItWhenDestroyed)
{
    CIsolatedBuildingPtr spFirst = fn_spRead("<isolated file='a\\a.nif'/>");
    CIsolatedBuildingPtr spSecond = fn_spRead("<isolated file='b\\b.nif'/>");
    EXPECT_EQ(spFirst->m_ID, 1u);
    EXPECT_EQ(spSecond->m_ID, 2u);
    // This drops the last reference. The manager keeps plain pointers, so its entry does not hold
    // the building alive, and the destructor has to remove the entry.
    spFirst = nullptr;
    EXPECT_EQ(CIsolatedBuilding::m_oIDManager.fnGetMap().count(1), 0u);
    // at() throws for a missing key instead of adding a null entry, so the check does not change
    // the map.
    EXPECT_EQ(CIsolatedBuilding::m_oIDManager.fnGetMap().at(2), spSecond.GetRaw());
}

// The number is taken from the front of the text and the rest ignored: "2,5" gives 2 and "
// -4e1xyz" gives -40. Text without a number gives 0. 1e300 fits a double but not a float, so it is
// held at FLT_MAX, while 1e-300 falls to 0.
TEST_F(IsolatedBuildings, AttributesReadAsAtofReadsThem)
{
    struct
    {
        const char *m_szValue;
        f32x m_fExpected;
    } a_oCases[] = {{"1.5", 1.5f},     {"abc", 0},          {"2,5", 2},           {" -4e1xyz", -40},
                    {"", 0},           {"1e300", FLT_MAX},  {"-1e300", -FLT_MAX}, {"1e-300", 0},
                    {"0x10", 16},      {"+.25", 0.25f}};
    for (const auto &roCase : a_oCases)
    {
        // The same text goes into a coordinate and into the angle, so both conversions are checked
        // against one table.
        std::string oElement = std::string("<isolated x='") + roCase.m_szValue + "' angle='" + roCase.m_szValue + "'/>";
        CIsolatedBuildingPtr spBuilding = fn_spRead(oElement.c_str());
        EXPECT_EQ(spBuilding->fnGetPosition().x, roCase.m_fExpected) << roCase.m_szValue;
        EXPECT_EQ(spBuilding->fnGetAngle(), roCase.m_fExpected) << roCase.m_szValue;
    }
    // Missing attributes read as 0, so the normal becomes the zero vector rather than straight up.
    // fnGetPlacement has to cope with that, as ModelsStayUprightWhereTheyMust checks.
    CIsolatedBuildingPtr spBare = fn_spRead("<isolated/>");
    EXPECT_EQ(spBare->fnGetPosition(), NiPoint3(0, 0, 0));
    EXPECT_EQ(spBare->fnGetNormal(), NiPoint3(0, 0, 0));
    EXPECT_STREQ(spBare->fnGetFile(), "");
    EXPECT_TRUE(spBare->fnIsUpright());
}

// Only the first folder of the path counts, ended by either kind of slash and with a drive prefix
// dropped: "C:ferme\x.nif" gives "ferme", but "Blocs\Ferme\f.nif" gives "blocs" and stays upright.
// A bare file name, an empty path and a lone backslash have no folder to match.
TEST_F(IsolatedBuildings, TheModelsFolderDecidesWhetherItStaysUpright)
{
    struct
    {
        const char *m_szFile;
        bool m_bUpright;
    } a_oCases[] = {{"Ferme\\Ferme01.nif", false}, {"ferme/ferme.nif", false}, {"FERME\\x.nif", false},
                    {"C:ferme\\x.nif", false},      {"Chapelle\\c.nif", true},   {"chapelle\\c.nif", true},
                    {"Eglise\\e.nif", true},        {"ferme.nif", true},         {"Blocs\\Ferme\\f.nif", true},
                    {"", true},                     {"\\", true}};
    for (const auto &roCase : a_oCases)
    {
        CIsolatedBuildingPtr spBuilding = new CIsolatedBuilding();
        spBuilding->fnSetFile(roCase.m_szFile);
        EXPECT_EQ(spBuilding->fnIsUpright(), roCase.m_bUpright) << roCase.m_szFile;
        EXPECT_STREQ(spBuilding->fnGetFile(), roCase.m_szFile);
    }
    // With an empty list the same model stays upright, so the names come from the list alone.
    BlocManager::s_fn_roGetNotVerticalList().clear();
    CIsolatedBuildingPtr spBuilding = new CIsolatedBuilding();
    spBuilding->fnSetFile("Ferme\\Ferme01.nif");
    EXPECT_TRUE(spBuilding->fnIsUpright());
}

// acosf returns NaN outside -1 to 1, and rounding can push a unit vector's component just past 1.
// Values are therefore held to the range first: -2 gives pi and 3 gives 0.
TEST_F(IsolatedBuildings, SafeAcos)
{
    struct
    {
        f32x m_fValue, m_fExpected;
    } a_oCases[] = {{-2, 3.14159265f}, {-1, 3.14159265f}, {1, 0}, {3, 0}, {0, acosf(0)}, {0.8f, acosf(0.8f)}};
    for (const auto &roCase : a_oCases)
        EXPECT_FLOAT_EQ(CIsolatedBuilding::fnSafeAcos(roCase.m_fValue), roCase.m_fExpected) << roCase.m_fValue;
}

TEST_F(IsolatedBuildings, AModelThatFollowsTheGroundLeansOntoTheNormal)
{
    CIsolatedBuildingPtr spBuilding = new CIsolatedBuilding();
    spBuilding->fnSetFile("Ferme\\Ferme01.nif");
    spBuilding->fnSetPosition(10, 20, 3);
    spBuilding->fnSetNormal(0, 0.6f, 0.8f);
    for (f32x fAngle : {0.0f, 0.7f})
    {
        spBuilding->fnSetAngle(fAngle);
        NiMatrix3 kRotation, kExpected, kTurn;
        NiPoint3 kTranslation;
        spBuilding->fnGetPlacement(kRotation, kTranslation);
        EXPECT_EQ(kTranslation, NiPoint3(10, 20, 3));
        // The normal (0, 0.6, 0.8) leans towards +y, so the tilt is about the X axis by the angle
        // whose cosine is 0.8.
        kExpected.MakeXRotation(acosf(0.8f));
        kTurn.MakeZRotation(fAngle);
        // The turn about Z stands on the right and so acts first, in the model's own space; the
        // tilt follows. The other way round, an angle of 0.7 would swing the lean away from the
        // normal.
        fn_vExpectMatrixNear(kRotation, kExpected * kTurn);
        fn_vExpectPointNear(kRotation * NiPoint3::UNIT_Z, NiPoint3(0, 0.6f, 0.8f));
    }
}

// Four reasons to skip the tilt: the folder is not on the list, the normal is vertical, it is so
// nearly vertical that the tilt axis would be poorly defined, or it is zero and has no direction.
// The turn by the angle still applies.
TEST_F(IsolatedBuildings, ModelsStayUprightWhereTheyMust)
{
    struct
    {
        const char *m_szFile;
        NiPoint3 m_kNormal;
    } a_oCases[] = {{"Eglise\\e.nif", NiPoint3(0, 0.6f, 0.8f)},
                    {"Ferme\\f.nif", NiPoint3(0, 0, 1)},
                    {"Ferme\\f.nif", NiPoint3(0.005f, 0.005f, 0.99997f)},
                    {"Ferme\\f.nif", NiPoint3(0, 0, 0)}};
    for (const auto &roCase : a_oCases)
    {
        CIsolatedBuildingPtr spBuilding = new CIsolatedBuilding();
        spBuilding->fnSetFile(roCase.m_szFile);
        spBuilding->fnSetNormal(roCase.m_kNormal.x, roCase.m_kNormal.y, roCase.m_kNormal.z);
        spBuilding->fnSetAngle(0.4f);
        NiMatrix3 kRotation, kExpected;
        NiPoint3 kTranslation;
        spBuilding->fnGetPlacement(kRotation, kTranslation);
        kExpected.MakeZRotation(0.4f);
        fn_vExpectMatrixNear(kRotation, kExpected);
    }
}

TEST_F(IsolatedBuildings, TheTiltTakesTheModelsUpAxisOntoAnyNormal)
{
    // All four have length 1, so the rotated up axis can be compared with them directly. The last
    // two are horizontal, which makes the tilt a full quarter turn.
    const NiPoint3 a_kNormals[] = {NiPoint3(0.6f, 0, 0.8f), NiPoint3(-0.48f, 0.36f, 0.8f), NiPoint3(0, -1, 0),
                                   NiPoint3(0.28f, -0.96f, 0)};
    for (const NiPoint3 &rkNormal : a_kNormals)
    {
        CIsolatedBuildingPtr spBuilding = new CIsolatedBuilding();
        spBuilding->fnSetFile("ferme\\f.nif");
        spBuilding->fnSetNormal(rkNormal.x, rkNormal.y, rkNormal.z);
        // A turn about Z leaves the Z axis where it is, so this angle must not affect the result.
        spBuilding->fnSetAngle(2.0f);
        NiMatrix3 kRotation;
        NiPoint3 kTranslation;
        spBuilding->fnGetPlacement(kRotation, kTranslation);
        fn_vExpectPointNear(kRotation * NiPoint3::UNIT_Z, rkNormal);
    }
}

TEST_F(IsolatedBuildings, PlacingMovesTheNodeAndUpdatesItsSubtree)
{
    CIsolatedBuildingPtr spBuilding = new CIsolatedBuilding();
    spBuilding->fnSetFile("Ferme\\Ferme01.nif");
    spBuilding->fnSetPosition(10, 20, 3);
    spBuilding->fnSetNormal(0, 0.6f, 0.8f);
    spBuilding->fnSetAngle(0.7f);
    // Without a node placing does nothing.
    spBuilding->fnPlace();
    EXPECT_EQ(spBuilding->fnGetNode(), nullptr);

    // The model's node sits under the stage's root; one part of it stands 2 units up.
    NiNodePtr spRoot = new NiNode;
    NiNodePtr spModel = new NiNode;
    NiNodePtr spChimney = new NiNode;
    spChimney->SetTranslate(NiPoint3(0, 0, 2));
    spModel->AttachChild(spChimney);
    spRoot->AttachChild(spModel);
    spBuilding->fnSetNode(spModel);
    // The three references are spModel, the root's child list and the building.
    EXPECT_EQ(spModel->GetRefCount(), 3u);
    // No Update is called in this test, so fnPlace itself has to refresh the world transforms,
    // including those of the chimney below the model.
    spBuilding->fnPlace();

    NiMatrix3 kRotation;
    NiPoint3 kTranslation;
    spBuilding->fnGetPlacement(kRotation, kTranslation);
    EXPECT_EQ(spModel->GetTranslate(), NiPoint3(10, 20, 3));
    fn_vExpectMatrixNear(spModel->GetRotate(), kRotation);
    fn_vExpectPointNear(spModel->GetWorldTranslate(), NiPoint3(10, 20, 3));
    // The chimney follows the lean: 2 units along the ground normal.
    fn_vExpectPointNear(spChimney->GetWorldTranslate(), NiPoint3(10, 20 + 1.2f, 3 + 1.6f));

    // An upright model only turns about the vertical.
    spBuilding->fnSetFile("Eglise\\e.nif");
    spBuilding->fnPlace();
    // The slanted normal is still set but no longer used, so the chimney stands straight above the
    // model at 3 + 2 = 5.
    fn_vExpectPointNear(spChimney->GetWorldTranslate(), NiPoint3(10, 20, 5));

    // The building releases its node when it goes.
    spBuilding = nullptr;
    // spModel and the root's child list still hold the node.
    EXPECT_EQ(spModel->GetRefCount(), 2u);
}
