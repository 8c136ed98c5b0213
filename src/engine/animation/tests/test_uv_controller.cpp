// The texture-coordinate controller over a stand-in geometry: coordinates written before
// drawing from the untouched ones, tiling 0 and back, long cycles, shared data, old and new
// stream forms.
#include "AnimTest.h"
#include "engine/animation/NiUVController.h"
#include "engine/main/NiNode.h"
#include <cmath>

namespace
{
// A stand-in geometry: a node holding a data object of texture sets.
class TestUVSets : public NiObject
{
public:
    // Coordinates lie set after set, so the vector's size must be a multiple of the set count, and
    // the count must not be 0 because Vertices() divides by it.
    TestUVSets(ui16x _usSets, std::vector<NiPoint2> _kCoords) : m_usSets(_usSets), m_kCoords(std::move(_kCoords)) {}
    ui32x Vertices() const { return ui32x(m_kCoords.size() / m_usSets); }
    ui16x m_usSets;
    std::vector<NiPoint2> m_kCoords;
    // Raised by MarkTexturesChanged; the tests read it to tell how many pre-draw steps really
    // wrote.
    int m_iChanged = 0;
};

class TestGeometry : public NiNode
{
public:
    NiPointer<TestUVSets> m_spData;
};

class TestAccess : public NiUVGeometryAccess
{
public:
    // The static_casts in the methods below rest on this check having passed; a null target gives
    // false.
    bool IsGeometry(NiObjectNET *_pkTarget) const override { return dynamic_cast<TestGeometry *>(_pkTarget) != nullptr; }
    NiObject *GetData(NiObjectNET *_pkTarget) const override
    {
        return static_cast<TestGeometry *>(_pkTarget)->m_spData;
    }
    ui16x GetTextureSetCount(NiObject *_pkData) const override { return static_cast<TestUVSets *>(_pkData)->m_usSets; }
    ui32x GetVertexCount(NiObject *_pkData) const override { return static_cast<TestUVSets *>(_pkData)->Vertices(); }
    NiPoint2 *GetTextureSet(NiObject *_pkData, ui16x _usSet) const override
    {
        TestUVSets *pkSets = static_cast<TestUVSets *>(_pkData);
        // Set 1 of a two-set object with four vertices starts at element 4, the offset the tiling
        // test uses.
        return pkSets->m_kCoords.data() + size_t(_usSet) * pkSets->Vertices();
    }
    void MarkTexturesChanged(NiObject *_pkData) const override { static_cast<TestUVSets *>(_pkData)->m_iChanged++; }
};

const std::vector<NiPoint2> s_kSet0 = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.25f, 0.75f}};
// Vertex 2 has x 0.5, the fixed point of the tiling, so the offset alone can move it.
const std::vector<NiPoint2> s_kSet1 = {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}};

std::vector<NiPoint2> TwoSets()
{
    std::vector<NiPoint2> kCoords = s_kSet0;
    kCoords.insert(kCoords.end(), s_kSet1.begin(), s_kSet1.end());
    return kCoords;
}

NiUVData *UVData(const std::vector<std::pair<f32x, f32x>> &_kUTiling,
                 const std::vector<std::pair<f32x, f32x>> &_kUOffset = {})
{
    NiUVData *pkData = new NiUVData;
    // An empty list leaves its channel without keys, so one helper serves tests with and without
    // an offset.
    if (!_kUTiling.empty())
        pkData->SetAnim(FloatKeys(NK::LINKEY, _kUTiling), ui32x(_kUTiling.size()), NK::LINKEY, NiUVData::U_TILING);
    // Step keys hold their value up to the next key, so an offset keyed at 3 has no effect at 1.5
    // or 2, unlike the linear tiling that blends between keys.
    if (!_kUOffset.empty())
        pkData->SetAnim(FloatKeys(NK::STEPKEY, _kUOffset), ui32x(_kUOffset.size()), NK::STEPKEY, NiUVData::U_OFFSET);
    return pkData;
}

class UVController : public AnimTest
{
protected:
    void SetUp() override
    {
        AnimTest::SetUp();
        // The access object is static, shared by all controllers, and must be in place before a
        // test calls SetTarget or draws.
        NiUVController::SetGeometryAccess(&m_kAccess);
    }
    void TearDown() override
    {
        // The static pointer refers to a member of this fixture, so it is cleared before the
        // fixture goes away.
        NiUVController::SetGeometryAccess(nullptr);
        AnimTest::TearDown();
    }
    // Updates the scene at a time, then the pre-draw step.
    static void Frame(NiNode *_pkGeometry, NiUVController *_pkController, f32x _fTime)
    {
        // Both calls are needed: the update gives the controller its time, and BeforeDisplay is
        // the step that writes coordinates and raises the change count.
        _pkGeometry->Update(_fTime);
        _pkController->BeforeDisplay();
    }
    TestAccess m_kAccess;
};
} // namespace

TEST_F(UVController, TilingFromTheUntouchedCoordinates)
{
    NiPointer<TestGeometry> spGeometry = new TestGeometry;
    spGeometry->m_spData = new TestUVSets(2, TwoSets());
    NiPointer<NiUVController> spController = new NiUVController;
    // Tiling 1 at 0, 2 at 1, 0 at 2, 1 at 3; U offset 0.25 from 3 on.
    spController->SetUVData(UVData({{0.0f, 1.0f}, {1.0f, 2.0f}, {2.0f, 0.0f}, {3.0f, 1.0f}}, {{0.0f, 0.0f}, {3.0f, 0.25f}}));
    // Set 1 is chosen so that the test can also see that its neighbour, set 0, stays as it was.
    spController->SetTextureSet(1);
    EXPECT_EQ(spController->GetBeginKeyTime(), 0.0f);
    EXPECT_EQ(spController->GetEndKeyTime(), 3.0f);
    spController->SetTarget(spGeometry);
    EXPECT_TRUE(spController->AcceptsTarget(spGeometry));
    EXPECT_TRUE(spController->AffectsVertices());
    struct Step
    {
        f32x m_fTime;
        f32x m_fTiling;
        f32x m_fOffset;
    };
    // The order matters: tiling 0 at time 2 puts every x on 0.5, and the next step goes back to
    // 1.5, where the tiling is 1 again. The spread of the coordinates can return only if each
    // write starts from the originals.
    for (const Step &rkStep : {Step{1.0f, 2.0f, 0.0f}, Step{2.0f, 0.0f, 0.0f}, Step{1.5f, 1.0f, 0.0f},
                               Step{3.0f, 1.0f, 0.25f}})
    {
        Frame(spGeometry, spController, rkStep.m_fTime);
        const NiPoint2 *pkSet = spGeometry->m_spData->m_kCoords.data() + 4;
        for (ui32x ui = 0; ui < 4; ui++)
        {
            // Tiling scales about 0.5 and the offset is subtracted: vertex 0 has x 0.1, which
            // gives 2 * (0.1 - 0.5) + 0.5 = -0.3 at time 1, and -0.4 + 0.5 - 0.25 = -0.15 at time
            // 3.
            EXPECT_FLOAT_EQ(pkSet[ui].x, rkStep.m_fTiling * (s_kSet1[ui].x - 0.5f) + 0.5f - rkStep.m_fOffset)
                << rkStep.m_fTime << " " << ui;
            EXPECT_FLOAT_EQ(pkSet[ui].y, s_kSet1[ui].y) << rkStep.m_fTime;
        }
        // Set 0 is not this controller's.
        EXPECT_EQ(spGeometry->m_spData->m_kCoords[1].x, s_kSet0[1].x);
    }
    EXPECT_EQ(spGeometry->m_spData->m_iChanged, 4);
    // Nothing pending: the pre-draw step writes nothing more.
    spController->BeforeDisplay();
    EXPECT_EQ(spGeometry->m_spData->m_iChanged, 4);
}

TEST_F(UVController, LongCyclesAndSharedData)
{
    // One cycle lasts 2 units, so even times have tiling 1 and odd times tiling 2.
    NiPointer<NiUVData> spData = UVData({{0.0f, 1.0f}, {1.0f, 2.0f}, {2.0f, 1.0f}});
    NiPointer<TestGeometry> spA = new TestGeometry;
    spA->m_spData = new TestUVSets(1, s_kSet0);
    NiPointer<TestGeometry> spB = new TestGeometry;
    spB->m_spData = new TestUVSets(1, s_kSet1);
    NiPointer<NiUVController> spControllerA = new NiUVController;
    NiPointer<NiUVController> spControllerB = new NiUVController;
    spControllerA->SetUVData(spData);
    // Both controllers read one data object at times a unit apart, so neither result may depend on
    // where the other last read the keys.
    spControllerB->SetUVData(spData);
    spControllerA->SetCycleType(NiTimeController::LOOP);
    spControllerB->SetCycleType(NiTimeController::LOOP);
    spControllerA->SetTarget(spA);
    spControllerB->SetTarget(spB);
    for (int i = 0; i < 10000; i++)
    {
        for (f32x fPart : {0.0f, 1.0f})
        {
            // For i = 3 controller A sees times 6 and 7, and B sees 7 and 8, so the two are at
            // opposite tilings in each frame. The times are whole numbers up to 20000, which a
            // float holds exactly.
            f32x fTime = f32x(i) * 2.0f + fPart;
            Frame(spA, spControllerA, fTime);
            Frame(spB, spControllerB, fTime + 1.0f);
        }
    }
    // Both end on a time of tiling 1.
    Frame(spA, spControllerA, 20000.0f);
    Frame(spB, spControllerB, 20002.0f);
    for (ui32x ui = 0; ui < 4; ui++)
    {
        // After 20001 writes the coordinates still match the originals within rounding, because no
        // write builds on the result of the one before.
        EXPECT_NEAR(spA->m_spData->m_kCoords[ui].x, s_kSet0[ui].x, 1e-5f) << ui;
        EXPECT_NEAR(spB->m_spData->m_kCoords[ui].x, s_kSet1[ui].x, 1e-5f) << ui;
    }
}

TEST_F(UVController, MissingSetAndNoAccess)
{
    NiPointer<TestGeometry> spGeometry = new TestGeometry;
    spGeometry->m_spData = new TestUVSets(1, s_kSet0);
    NiPointer<NiUVController> spController = new NiUVController;
    spController->SetUVData(UVData({{0.0f, 2.0f}, {1.0f, 2.0f}}));
    spController->SetTextureSet(1);
    spController->SetTarget(spGeometry);
    // The data has one set, so index 1 finds nothing to write and the change count stays 0.
    Frame(spGeometry, spController, 0.5f);
    EXPECT_EQ(spGeometry->m_spData->m_iChanged, 0);
    // The update stays pending until the set exists.
    spController->SetTextureSet(0);
    // No new Update comes first: the pending one from time 0.5 is enough for the write.
    spController->BeforeDisplay();
    EXPECT_EQ(spGeometry->m_spData->m_iChanged, 1);

    NiUVController::SetGeometryAccess(nullptr);
    EXPECT_FALSE(spController->AcceptsTarget(spGeometry));
    // Without an access object both steps must still run through, leaving the coordinates and the
    // count alone.
    Frame(spGeometry, spController, 0.7f);
    EXPECT_EQ(spGeometry->m_spData->m_iChanged, 1);
}

TEST_F(UVController, RoundTrip)
{
    NiPointer<NiUVController> spController = new NiUVController;
    spController->SetUVData(UVData({{0.0f, 1.0f}, {1.0f, 2.0f}}, {{0.0f, 0.5f}}));
    spController->SetTextureSet(2);
    RoundTrip(spController, "anim_uv_controller.nif");
    // A controller with neither data nor target has to survive the stream as well.
    NiPointer<NiUVController> spEmpty = new NiUVController;
    RoundTrip(spEmpty);
    NiPointer<NiObject> spClone = spController->Clone();
    EXPECT_TRUE(spClone->IsEqual(spController));
    // The clone points at the same UV data object instead of copying the keys.
    EXPECT_EQ(static_cast<NiUVController *>((NiObject *)spClone)->GetUVData(), spController->GetUVData());

    // UV data of another class fails the load.
    AnimNif kNif(NiStream::MakeVersion(10, 2, 0, 0));
    kNif.Objects({"NiUVController", "NiFloatData"});
    // The last word links to object 1, which the list above declares as NiFloatData.
    kNif.ObjectStart().Controller(0x0008, 0.0f, 1.0f).U16(0).U32(1);
    kNif.ObjectStart().U32(0).Roots({0});
    NiStream kStream;
    EXPECT_FALSE(Load(kStream, kNif.Bytes()));
}
