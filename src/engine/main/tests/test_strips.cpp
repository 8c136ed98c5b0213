// Triangle strips and lines: the strip walk and its cursor, strip normals, line segments and
// the lights-only effect rule, drawing, the stream forms old and new, and damaged files.
#include "TestGeometry.h"
#include "engine/main/NiTriStrips.h"
#include <array>
#include <thread>

namespace
{
// An array object rather than a plain array, so that triangles can be compared with == and stored
// in vectors.
typedef std::array<ui16x, 3> Triangle;

// Strip data over a row of points; the triangle count follows the lengths.
NiTriStripsData *fn_pkStrips(const std::vector<ui16x> &_kLengths, const std::vector<ui16x> &_kList, ui16x _usVertices = 0)
{
    // A strip of n indices gives n - 2 triangles, and one shorter than 3 gives none. Lengths 4, 3,
    // 2, 4 make 2 + 1 + 0 + 2 = 5.
    ui32x uiTriangles = 0;
    for (ui16x us : _kLengths)
        uiTriangles += us > 2 ? us - 2u : 0u;
    // The vertex count is the highest index plus one, unless the caller asks for more. Data
    // without an index list needs the argument, as nothing else sets the count.
    ui16x usVertices = _usVertices;
    for (ui16x us : _kList)
        usVertices = std::max<ui16x>(usVertices, ui16x(us + 1));
    std::vector<NiPoint3> kPoints = RowOfPoints(usVertices);
    // The arrays are made with new[] and handed over to the data object; nothing here frees them.
    NiPoint3 *pkVertex = new NiPoint3[usVertices];
    std::copy(kPoints.begin(), kPoints.end(), pkVertex);
    // An empty list becomes a null pointer, the form in which the data reports absent lengths or
    // lists. Copying an empty range to null writes nothing.
    ui16x *pusLengths = _kLengths.empty() ? nullptr : new ui16x[_kLengths.size()];
    std::copy(_kLengths.begin(), _kLengths.end(), pusLengths);
    ui16x *pusList = _kList.empty() ? nullptr : new ui16x[_kList.size()];
    std::copy(_kList.begin(), _kList.end(), pusList);
    return new NiTriStripsData(usVertices, pkVertex, nullptr, nullptr, nullptr, 0, 0, ui16x(uiTriangles), ui16x(_kLengths.size()), pusLengths,
                               pusList);
}

Triangle fn_kTriangle(const NiTriStripsData *_pkData, ui16x _usTriangle)
{
    Triangle k{};
    _pkData->GetTriangleIndices(_usTriangle, k[0], k[1], k[2]);
    return k;
}
} // namespace

TEST_F(SceneTest, StripWalkGivesEachStripsTrianglesWithOddOnesSwapped)
{
    // Odd triangles are counted within their strip. With lengths 4, 3, 2, 4 the last strip starts
    // at triangle 3 overall, yet {7, 8, 9} is not swapped; triangle 4 is the odd one of that strip
    // and comes out as {9, 8, 10}.
    struct Case
    {
        const char *m_pcWhat;
        std::vector<ui16x> m_kLengths;
        std::vector<ui16x> m_kList;
        std::vector<Triangle> m_kTriangles;
    } akCases[] = {
        {"a strip of 3 is one triangle", {3}, {0, 1, 2}, {{0, 1, 2}}},
        {"a strip of 2 has none and is skipped", {2, 3}, {7, 8, 0, 1, 2}, {{0, 1, 2}}},
        {"odd triangles swap their first two", {5}, {0, 1, 2, 3, 4}, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}},
        {"strips one after the other", {4, 3, 2, 4}, {0, 1, 2, 3, 4, 5, 6, 9, 9, 7, 8, 9, 10},
         {{0, 1, 2}, {2, 1, 3}, {4, 5, 6}, {7, 8, 9}, {9, 8, 10}}},
        {"degenerate triangles are reported", {4}, {0, 0, 1, 2}, {{0, 0, 1}, {1, 0, 2}}},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        NiTriStripsDataPtr spData = fn_pkStrips(rk.m_kLengths, rk.m_kList);
        ASSERT_EQ(spData->GetTriangleCount(), rk.m_kTriangles.size());
        // In order (the cursor continues) and each alone, last first (the walk restarts).
        for (ui16x us = 0; us < rk.m_kTriangles.size(); us++)
            EXPECT_EQ(fn_kTriangle(spData, us), rk.m_kTriangles[us]) << us;
        // The index is unsigned, so it is tested before it is lowered: from 3 the body sees 2, 1
        // and 0, and then the loop ends. A test for at least 0 would never fail.
        for (ui16x us = ui16x(rk.m_kTriangles.size()); us-- > 0;)
            EXPECT_EQ(fn_kTriangle(spData, us), rk.m_kTriangles[us]) << us;
        // Beyond the strips: (0, 0, 0), and the walk stops at the last strip.
        EXPECT_EQ(fn_kTriangle(spData, ui16x(rk.m_kTriangles.size())), (Triangle{0, 0, 0}));
        // Far beyond the end the answer is the same as one past it.
        EXPECT_EQ(fn_kTriangle(spData, 60000), (Triangle{0, 0, 0}));
    }
}

TEST_F(SceneTest, StripCursorContinuesOnlyForTheNextTriangleOfTheSameData)
{
    // Lengths 6 and 5 give 4 + 3 = 7 triangles. Triangle 4 opens the second strip, whose indices
    // begin at 6.
    NiTriStripsDataPtr spA = fn_pkStrips({6, 5}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    NiTriStripsDataPtr spB = fn_pkStrips({3, 3, 3}, {2, 1, 0, 5, 4, 3, 8, 7, 6});
    // The in-order walks give the expected values for the jumps and threads below; the fixed
    // triangles checked for kA[4] and kB[2] tie them to the real indices.
    std::vector<Triangle> kA, kB;
    for (ui16x us = 0; us < 7; us++)
        kA.push_back(fn_kTriangle(spA, us));
    for (ui16x us = 0; us < 3; us++)
        kB.push_back(fn_kTriangle(spB, us));
    // Triangle 5 after triangle 3 restarts the walk; another object between two queries too.
    EXPECT_EQ(fn_kTriangle(spA, 3), kA[3]);
    EXPECT_EQ(fn_kTriangle(spA, 5), kA[5]);
    EXPECT_EQ(fn_kTriangle(spA, 1), kA[1]);
    EXPECT_EQ(fn_kTriangle(spB, 2), kB[2]);
    // Triangle 2 follows triangle 1 of the same data, but spB was asked in between. A cursor that
    // remembered the number and not the object would go on from the wrong strips.
    EXPECT_EQ(fn_kTriangle(spA, 2), kA[2]);
    EXPECT_EQ(kA[4], (Triangle{6, 7, 8}));
    EXPECT_EQ(kB[2], (Triangle{8, 7, 6}));

    // Each thread walks with its own cursor.
    std::vector<Triangle> kOther;
    // This thread walks spA while the main one walks spB. With one cursor for both, each would
    // disturb the other's place and give wrong triangles.
    std::thread kThread([&] {
        for (ui32x uiPass = 0; uiPass < 200; uiPass++)
        {
            for (ui16x us = 0; us < 7; us++)
                kOther.push_back(fn_kTriangle(spA, us));
        }
    });
    std::vector<Triangle> kMine;
    for (ui32x uiPass = 0; uiPass < 200; uiPass++)
    {
        for (ui16x us = 0; us < 3; us++)
            kMine.push_back(fn_kTriangle(spB, us));
    }
    // The other thread fills kOther, so it must have finished before the list is read.
    kThread.join();
    // The passes were appended one after another, so entry ui belongs to triangle ui % 7, and in
    // the main thread's list to ui % 3.
    for (size_t ui = 0; ui < kOther.size(); ui++)
        ASSERT_EQ(kOther[ui], kA[ui % 7]);
    for (size_t ui = 0; ui < kMine.size(); ui++)
        ASSERT_EQ(kMine[ui], kB[ui % 3]);
}

TEST_F(SceneTest, StripNormalsFollowTheStripWinding)
{
    // A flat strip in z = 0 winding counter-clockwise: every normal +z.
    NiPoint3 *pkVertex = NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 2, 0}});
    NiTriStripsDataPtr spData =
        new NiTriStripsData(5, pkVertex, nullptr, nullptr, nullptr, 0, 0, 3, 1, NewArray<ui16x>({5}), NewArray<ui16x>({0, 1, 2, 3, 4}));
    spData->ComputeNormals();
    // The data was built without normals, so ComputeNormals has to create the array itself.
    ASSERT_TRUE(spData->GetNormals());
    for (ui16x us = 0; us < 5; us++)
        EXPECT_TRUE(NearlyEqual(spData->GetNormals()[us], NiPoint3::UNIT_Z)) << us;
    // The new normals must also be marked as changed in the dirty flags.
    EXPECT_TRUE(spData->GetDirtyFlags() & NiGeometryData::NORMAL_MASK);

    // Two strips over one edge with opposite windings cancel on the shared vertices.
    NiPoint3 *pkTwo = NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    NiTriStripsDataPtr spTwo =
        new NiTriStripsData(4, pkTwo, nullptr, nullptr, nullptr, 0, 0, 2, 2, NewArray<ui16x>({3, 3}), NewArray<ui16x>({0, 1, 2, 1, 2, 3}));
    spTwo->ComputeNormals();
    EXPECT_TRUE(NearlyEqual(spTwo->GetNormals()[0], NiPoint3::UNIT_Z));
    EXPECT_TRUE(NearlyEqual(spTwo->GetNormals()[3], -NiPoint3::UNIT_Z));
    EXPECT_TRUE(NearlyEqual(spTwo->GetNormals()[1], NiPoint3::ZERO));
}

TEST_F(SceneTest, StripsAndLinesDrawWithTheirOwnRendererOperation)
{
    NiPointer<RecordingRenderer> spRenderer = new RecordingRenderer;
    RecordingRenderer &kRenderer = *spRenderer;
    NiTriStripsPtr spStrips = new NiTriStrips(fn_pkStrips({4}, {0, 1, 2, 3}));
    NiLinesPtr spLines = new NiLines(4, NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}), nullptr, nullptr, 0, 0, nullptr);
    spStrips->DrawImmediate(&kRenderer);
    // Asking an empty list for its last element is undefined, so the test stops here if nothing
    // was drawn.
    ASSERT_FALSE(kRenderer.m_kCalls.empty());
    EXPECT_EQ(kRenderer.m_kCalls.back(), (RecordingRenderer::Call{"RenderTristrips", spStrips.GetRaw()}));
    spLines->DrawImmediate(&kRenderer);
    EXPECT_EQ(kRenderer.m_kCalls.back(), (RecordingRenderer::Call{"RenderLines", spLines.GetRaw()}));

    // Four vertices without flags: segments (0,1) and (2,3) only.
    const ui8x *pucFlags = NiDynamicCast<NiLinesData>(spLines->GetModelData())->GetFlags();
    EXPECT_EQ(std::vector<ui8x>(pucFlags, pucFlags + 4), (std::vector<ui8x>{1, 0, 1, 0}));

    NiPoint3 *pkP0, *pkP1, *pkP2;
    // Triangle 1 of the strip 0, 1, 2, 3 is (2, 1, 3). The results point into the data's own
    // vertex array and are not copies.
    spStrips->GetTriangle(1, pkP0, pkP1, pkP2);
    NiPoint3 *pkBase = spStrips->GetModelData()->GetVertices();
    EXPECT_EQ(pkP0, pkBase + 2);
    EXPECT_EQ(pkP1, pkBase + 1);
    EXPECT_EQ(pkP2, pkBase + 3);

    // Clones share the data.
    NiTriStripsPtr spClone = NiDynamicCast<NiTriStrips>(spStrips->Clone());
    ASSERT_TRUE(spClone);
    EXPECT_EQ(spClone->GetModelData(), spStrips->GetModelData());
    NiLinesPtr spLinesClone = NiDynamicCast<NiLines>(spLines->Clone());
    ASSERT_TRUE(spLinesClone);
    EXPECT_EQ(spLinesClone->GetModelData(), spLines->GetModelData());
}

TEST_F(SceneTest, LinesTakeTheLightsButNoTextureEffects)
{
    NiNodePtr spRoot = new NiNode;
    NiPointer<NiPointLight> spLight = new NiPointLight;
    NiPointer<NiAmbientLight> spAmbient = new NiAmbientLight;
    NiPointer<NiTextureEffect> spEnv = new NiTextureEffect;
    spEnv->SetTextureType(NiTextureEffect::ENVIRONMENT_MAP);
    NiLinesPtr spLines = new NiLines(2, NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}}), nullptr, nullptr, 0, 0, nullptr);
    // This one is not attached to the root, so it has no effect state until the last step passes
    // it a null one.
    NiLinesPtr spPlain = new NiLines(2, NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}}), nullptr, nullptr, 0, 0, nullptr);
    spRoot->AttachChild(spLines);
    spRoot->AttachEffect(spLight);
    spRoot->AttachEffect(spAmbient);
    // The effects are attached first and then passed down to the children by this call. It is
    // repeated below after the texture effect is added.
    spRoot->RefreshEffects();
    // Without texture effects the node's state is shared unchanged.
    NiDynamicEffectState *pkShared = spLines->GetEffectState();
    ASSERT_TRUE(pkShared);
    EXPECT_EQ(pkShared->GetLightList().GetSize(), 2u);

    spRoot->AttachEffect(spEnv);
    spRoot->RefreshEffects();
    // Fetched again, since the state seen before the refresh need not be the one in use now. The
    // two lights must remain while the environment map is left out.
    NiDynamicEffectState *pkState = spLines->GetEffectState();
    ASSERT_TRUE(pkState);
    EXPECT_EQ(pkState->GetLightList().GetSize(), 2u);
    EXPECT_EQ(pkState->GetEnvironmentMap(), nullptr);
    EXPECT_FALSE(pkState->HasTextureEffects());

    // A null state has nothing to filter and must stay null.
    spPlain->PropagateEffects(nullptr);
    EXPECT_EQ(spPlain->GetEffectState(), nullptr);
}

// ---------------------------------------------------------------------------------------
// Stream forms

TEST_F(SceneTest, StripsAndLinesRoundTripAndSaveAgainByteForByte)
{
    NiNodePtr spRoot = new NiNode;
    // The four kinds of child cover two strips with seven indices, a strip length without an index
    // list, no strips at all, and lines with flags of their own.
    NiTriStripsPtr spStrips = new NiTriStrips(fn_pkStrips({4, 3}, {0, 1, 2, 3, 3, 4, 5}));
    spStrips->SetName("strips");
    NiTriStripsPtr spNoLists = new NiTriStrips(fn_pkStrips({3}, {}, 3));
    NiTriStripsPtr spEmpty = new NiTriStrips(fn_pkStrips({}, {}, 2));
    NiLinesPtr spLines = new NiLines(3, NewArray<NiPoint3>({{0, 0, 0}, {1, 0, 0}, {2, 5, 0}}), nullptr, nullptr, 0, 0, NewArray<ui8x>({1, 1, 0}));
    for (NiAVObject *pk : {static_cast<NiAVObject *>(spStrips), static_cast<NiAVObject *>(spNoLists), static_cast<NiAVObject *>(spEmpty),
                           static_cast<NiAVObject *>(spLines)})
        spRoot->AttachChild(pk);
    std::string kBytes = SaveBytes({spRoot});
    NifDumpSeed("strips_lines.nif", kBytes);
    NiStream kStream;
    ASSERT_TRUE(LoadBytes(kStream, kBytes)) << kStream.GetLastErrorMessage();
    NiNode *pkLoaded = NiDynamicCast<NiNode>(kStream.GetRootObjectAt(0));
    ASSERT_TRUE(pkLoaded);
    // Equality alone could overlook a field that IsEqual does not compare; saving the loaded tree
    // again and comparing the bytes covers what is written as well.
    EXPECT_TRUE(spRoot->IsEqual(pkLoaded));
    EXPECT_EQ(SaveBytes({pkLoaded}), kBytes);
    // The children are fetched by position, which follows the order of attachment above.
    NiTriStripsData *pkNoLists = NiDynamicCast<NiTriStripsData>(NiDynamicCast<NiTriStrips>(pkLoaded->GetAt(1))->GetModelData());
    ASSERT_TRUE(pkNoLists);
    EXPECT_EQ(pkNoLists->GetStripCount(), 1);
    EXPECT_EQ(pkNoLists->GetStripLists(), nullptr);
    NiTriStripsData *pkEmpty = NiDynamicCast<NiTriStripsData>(NiDynamicCast<NiTriStrips>(pkLoaded->GetAt(2))->GetModelData());
    ASSERT_TRUE(pkEmpty);
    EXPECT_EQ(pkEmpty->GetStripLengths(), nullptr);
    EXPECT_EQ(pkEmpty->GetStripLists(), nullptr);

    // Another index makes the trees unequal.
    const_cast<ui16x *>(NiDynamicCast<NiTriStripsData>(spStrips->GetModelData())->GetStripLists())[6] = 2;
    EXPECT_FALSE(spRoot->IsEqual(pkLoaded));
}

TEST_F(SceneTest, StripDataWithoutStripsWritesOneZeroAfterTheTrianglePart)
{
    NiTriStripsDataPtr spData = fn_pkStrips({}, {}, 2);
    std::string kBytes = SaveBytes({spData});
    // Triangle count 0, strip count 0, then the root list (count 1, link 0).
    EXPECT_EQ(kBytes.substr(kBytes.size() - 8 - 4, 4), std::string("\0\0\0\0", 4));
    NiTriStripsDataPtr spLoaded = LoadRoot<NiTriStripsData>(kBytes);
    ASSERT_TRUE(spLoaded);
    EXPECT_EQ(spLoaded->GetStripCount(), 0);
    EXPECT_EQ(spLoaded->GetStripLengths(), nullptr);
    EXPECT_EQ(spLoaded->GetStripLists(), nullptr);
}

namespace
{
// Strip data of five points and the given strips, with the has-lists byte from 10.0.1.17.
std::string fn_kStripFile(ui32x _uiVersion, ui16x _usTriangles, const std::vector<ui16x> &_kLengths, const std::vector<ui16x> &_kList,
                          bool _bLists = true)
{
    // The triangle count is the caller's and is not derived from the lengths, so a case can make
    // the two disagree.
    return OneObjectFile(_uiVersion, "NiTriStripsData", [&](SceneBytes &_rk) {
        GeometryDataPart(_rk, RowOfPoints(5));
        _rk.U16(_usTriangles).U16(ui16x(_kLengths.size()));
        for (ui16x us : _kLengths)
            _rk.U16(us);
        // Without strips the data ends after the strip count: neither the has-lists byte nor
        // indices follow.
        if (_kLengths.empty())
            return;
        if (_rk.Version() >= NifVersion(10, 0, 1, 17))
            _rk.U8(_bLists ? 1 : 0);
        if (!_bLists)
            return;
        // No index count is written. It follows from the other two counts as triangles plus twice
        // the strips: 3 triangles in one strip make 5 indices.
        for (ui16x us : _kList)
            _rk.U16(us);
    });
}
} // namespace

TEST_F(SceneTest, StripFilesOfEveryFormLoadOrFail)
{
    // The refused cases break the rule that the lengths add up to the index count. 2 triangles in
    // 1 strip give 4 indices against a length of 5, and 4 triangles give 6 against 5. The others
    // use index 5 with vertices 0 to 4, or supply two of five indices.
    struct Case
    {
        const char *m_pcWhat;
        std::string m_kBytes;
        bool m_bLoads;
    } akCases[] = {
        {"10.2.0.0 with lists", fn_kStripFile(NifVersion(10, 2, 0, 0), 3, {5}, {0, 1, 2, 3, 4}), true},
        {"10.2.0.0 without lists", fn_kStripFile(NifVersion(10, 2, 0, 0), 3, {5}, {}, false), true},
        {"10.0.1.16: lists always present", fn_kStripFile(NifVersion(10, 0, 1, 16), 3, {5}, {0, 1, 2, 3, 4}), true},
        {"4.2.2.0: lists always present", fn_kStripFile(NifVersion(4, 2, 2, 0), 2, {3, 3}, {0, 1, 2, 2, 3, 4}), true},
        {"lengths above the index count", fn_kStripFile(NifVersion(10, 2, 0, 0), 2, {5}, {0, 1, 2, 3, 4}), false},
        {"lengths below the index count", fn_kStripFile(NifVersion(10, 2, 0, 0), 4, {5}, {0, 1, 2, 3, 4, 4}), false},
        {"an index equal to the vertex count", fn_kStripFile(NifVersion(10, 2, 0, 0), 3, {5}, {0, 1, 2, 3, 5}), false},
        {"indices beyond the bytes", fn_kStripFile(NifVersion(10, 2, 0, 0), 3, {5}, {0, 1}), false},
    };
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcWhat);
        NiStream kStream;
        EXPECT_EQ(LoadBytes(kStream, rk.m_kBytes), rk.m_bLoads) << kStream.GetLastErrorMessage();
    }
    NifDumpSeed("strips_old_10_0_1_16.nif", fn_kStripFile(NifVersion(10, 0, 1, 16), 3, {5}, {0, 1, 2, 3, 4}));
    // The old file lacks the has-lists byte and the new one has it; apart from their layout they
    // describe the same strip, so the loaded data must be equal.
    NiTriStripsDataPtr spOld = LoadRoot<NiTriStripsData>(fn_kStripFile(NifVersion(10, 0, 1, 16), 3, {5}, {0, 1, 2, 3, 4}));
    NiTriStripsDataPtr spNew = LoadRoot<NiTriStripsData>(fn_kStripFile(NifVersion(10, 2, 0, 0), 3, {5}, {0, 1, 2, 3, 4}));
    ASSERT_TRUE(spOld && spNew);
    EXPECT_TRUE(spOld->IsEqual(spNew));
    EXPECT_EQ(fn_kTriangle(spOld, 1), (Triangle{2, 1, 3}));
}

TEST_F(SceneTest, GeometryLinkedToDataOfAnotherKindFails)
{
    // A strips object, a lines object and a particles object each linked to triangle-list data.
    for (const char *pcClass : {"NiTriStrips", "NiLines", "NiParticles"})
    {
        SCOPED_TRACE(pcClass);
        NiTriShapePtr spShape = new NiTriShape(MakeQuadData());
        std::string kBytes = SaveBytes({spShape});
        // The unchanged file must load, so that the failure below can be put down to the changed
        // class name.
        ASSERT_TRUE(LoadRoot<NiTriShape>(kBytes));
        // The same file with the geometry's class name in the block-type table replaced.
        std::string kRenamed = kBytes;
        NiStream kStream;
        // A class name is stored after its 32-bit length, here 10, low byte first. Searching with
        // the length finds the entry for NiTriShape itself and not a longer name that starts the
        // same way.
        std::string kOld = std::string("\x0a\x00\x00\x00", 4) + "NiTriShape";
        // The length must change with the name, or the bytes after it would be misread and the
        // load would fail for another reason. All three names are short enough for the low byte.
        std::string kNew = std::string(1, char(std::strlen(pcClass))) + std::string("\x00\x00\x00", 3) + pcClass;
        size_t uiName = kRenamed.find(kOld);
        ASSERT_NE(uiName, std::string::npos);
        // The new name may be longer or shorter than the old one. Links are object numbers and not
        // byte positions, so they still hold after the bytes move.
        kRenamed.replace(uiName, kOld.size(), kNew);
        EXPECT_FALSE(LoadBytes(kStream, kRenamed));
    }
}
