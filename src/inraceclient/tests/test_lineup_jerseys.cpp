// The line-up dresses its teams and riders: with one texture per team every team gets its
// jersey and riders in their team's jersey wear that very texture; with one texture per rider
// every rider has its own. The blank jersey is read from the working folder.
#include "IRC_JerseyFixture.h"
#include "IRC_TestSupport.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiStandardPictureConverter.h"
#include "engine/main/NiTexturingProperty.h"
#include "inraceclient/IRC2_Cyclist.h"
#include <set>
#include <unistd.h>

using namespace IRC_Test;

namespace
{
// Builds a client race twice on the same nine riders, with option row 32 at 0 and then at 1, and
// compares the jersey textures of teams, riders and scene nodes. SetUp starts the engine and
// supplies a picture converter, the digits and a working folder with the blank jersey, which must
// all be there before a client is built. TearDown undoes this with the engine still running until
// the digits are released.
class LineUpJerseyTextures : public IRC_Test::CTest
{
protected:
    void SetUp() override
    {
        IRC_Test::CTest::SetUp();
        NiInit();
        NiPictureConverter::SetPictureConverter(new NiStandardPictureConverter);
        IRC2_CWorld::s_fn_vSetNumberImage(IRC_Jersey::fn_spDigits());
        ASSERT_NE(getcwd(m_a1024_cWorking, sizeof(m_a1024_cWorking)), nullptr);
        Plat_fn_bMakeDirectory(m_oFolder.m_fn_oPath("ZV_Textures").c_str());
        Plat_fn_bMakeDirectory(m_oFolder.m_fn_oPath("ZV_Textures/cycliste").c_str());
        IRC_Jersey::fn_vWriteTga(m_oFolder.m_fn_oPath("ZV_Textures/cycliste/cycliste_ref_d.tga"), 5, 512, 512);
        // The blank jersey is found by a relative path, so the temporary folder becomes the
        // working folder after the file is written.
        ASSERT_EQ(chdir(m_oFolder.m_fn_roGet().c_str()), 0);
    }
    void TearDown() override
    {
        // Goes back before m_oFolder is destroyed, which happens after TearDown; otherwise the
        // process would be left in a removed folder.
        EXPECT_EQ(chdir(m_a1024_cWorking), 0);
        IRC2_CWorld::s_fn_vSetNumberImage(nullptr);
        NiShutdown();
        IRC_Test::CTest::TearDown();
    }
    Test_CTempFolder m_oFolder;
    char m_a1024_cWorking[1024] = {};
};
} // namespace

TEST_F(LineUpJerseyTextures, TeamsAndRidersAreDressedByTheTextureMode)
{
    const WG_SStage &roStage = fn_roStageOfType(1);
    fn_aiEnterRace(Db(), roStage.m_iRace, 3, 3);
    auto poDay = Day(roStage);
    IRS2_fn_poCreateRace(1, poDay->m_oSetup).reset();
    for (const f32x fOption : {0.0f, 1.0f})
    {
        m_oClient.m_mapOptions[32] = fOption;
        auto poClient = Client(*poDay, 1, nullptr);
        // Option 0 means one texture per team; only then do the teams own one.
        const bool bShared = fOption == 0.0f;
        ASSERT_EQ(poClient->m_fn_roGetTeams().size(), 3u);
        for (IRC2_CTeam *poTeam : poClient->m_fn_roGetTeams())
            EXPECT_EQ(poTeam->m_poJerseyTexture != nullptr, bShared) << poTeam->m_iKey;
        std::set<NiTexture *> setTextures;
        ASSERT_EQ(poClient->m_fn_iGetNumCyclists(), 9);
        for (i32x k = 0; k < 9; ++k)
        {
            IRC2_CCyclist *poCyclist = poClient->m_fn_poGetCyclist(k);
            ASSERT_NE(poCyclist->m_poJerseyTexture, nullptr) << k;
            setTextures.insert(poCyclist->m_poJerseyTexture);
            // Riders of another kind are left out, since their jersey need not be the team's.
            if (bShared && poCyclist->m_iJerseyKind == 0)
                EXPECT_EQ(poCyclist->m_poJerseyTexture, poCyclist->m_poTeam->m_poJerseyTexture) << k;
            // The rider's node shows its jersey.
            NiNode *poNode = poClient->m_fn_roGetWorld().m_fn_poGetCyclistRootChild(poCyclist);
            NiTexturingProperty *poTexturing =
                poNode ? static_cast<NiTexturingProperty *>(poNode->GetProperty(NiProperty::TEXTURING)) : nullptr;
            ASSERT_NE(poTexturing, nullptr) << k;
            EXPECT_EQ(poTexturing->GetBaseTexture(), poCyclist->m_poJerseyTexture) << k;
        }
        // Three teams share three textures, while separate textures give nine; the set counts each
        // pointer once.
        EXPECT_EQ(setTextures.size(), bShared ? 3u : 9u);
    }
}
