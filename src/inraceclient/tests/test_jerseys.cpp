// The jerseys: cache names by type, the shared switch, type 11's borders, a rider sharing its
// team's texture, the rider number, and a jersey's pixels depending only on its name.
#include "IRC_JerseyFixture.h"
#include "basic/Log.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/main/NiStandardPictureConverter.h"
#include "inraceclient/IRC2_Cyclist.h"
#include "inraceclient/IRC2_CyclistManager.h"
#include "inraceclient/IRC2_Race_Abstract.h"
#include "inraceclient/IRC2_World.h"
#include "inraceserver/tests/RaceFrameSupport.h"
#include <gtest/gtest.h>

using namespace IRC_Jersey;
using IRS_Test::CLogCapture;

namespace
{
class Jerseys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        NiPictureConverter::SetPictureConverter(new NiStandardPictureConverter);
        IRC2_CWorld::s_fn_vSetNumberImage(fn_spDigits());
        fn_riSharedTeamTextures() = 1;
        m_poDb = std::make_unique<CJerseyDatabase>();
        m_poWorld = std::make_unique<IRC2_CWorld>(1);
    }
    void TearDown() override
    {
        m_poWorld.reset();
        m_poDb.reset();
        IRC2_CWorld::s_fn_vSetNumberImage(nullptr);
        NiShutdown();
    }
    // The composed picture of a jersey made without a renderer.
    static NiPixelData *Pixels(NiTexture *_poTexture)
    {
        NiSourceTexture *poSource = NiDynamicCast<NiSourceTexture>(_poTexture);
        return poSource ? poSource->GetPixelData() : nullptr;
    }
    static ui32x At(const NiPixelData *_poImage, ui32x _uiX, ui32x _uiY)
    {
        ui32x ui = 0;
        memcpy(&ui, _poImage->GetPixel(_uiX, _uiY), 4);
        return ui;
    }

    std::unique_ptr<CJerseyDatabase> m_poDb;
    std::unique_ptr<IRC2_CWorld> m_poWorld;
};
} // namespace

TEST_F(Jerseys, NamesListEveryLayerIdentifierByType)
{
    // Rider 3 rides for team 2 and country 2; rider 4 for team 2, country 1.
    const std::string oTeam2 = "_1$202_5$19_N7_6$18_N7_9$232_10$242_11$252_14$262_16$272";
    const struct
    {
        i32x m_iRider, m_iTeam, m_iType, m_bShared, m_iRace;
        std::string m_oName;
    } a_oCases[] = {
        {-1, 2, 0, 1, 0, "shirt" + oTeam2 + ".dds"},
        {3, 2, 0, 0, RACE_KEY, "shirt_0$103" + oTeam2 + "_17$749.dds"},
        {3, 2, 1, 0, RACE_KEY, "shirt_0$103_1$202_2$301_3$212_4$222_5$19_N7_6$18_N7_9$232_10$242_11$252_14$262_16$272_17$749.dds"},
        {3, 2, 4, 1, RACE_KEY, "shirt_1$202_2$304_3$212_4$222_5$19_N7_6$18_N7_9$232_10$242_11$252_14$262_16$272.dds"},
        {3, 2, 5, 1, RACE_KEY, "shirt_1$202_2$312_3$212_4$222_5$19_N7_6$18_N7_9$232_10$242_11$252_14$262_16$272.dds"},
        {4, 2, 6, 1, RACE_KEY, "shirt_1$202_2$312_3$212_4$222_5$19_N7_6$18_N7_9$232_10$242_11$252_14$262_16$272.dds"},
        {3, 2, 7, 1, RACE_KEY, "shirt_1$202_2$1202" + oTeam2.substr(6) + ".dds"},
        {3, 2, 8, 1, RACE_KEY, "shirt_1$202_2$1203" + oTeam2.substr(6) + ".dds"},
        {3, 2, 9, 1, RACE_KEY, "shirt_1$202_2$422" + oTeam2.substr(6) + ".dds"},
        {4, 2, 9, 1, RACE_KEY, "shirt_1$202_2$421" + oTeam2.substr(6) + ".dds"},
        {3, 2, 10, 1, RACE_KEY, "shirt" + oTeam2 + "_18$402_19$412_20$402_21$412.dds"},
        {3, 2, 11, 1, RACE_KEY, "shirt" + oTeam2 + "_18$2372_19$2373_20$2372_21$2373.dds"},
        // Without a race the leader and champion layers are empty; without a team its layers.
        {3, 2, 1, 1, 0, "shirt_1$202_3$212_4$222" + oTeam2.substr(6) + ".dds"},
        {3, -1, 2, 0, RACE_KEY, "shirt_0$103_2$302_5$19_N7_6$18_N7_17$749.dds"},
        {3, 2, 12, 0, RACE_KEY, "shirt_0$103" + oTeam2 + "_17$749.dds"},
    };
    for (const auto &roCase : a_oCases)
        EXPECT_EQ(m_poWorld->m_fn_oGetJerseyName(roCase.m_iRider, roCase.m_iTeam, 7, roCase.m_iType, roCase.m_bShared, roCase.m_iRace),
                  roCase.m_oName)
            << "rider " << roCase.m_iRider << " type " << roCase.m_iType << " shared " << roCase.m_bShared;
    // With the shared switch, layers 0, 7, 8 and 17 never appear; type 11 takes no layer of
    // kind 0 or 1 but its four borders.
    for (i32x iRider = 1; iRider <= NUM_RIDERS; ++iRider)
        for (i32x iType = 0; iType < 12; ++iType)
        {
            const std::string oName = m_poWorld->m_fn_oGetJerseyName(iRider, (iRider + 1) / 2, 3, iType, 1, RACE_KEY);
            for (const char *szLayer : {"_0$", "_7$", "_8$", "_17$"})
                EXPECT_EQ(oName.find(szLayer), std::string::npos) << oName;
            EXPECT_EQ(oName.find("_2$") != std::string::npos, iType >= 1 && iType <= 9) << oName;
            EXPECT_EQ(oName.find("_18$") != std::string::npos, iType >= 10) << oName;
        }
}

TEST_F(Jerseys, AKindZeroRiderWearsItsTeamsTextureObject)
{
    NiPixelDataPtr spBlank = fn_spBlank();
    IRC2_CTeam oTeam(2);
    IRC2_CCyclist oOwn(0, 3, 0), oLeader(0, 4, 1), oLoner(0, 5, 2);
    oOwn.m_poTeam = oLeader.m_poTeam = &oTeam;
    oLeader.m_iJerseyKind = 1;
    oTeam.m_poJerseyTexture = m_poWorld->m_fn_spGetTeamJersey(spBlank, &oTeam, 1);
    ASSERT_NE(oTeam.m_poJerseyTexture, nullptr);
    EXPECT_EQ(m_poWorld->m_fn_spGetCyclistJersey(spBlank, &oOwn, 1, RACE_KEY), oTeam.m_poJerseyTexture);
    NiTexturePtr spLeader = m_poWorld->m_fn_spGetCyclistJersey(spBlank, &oLeader, 1, RACE_KEY);
    ASSERT_NE(spLeader, nullptr);
    EXPECT_NE(spLeader, oTeam.m_poJerseyTexture);
    // A rider without a team gets a jersey of its own; the blank image is never drawn into.
    NiTexturePtr spLoner = m_poWorld->m_fn_spGetCyclistJersey(spBlank, &oLoner, 1, RACE_KEY);
    ASSERT_NE(spLoner, nullptr);
    EXPECT_EQ(At(spBlank, 300, 300), At(fn_spBlank(), 300, 300));
    EXPECT_EQ(spBlank->GetRevisionID(), fn_spBlank()->GetRevisionID());
    // Without a blank image nothing can be painted.
    CLogCapture oLog;
    EXPECT_EQ(m_poWorld->m_fn_spComposeJersey(nullptr, 3, 2, 1, 1, 1, RACE_KEY), nullptr);
    EXPECT_TRUE(oLog.Has("no blank jersey image"));
}

TEST_F(Jerseys, NumbersAreCentredDigitsBlendedFromTheDigitsImage)
{
    // Layer 5's rectangle: (247, 398, 42, 36); digits are 14 pixels high, 11 px wide for 0, 4,
    // 6 and 8, 10 px for the others.
    const i32x *a4_iRect = m_poWorld->m_fn_roGetTextureComposition().m_a22_a4_iRect[5];
    const NiPixelDataPtr spReference = fn_spBlank();
    const struct
    {
        i32x m_iNumber;
        i32x m_iLeft; // of the first digit
        std::vector<i32x> m_vecDigits;
    } a_oCases[] = {
        {7, 247 + 16, {7}}, {0, 247 + 15, {0}}, {45, 247 + 10, {4, 5}}, {123, 247 + 6, {1, 2, 3}}, {2008, 247 + 0, {2, 0, 0, 8}},
    };
    for (const auto &roCase : a_oCases)
    {
        NiPixelDataPtr spImage = new NiPixelData(*spReference);
        m_poWorld->m_fn_vDrawNumber(spImage, a4_iRect, roCase.m_iNumber);
        const ui32x uiTop = ui32x(398 + (36 - 14) / 2);
        ui32x uiX = ui32x(roCase.m_iLeft);
        EXPECT_EQ(At(spImage, uiX - 1, uiTop), At(spReference, uiX - 1, uiTop)) << roCase.m_iNumber;
        for (i32x d : roCase.m_vecDigits)
        {
            for (ui32x uiY : {uiTop, uiTop + 13})
            {
                EXPECT_EQ(At(spImage, uiX, uiY), fn_uiDigitColour(d)) << roCase.m_iNumber << " digit " << d;
                EXPECT_EQ(At(spImage, uiX + ui32x(IRC2_fn_iDigitWidth(d)) - 1, uiY), fn_uiDigitColour(d)) << roCase.m_iNumber;
            }
            EXPECT_EQ(At(spImage, uiX, uiTop - 1), At(spReference, uiX, uiTop - 1)) << roCase.m_iNumber;
            EXPECT_EQ(At(spImage, uiX, uiTop + 14), At(spReference, uiX, uiTop + 14)) << roCase.m_iNumber;
            uiX += ui32x(IRC2_fn_iDigitWidth(d));
        }
        EXPECT_EQ(At(spImage, uiX, uiTop), At(spReference, uiX, uiTop)) << roCase.m_iNumber;
    }
    // A negative number draws nothing and says so; so does a digit that cannot be drawn.
    NiPixelDataPtr spImage = fn_spBlank();
    const ui32x uiRevision = spImage->GetRevisionID();
    CLogCapture oLog;
    m_poWorld->m_fn_vDrawNumber(spImage, a4_iRect, -3);
    EXPECT_TRUE(oLog.Has("error while building number -3\n"));
    EXPECT_EQ(spImage->GetRevisionID(), uiRevision);
    const i32x a4_iEdge[4] = {490, 0, 42, 36};
    m_poWorld->m_fn_vDrawNumber(spImage, a4_iEdge, 12);
    EXPECT_EQ(oLog.Count("error while building number 12\n"), 1u);
    EXPECT_EQ(At(spImage, 501, 11), fn_uiDigitColour(1));
}

TEST_F(Jerseys, AJerseysPixelsDependOnlyOnItsName)
{
    // Team 1 painted alone, and after the other teams and some riders, into the same blank image.
    NiPixelDataPtr spBlank = fn_spBlank();
    NiTexturePtr spAlone = m_poWorld->m_fn_spComposeJersey(spBlank, -1, 1, 0, 0, 1, 0);
    ASSERT_NE(Pixels(spAlone), nullptr);
    for (i32x t : {2, 3})
        m_poWorld->m_fn_spComposeJersey(spBlank, -1, t, t - 1, 0, 1, 0);
    for (i32x iType : {1, 7, 11})
        m_poWorld->m_fn_spComposeJersey(spBlank, 4, 2, 3, iType, 1, RACE_KEY);
    NiTexturePtr spAfter = m_poWorld->m_fn_spComposeJersey(spBlank, -1, 1, 0, 0, 1, 0);
    ASSERT_NE(Pixels(spAfter), nullptr);
    ASSERT_EQ(Pixels(spAlone)->GetSizeInBytes(), Pixels(spAfter)->GetSizeInBytes());
    EXPECT_EQ(memcmp(Pixels(spAlone)->GetPixels(), Pixels(spAfter)->GetPixels(), Pixels(spAlone)->GetSizeInBytes()), 0);
    // The layers were drawn: layer 1's picture sits at (0, 267).
    EXPECT_EQ(At(Pixels(spAlone), 0, 267), fn_uiSourcePixel(201, 0, 0));
    EXPECT_EQ(m_poWorld->m_fn_roGetJerseyLayer(1).m_iLastDrawn, 201);
    // The source pictures are read once and kept until the cache is cleared.
    EXPECT_NE(m_poWorld->m_fn_spGetTextureById(201), nullptr);
    EXPECT_EQ(m_poWorld->m_fn_spGetTextureById(201), m_poWorld->m_fn_spGetTextureById(201));
    EXPECT_EQ(m_poWorld->m_fn_spGetTextureById(9999), nullptr);
}
