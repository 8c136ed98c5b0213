// The sky box controller: the sky node follows an object's local translation, 0.3 lower, and
// the pair streams with the scene.
#include "basic/Assert.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiStream.h"
#include "stagebuilder/SkyBoxController.h"
#include <gtest/gtest.h>

namespace
{

// Attaches a controller to a sky node, lets it follow a second node, and checks the sky's
// transform after a tree update and after a round trip through a stream. The fixture puts sky and
// camera side by side under one root; a test then names the followed object and updates or saves
// the tree. The controller writes the target's translation and leaves rotation and scale alone.
// Loaded controllers have their two links cut by hand at the end, as the fixture does for its own.
class SkyBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        NiInit();
        // Keeps the report counted in the last test independent of assertions raised by earlier
        // tests.
        fn_vAssertResetSites();
        m_spRoot = new NiNode;
        m_spRoot->SetName("root");
        m_spSky = new NiNode;
        m_spSky->SetName("sky");
        m_spCamera = new NiNode;
        m_spCamera->SetName("camera");
        m_spRoot->AttachChild(m_spSky);
        m_spRoot->AttachChild(m_spCamera);
        m_spController = new CSkyBoxController;
        // Setting the target also enters the controller in the sky's controller list, which the
        // first test reads back.
        m_spController->SetTarget(m_spSky);
    }
    void TearDown() override
    {
        // As the stage does: neither keeps the other alive.
        m_spController->SetTarget(nullptr);
        m_spController->fnSetFollowed(nullptr);
    }

    NiNodePtr m_spRoot, m_spSky, m_spCamera;
    CSkyBoxControllerPtr m_spController;
};

TEST_F(SkyBoxTest, TheSkyFollowsTheLocalTranslationLowered)
{
    EXPECT_EQ(m_spSky->GetControllerHead(), m_spController.GetRaw());
    m_spSky->SetTranslate(NiPoint3(1.0f, 2.0f, 3.0f));
    // No followed object: the sky stays.
    m_spRoot->Update(0.0f);
    EXPECT_EQ(m_spSky->GetTranslate(), NiPoint3(1.0f, 2.0f, 3.0f));

    m_spController->fnSetFollowed(m_spCamera);
    m_spCamera->SetTranslate(NiPoint3(100.0f, 200.0f, 50.0f));
    // A turn and a scale other than the identity, so that an update overwriting the whole
    // transform would show.
    NiMatrix3 kTurn;
    kTurn.MakeZRotation(0.5f);
    m_spSky->SetRotate(kTurn);
    m_spSky->SetScale(2.0f);
    m_spRoot->Update(1.0f);
    // Written as 50.0f - 0.3f rather than 49.7f, so that the exact comparison meets the same float
    // rounding.
    EXPECT_EQ(m_spSky->GetTranslate(), NiPoint3(100.0f, 200.0f, 50.0f - 0.3f));
    // The world value is already right after the same update, so the controller ran before the
    // sky's world transform was worked out.
    EXPECT_EQ(m_spSky->GetWorldTranslate(), NiPoint3(100.0f, 200.0f, 50.0f - 0.3f));
    EXPECT_EQ(m_spSky->GetScale(), 2.0f);
    EXPECT_EQ(m_spSky->GetRotate(), kTurn);

    // The local translation, not the world one: a moved parent does not carry the sky along.
    NiNodePtr spCar = new NiNode;
    // The camera's world x becomes 1000 + 100 = 1100, while the sky has to stay at the local 100.
    spCar->SetTranslate(NiPoint3(1000.0f, 0.0f, 0.0f));
    spCar->AttachChild(m_spCamera);
    m_spRoot->AttachChild(spCar);
    m_spRoot->Update(2.0f);
    EXPECT_EQ(m_spSky->GetTranslate(), NiPoint3(100.0f, 200.0f, 50.0f - 0.3f));

    // A target that is no scene object gives nothing to move.
    EXPECT_FALSE(m_spController->AcceptsTarget(nullptr));
    EXPECT_TRUE(m_spController->AcceptsTarget(m_spSky));
    EXPECT_FALSE(m_spController->AffectsTransform());
    EXPECT_TRUE(m_spController->IsStreamable());
}

TEST_F(SkyBoxTest, SavedAndLoadedWithTheSceneFollowingTheSameObject)
{
    m_spController->fnSetFollowed(m_spCamera);
    // Inserting the root is enough: the sky brings its controller, and the controller its followed
    // object.
    NiStream kOut;
    kOut.InsertObject(m_spRoot);
    char *pcBuffer = nullptr;
    ui32x uiSize = 0;
    ASSERT_TRUE(kOut.Save(pcBuffer, uiSize));
    NiStream kIn;
    // The result is kept so that the buffer, which the caller owns after Save, is freed before a
    // failed ASSERT can leave the test.
    const bool bLoaded = kIn.Load(pcBuffer, uiSize);
    delete[] pcBuffer;
    ASSERT_TRUE(bLoaded) << kIn.GetLastErrorMessage();
    NiNode *pkRoot = NiDynamicCast<NiNode>(kIn.GetRootObjectAt(0));
    ASSERT_NE(pkRoot, nullptr);
    NiAVObject *pkSky = pkRoot->FindByName("sky");
    ASSERT_NE(pkSky, nullptr);
    auto *pkController = NiDynamicCast<CSkyBoxController>(pkSky->GetControllerHead());
    ASSERT_NE(pkController, nullptr);
    // Both links have to lead into the loaded tree, not back to the objects that were saved.
    EXPECT_EQ(pkController->GetTarget(), pkSky);
    EXPECT_EQ(pkController->fnGetFollowed(), pkRoot->FindByName("camera"));
    EXPECT_TRUE(pkController->IsEqual(m_spController));
    EXPECT_TRUE(pkRoot->IsEqual(m_spRoot));

    // Another followed object: not equal.
    CSkyBoxControllerPtr spOther = new CSkyBoxController;
    // The roles are swapped, so target and followed object both differ from the loaded pair.
    spOther->SetTarget(m_spCamera);
    spOther->fnSetFollowed(m_spSky);
    EXPECT_FALSE(pkController->IsEqual(spOther));
    spOther->fnSetFollowed(nullptr);
    spOther->SetTarget(nullptr);
    // This link is cut first, because clearing the target may destroy the controller and the
    // pointer must not be used after that.
    pkController->fnSetFollowed(nullptr);
    pkController->SetTarget(nullptr); // the sky's list held the last reference
}

TEST_F(SkyBoxTest, AFollowedObjectOutsideTheSavedTreeIsSavedToo)
{
    NiNodePtr spViewer = new NiNode;
    spViewer->SetName("viewer");
    spViewer->SetTranslate(NiPoint3(5.0f, 6.0f, 7.0f));
    m_spController->fnSetFollowed(spViewer);
    NiStream kOut;
    // The viewer is no child of the sky; the stream can reach it through the controller's link
    // alone.
    kOut.InsertObject(m_spSky);
    char *pcBuffer = nullptr;
    ui32x uiSize = 0;
    ASSERT_TRUE(kOut.Save(pcBuffer, uiSize));
    NiStream kIn;
    ASSERT_TRUE(kIn.Load(pcBuffer, uiSize));
    delete[] pcBuffer;
    auto *pkSky = NiDynamicCast<NiNode>(kIn.GetRootObjectAt(0));
    ASSERT_NE(pkSky, nullptr);
    auto *pkController = NiDynamicCast<CSkyBoxController>(pkSky->GetControllerHead());
    ASSERT_NE(pkController, nullptr);
    ASSERT_NE(pkController->fnGetFollowed(), nullptr);
    EXPECT_STREQ(pkController->fnGetFollowed()->GetName(), "viewer");
    // The loaded pair works without further setup: the viewer's z of 7 puts the sky at 6.7.
    pkSky->Update(0.0f);
    EXPECT_EQ(pkSky->GetTranslate(), NiPoint3(5.0f, 6.0f, 7.0f - 0.3f));
    pkController->fnSetFollowed(nullptr);
    pkController->SetTarget(nullptr); // the sky's list held the last reference
}

TEST_F(SkyBoxTest, ComparedWithAnotherClassIsReportedAndUnequal)
{
    const ui32x uiBefore = fn_uiAssertGetReportCount();
    EXPECT_FALSE(m_spController->IsEqual(m_spSky));
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 1);
}

} // namespace
