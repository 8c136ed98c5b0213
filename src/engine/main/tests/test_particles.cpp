// Particles and particle meshes: active counts, removal, drawing as points or as meshes,
// mesh placement, and the stream forms of every file version.
#include "TestGeometry.h"
#include "engine/main/NiParticles.h"

namespace
{
// Makes every attribute a function of the particle's index, so that after a removal the tests can
// tell which particle now sits in a slot. Particle 9 gets x = 9, red 9/16, a turn of 0.9 radians
// about z, radius 10 and size 4.5. The arrays are handed to the NiParticlesData constructor and
// are not freed here.
NiParticlesData *fn_pkParticles(ui16x _usCount, bool _bRotations = false)
{
    NiPoint3 *pkVertex = new NiPoint3[_usCount];
    NiColorA *pkColor = new NiColorA[_usCount];
    // Stays null without _bRotations, which gives data that has no rotations at all rather than
    // identity ones.
    NiQuaternion *pkRotations = _bRotations ? new NiQuaternion[_usCount] : nullptr;
    for (ui16x us = 0; us < _usCount; us++)
    {
        pkVertex[us] = NiPoint3(f32x(us), 0, 0);
        pkColor[us] = NiColorA(f32x(us) / 16.0f, 0, 0, 1);
        if (pkRotations)
            pkRotations[us] = NiQuaternion(f32x(us) * 0.1f, NiPoint3::UNIT_Z);
    }
    NiParticlesData *pkData = new NiParticlesData(_usCount, pkVertex, nullptr, pkColor, pkRotations);
    for (ui16x us = 0; us < _usCount; us++)
    {
        // Radii and sizes are not constructor arguments. They are written in place, so this relies
        // on the new data already having both arrays.
        pkData->GetRadii()[us] = 1.0f + f32x(us);
        pkData->GetSizes()[us] = 0.5f * f32x(us);
    }
    return pkData;
}
} // namespace

TEST_F(SceneTest, ParticleActiveCountsAndRemoval)
{
    NiParticlesDataPtr spData = fn_pkParticles(100);
    EXPECT_EQ(spData->GetConsistency(), NiGeometryData::VOLATILE);
    EXPECT_EQ(NiParticlesDataPtr(new NiParticlesData)->GetConsistency(), NiGeometryData::VOLATILE);
    // A request above the vertex count is cut to it: 1000 becomes 100. The second call shows that
    // a smaller request is taken as it is.
    spData->SetActiveVertexCount(1000);
    EXPECT_EQ(spData->GetActiveVertexCount(), 100);
    spData->SetActiveVertexCount(10);
    EXPECT_EQ(spData->GetActiveVertexCount(), 10);

    spData = fn_pkParticles(10, true);
    // Taken by value before the removal, as the array it comes from is about to be rearranged.
    NiQuaternion kNine = spData->GetRotations()[9];
    // Removal fills the hole with the last active particle instead of shifting the rest down. With
    // ten active, particle 9 moves to slot 3 and the count drops to 9, so particle order is not
    // kept. Every per-particle array has to make the same move, which the next checks follow one
    // by one.
    spData->RemoveParticle(3);
    EXPECT_EQ(spData->GetActiveVertexCount(), 9);
    EXPECT_EQ(spData->GetVertices()[3], NiPoint3(9, 0, 0));
    EXPECT_EQ(spData->GetColors()[3], NiColorA(9.0f / 16.0f, 0, 0, 1));
    EXPECT_EQ(spData->GetRadii()[3], 10.0f);
    EXPECT_EQ(spData->GetSizes()[3], 4.5f);
    EXPECT_EQ(spData->GetRotations()[3], kNine);
    // The last active one only lowers the count; beyond the active ones nothing happens.
    spData->RemoveParticle(8);
    EXPECT_EQ(spData->GetActiveVertexCount(), 8);
    // Slot 7 still holds its own particle, so removing the last one moved nothing.
    EXPECT_EQ(spData->GetVertices()[7], NiPoint3(7, 0, 0));
    // With eight active the valid indices are 0 to 7, so the same index that worked a moment ago
    // is now out of range.
    spData->RemoveParticle(8);
    EXPECT_EQ(spData->GetActiveVertexCount(), 8);
}

TEST_F(SceneTest, ParticlesDrawAsPointsAndTakeOnlyTheLights)
{
    NiPointer<RecordingRenderer> spRenderer = new RecordingRenderer;
    NiParticlesPtr spParticles = new NiParticles(fn_pkParticles(4));
    spParticles->DrawImmediate(spRenderer);
    ASSERT_FALSE(spRenderer->m_kCalls.empty());
    // Looks only at the last recorded call, as drawing may record others before it. The call must
    // name the particles object itself.
    EXPECT_EQ(spRenderer->m_kCalls.back(), (RecordingRenderer::Call{"RenderPoints", spParticles.GetRaw()}));
    // Sets the wrong consistency on purpose. ComputeConsistency has to bring it back to VOLATILE,
    // so a STATIC setting on particle data does not last.
    spParticles->GetModelData()->SetConsistency(NiGeometryData::STATIC);
    spParticles->ComputeConsistency(true);
    EXPECT_EQ(spParticles->GetModelData()->GetConsistency(), NiGeometryData::VOLATILE);

    NiNodePtr spRoot = new NiNode;
    spRoot->AttachChild(spParticles);
    NiPointer<NiPointLight> spLight = new NiPointLight;
    NiPointer<NiTextureEffect> spFog = new NiTextureEffect;
    // Fog is the effect used to show the filtering: it hangs on the same node as the light, yet
    // must not appear in the particles' effect state.
    spFog->SetTextureType(NiTextureEffect::FOG_MAP);
    spRoot->AttachEffect(spLight);
    spRoot->AttachEffect(spFog);
    // Carries the effects attached to the root down to its children. The effect state checked
    // below is the result of this call.
    spRoot->RefreshEffects();
    ASSERT_TRUE(spParticles->GetEffectState());
    EXPECT_EQ(spParticles->GetEffectState()->GetLightList().GetSize(), 1u);
    EXPECT_EQ(spParticles->GetEffectState()->GetFogMap(), nullptr);
}

namespace
{
// Particle meshes of three particles, each a leaf mesh in the container.
NiParticleMeshesPtr fn_spMeshes(std::vector<TestLeaf *> &_rkLeaves)
{
    NiPoint3 *pkVertex = NewArray<NiPoint3>({{1, 0, 0}, {0, 2, 0}, {0, 0, 3}});
    // The middle particle is turned by 1.5707964 radians, a quarter turn about z, which takes the
    // x axis to the y axis.
    NiQuaternion *pkRotations = NewArray<NiQuaternion>({NiQuaternion::IDENTITY, NiQuaternion(1.5707964f, NiPoint3::UNIT_Z), NiQuaternion::IDENTITY});
    NiParticleMeshesData *pkData = new NiParticleMeshesData(3, pkVertex, nullptr, nullptr, pkRotations);
    // Only particle 1 gets its own radius and size. Their product is 2 x -3 = -6, and the negative
    // sign lets a test see that the mesh scale uses the absolute value, 6.
    pkData->GetRadii()[1] = 2.0f;
    pkData->GetSizes()[1] = -3.0f;
    for (ui32x ui = 0; ui < 3; ui++)
    {
        TestLeaf *pkLeaf = new TestLeaf;
        pkData->GetContainerNode()->SetAt(ui, pkLeaf);
        _rkLeaves.push_back(pkLeaf);
    }
    return new NiParticleMeshes(pkData);
}
} // namespace

TEST_F(SceneTest, ParticleMeshesPlaceAndDrawTheirContainersMeshes)
{
    std::vector<TestLeaf *> kLeaves;
    NiParticleMeshesPtr spMeshes = fn_spMeshes(kLeaves);
    NiNodePtr spRoot = new NiNode;
    spRoot->SetTranslate(NiPoint3(10, 0, 0));
    // The negative scale checks that the container takes the absolute value, 2, instead of
    // mirroring the meshes.
    spRoot->SetScale(-2.0f);
    spRoot->AttachChild(spMeshes);
    // Placement happens during the update: each leaf gets its particle's position, rotation and
    // scale, and the container gets the world transform of the particle geometry.
    spRoot->Update(0.5f);

    // The leaf's own translation is the bare particle position. The root's offset and scale are
    // left to the container.
    EXPECT_EQ(kLeaves[0]->GetTranslate(), NiPoint3(1, 0, 0));
    EXPECT_EQ(kLeaves[1]->GetScale(), 6.0f) << "|radius x size|";
    EXPECT_TRUE(NearlyEqual(kLeaves[1]->GetRotate() * NiPoint3::UNIT_X, NiPoint3::UNIT_Y));
    NiNode *pkContainer = spMeshes->GetContainerNode();
    EXPECT_EQ(pkContainer->GetTranslate(), NiPoint3(10, 0, 0));
    EXPECT_EQ(pkContainer->GetScale(), 2.0f);
    // Worked through the container: (10, 0, 0) + 2 x (0, 0, 3) = (10, 0, 6). Had the scale kept
    // its sign, z would be -6.
    EXPECT_TRUE(NearlyEqual(kLeaves[2]->GetWorldTranslate(), NiPoint3(10, 0, 6)));

    // Culling draws the meshes, never the particle geometry itself.
    NiPointer<RecordingRenderer> spRenderer = new RecordingRenderer;
    NiCameraPtr spCamera = new NiCamera;
    spCamera->SetRenderer(spRenderer);
    // With no plane active, no leaf can be rejected by a frustum, so each must be visited exactly
    // once.
    spCamera->SetActivePlaneMask(0);
    spMeshes->AddToVisibleSet(spCamera);
    for (TestLeaf *pkLeaf : kLeaves)
        EXPECT_EQ(pkLeaf->m_uiVisits, 1u);
    // This loop would also pass with nothing recorded. The visit counts above are what prove that
    // the leaves were reached.
    for (const RecordingRenderer::Call &rk : spRenderer->m_kCalls)
        EXPECT_NE(rk.m_kName, "RenderPoints");

    // Properties and effects reach the meshes through the container; a mesh change asks for
    // them again at the next world update.
    NiPointer<NiWireframeProperty> spWire = new NiWireframeProperty;
    spRoot->AttachProperty(spWire);
    spRoot->RefreshProperties();
    ASSERT_TRUE(kLeaves[0]->m_spProperties);
    EXPECT_EQ(kLeaves[0]->m_spProperties->GetProperty(NiProperty::WIREFRAME), spWire.GetRaw());
    TestLeaf *pkNew = new TestLeaf;
    // Swaps the mesh directly in the container, so the new leaf has not received any property
    // state. The container's hold on the old leaf ends here, and kLeaves[0] must not be used
    // afterwards.
    pkContainer->SetAt(0, pkNew);
    // The swap is announced by setting the flag by hand. The update that follows then passes the
    // properties on to the new leaf, with no further call to RefreshProperties.
    NiDynamicCast<NiParticleMeshesData>(spMeshes->GetModelData())->SetMeshesChanged(true);
    spRoot->Update(1.0f);
    ASSERT_TRUE(pkNew->m_spProperties);
    EXPECT_EQ(pkNew->m_spProperties->GetProperty(NiProperty::WIREFRAME), spWire.GetRaw());
    // The update clears the flag once it has acted on it, so the refresh is not repeated at each
    // later update.
    EXPECT_FALSE(NiDynamicCast<NiParticleMeshesData>(spMeshes->GetModelData())->GetMeshesChanged());

    // Selective updates always reach the meshes, never rigidly.
    spRoot->SetSelectiveUpdateFlags();
    EXPECT_TRUE(spMeshes->GetSelectiveUpdate());
    // The meshes move with their particles relative to the parent, so a rigid update, which
    // assumes fixed relative placement, would leave them behind.
    EXPECT_FALSE(spMeshes->GetSelectiveUpdateRigid());
    EXPECT_TRUE(pkContainer->GetSelectiveUpdate());
    EXPECT_FALSE(pkContainer->GetSelectiveUpdateRigid());
}

TEST_F(SceneTest, ParticleMeshDataMovesMeshesWithTheirParticles)
{
    std::vector<TestLeaf *> kLeaves;
    NiParticleMeshesPtr spMeshes = fn_spMeshes(kLeaves);
    NiParticleMeshesData *pkData = NiDynamicCast<NiParticleMeshesData>(spMeshes->GetModelData());
    NiNode *pkContainer = pkData->GetContainerNode();
    // Holds a counted reference so that the leaf outlives its removal from the container and its
    // parent can still be asked for.
    NiAVObjectPtr spRemoved = kLeaves[0];
    // Follows the same rule as the other particle arrays: the last mesh, from slot 2, moves into
    // slot 0, and slot 2 is left empty.
    pkData->RemoveParticle(0);
    EXPECT_EQ(pkContainer->GetAt(0), kLeaves[2]);
    EXPECT_EQ(pkContainer->GetAt(2), nullptr);
    EXPECT_EQ(spRemoved->GetParent(), nullptr);
    // Two particles are active at this point. Lowering the count to one also takes the mesh in
    // slot 1 out of the container, so no mesh is left without an active particle.
    pkData->SetActiveVertexCount(1);
    EXPECT_EQ(pkContainer->GetAt(1), nullptr);
    EXPECT_EQ(pkContainer->GetChildCount(), 1u);
    EXPECT_EQ(pkData->GetActiveVertexCount(), 1);
}

// ---------------------------------------------------------------------------------------
// Stream forms

TEST_F(SceneTest, ParticlesRoundTripAndSaveAgainByteForByte)
{
    std::vector<TestLeaf *> kLeaves;
    NiNodePtr spRoot = new NiNode;
    NiParticlesPtr spParticles = new NiParticles(fn_pkParticles(5, true));
    NiParticlesData *pkBare = new NiParticlesData(2, NewArray<NiPoint3>({{0, 0, 0}, {1, 1, 1}}), nullptr, nullptr, nullptr);
    // The constructor supplies radii and sizes, so they have to be taken away explicitly to cover
    // the form in which every optional array is absent.
    pkBare->ReplaceRadii(nullptr);
    pkBare->ReplaceSizes(nullptr);
    pkBare->SetActiveVertexCount(1);
    NiParticlesPtr spBare = new NiParticles(pkBare);
    NiParticleMeshesPtr spMeshes = fn_spMeshes(kLeaves);
    // The attach order fixes the child indices used after loading: 1 for the bare particles and 2
    // for the meshes.
    for (NiAVObject *pk : {static_cast<NiAVObject *>(spParticles), static_cast<NiAVObject *>(spBare), static_cast<NiAVObject *>(spMeshes)})
        spRoot->AttachChild(pk);
    std::string kBytes = SaveBytes({spRoot});
    NifDumpSeed("particles.nif", kBytes);
    NiStream kStream;
    ASSERT_TRUE(LoadBytes(kStream, kBytes)) << kStream.GetLastErrorMessage();
    NiNode *pkLoaded = NiDynamicCast<NiNode>(kStream.GetRootObjectAt(0));
    ASSERT_TRUE(pkLoaded);
    EXPECT_TRUE(spRoot->IsEqual(pkLoaded));
    // Saving the loaded copy must give the same bytes, which also catches differences in order or
    // form that IsEqual might not look at.
    EXPECT_EQ(SaveBytes({pkLoaded}), kBytes);
    NiParticlesData *pkLoadedBare = NiDynamicCast<NiParticlesData>(NiDynamicCast<NiParticles>(pkLoaded->GetAt(1))->GetModelData());
    ASSERT_TRUE(pkLoadedBare);
    EXPECT_EQ(pkLoadedBare->GetRadii(), nullptr);
    EXPECT_EQ(pkLoadedBare->GetRotations(), nullptr);
    EXPECT_EQ(pkLoadedBare->GetActiveVertexCount(), 1);
    NiParticleMeshes *pkLoadedMeshes = NiDynamicCast<NiParticleMeshes>(pkLoaded->GetAt(2));
    ASSERT_TRUE(pkLoadedMeshes && pkLoadedMeshes->GetContainerNode());
    EXPECT_EQ(pkLoadedMeshes->GetContainerNode()->GetChildCount(), 3u);

    // Another mesh or another size makes them unequal.
    kLeaves[1]->SetTranslate(NiPoint3(0, 0, 9));
    EXPECT_FALSE(spRoot->IsEqual(pkLoaded));
    // No update has run on this scene, so zero is still the translation the leaf was saved with,
    // and putting it back restores equality.
    kLeaves[1]->SetTranslate(NiPoint3::ZERO);
    EXPECT_TRUE(spRoot->IsEqual(pkLoaded));
    // Particle 4 was built with size 0.5 x 4 = 2, so 7 is a real change.
    NiDynamicCast<NiParticlesData>(spParticles->GetModelData())->GetSizes()[4] = 7.0f;
    EXPECT_FALSE(spRoot->IsEqual(pkLoaded));
}

namespace
{
// Describes one file to write. The version and class decide which fields exist, and the two flags
// decide whether the optional arrays are marked as present wherever the form has a field for them.
struct OldParticles
{
    ui32x m_uiVersion;
    bool m_bRotating;
    // Two of three vertices, so that the active count can be told apart from the vertex count.
    ui16x m_usActive = 2;
    bool m_bSizes = true;
    bool m_bRotations = true;
};

// Three particles in the version's form: radius 2.5, sizes 1, 2, 3, rotations about z.
std::string fn_kOldParticles(const OldParticles &_rk)
{
    const char *pcClass = _rk.m_bRotating ? "NiRotatingParticlesData" : "NiAutoNormalParticlesData";
    return OneObjectFile(_rk.m_uiVersion, pcClass, [&](SceneBytes &_rkB) {
        ui32x uiV = _rk.m_uiVersion;
        GeometryDataPart(_rkB, RowOfPoints(3), NiGeometryData::STATIC);
        // The older form has one more 16-bit word here. Leaving it out would shift every later
        // field by two bytes.
        if (uiV < NifVersion(4, 1, 0, 7))
            _rkB.U16(0xBEEF);
        if (uiV >= NifVersion(10, 0, 1, 13))
            _rkB.U8(1).Floats({2.5f, 2.5f, 2.5f});
        else
            _rkB.Floats({2.5f});
        _rkB.U16(_rk.m_usActive);
        if (uiV >= NifVersion(4, 1, 0, 7))
            _rkB.U8(_rk.m_bSizes ? 1 : 0);
        else
            _rkB.U32(_rk.m_bSizes ? 0xCAFE : 0);
        if (_rk.m_bSizes)
            _rkB.Floats({1, 2, 3});
        bool bField = uiV >= (_rk.m_bRotating ? NifVersion(4, 1, 0, 0) : NifVersion(5, 0, 0, 8));
        if (bField)
            _rkB.U8(_rk.m_bRotations ? 1 : 0);
        else if (_rk.m_bRotating)
            _rkB.U32(_rk.m_bRotations ? 0xF00D : 0);
        // Four floats per particle. The last group is the one the loading test compares, as
        // NiQuaternion(0.5, 0, 0, 0.5).
        if ((bField || _rk.m_bRotating) && _rk.m_bRotations)
            _rkB.Floats({1, 0, 0, 0, 0, 0, 0, 1, 0.5f, 0, 0, 0.5f});
    });
}
} // namespace

TEST_F(SceneTest, OldParticleFormsLoadIntoTheCurrentClasses)
{
    struct Case
    {
        OldParticles m_kFile;
        bool m_bRotations;
    } akCases[] = {
        {{NifVersion(4, 0, 0, 2), true}, true},      {{NifVersion(4, 0, 0, 2), false}, false},
        {{NifVersion(4, 1, 0, 0), true}, true},      {{NifVersion(4, 2, 2, 0), false}, false},
        {{NifVersion(4, 2, 2, 0), true, 2, false}, true}, {{NifVersion(5, 0, 0, 8), false}, true},
        {{NifVersion(5, 0, 0, 8), false, 2, true, false}, false}, {{NifVersion(10, 0, 1, 0), false}, true},
        {{NifVersion(10, 0, 1, 13), true}, true},    {{NifVersion(10, 1, 0, 16), false}, true},
        {{NifVersion(10, 2, 0, 0), true, 9}, true},
    };
    for (const Case &rk : akCases)
    {
        const OldParticles &rkFile = rk.m_kFile;
        SCOPED_TRACE(::testing::Message() << std::hex << rkFile.m_uiVersion << (rkFile.m_bRotating ? " rotating" : " plain"));
        std::string kBytes = fn_kOldParticles(rkFile);
        if (rkFile.m_uiVersion == NifVersion(4, 0, 0, 2) && rkFile.m_bRotating)
            NifDumpSeed("particles_old_4002.nif", kBytes);
        NiStream kStream;
        ASSERT_TRUE(LoadBytes(kStream, kBytes)) << kStream.GetLastErrorMessage();
        NiParticlesData *pkData = NiDynamicCast<NiParticlesData>(kStream.GetRootObjectAt(0));
        ASSERT_TRUE(pkData);
        EXPECT_EQ(pkData->GetRTTI(), &NiParticlesData::ms_RTTI) << "saved under the current class's name";
        // The old class name is not lost entirely: the data remembers whether it came from the
        // rotating class.
        EXPECT_EQ(pkData->HasRotationsClass(), rkFile.m_bRotating);
        ASSERT_TRUE(pkData->GetRadii());
        // Checks the last particle, so a single stored radius must have been spread over all
        // three.
        EXPECT_EQ(pkData->GetRadii()[2], 2.5f);
        // The last case stores an active count of 9 for three vertices and must come back as 3.
        EXPECT_EQ(pkData->GetActiveVertexCount(), std::min<ui16x>(rkFile.m_usActive, 3)) << "cut to the vertex count";
        EXPECT_EQ(pkData->GetSizes() != nullptr, rkFile.m_bSizes);
        if (pkData->GetSizes())
        {
            EXPECT_EQ(pkData->GetSizes()[2], 3.0f);
        }
        EXPECT_EQ(pkData->GetRotations() != nullptr, rk.m_bRotations);
        if (pkData->GetRotations())
        {
            EXPECT_EQ(pkData->GetRotations()[2], NiQuaternion(0.5f, 0, 0, 0.5f));
        }
        EXPECT_EQ(pkData->GetConsistency(),
                  rkFile.m_uiVersion < NifVersion(10, 1, 0, 16) ? NiGeometryData::VOLATILE : NiGeometryData::STATIC);
        // Saved in the newest form: a has-radii byte and a radius per particle.
        std::string kSaved = SaveBytes({pkData});
        // The lengths are given explicitly because the text contains zero bytes, which would
        // otherwise end the string early. One mark byte and three four-byte floats make 13 bytes.
        std::string kRadii = std::string("\x01", 1) + std::string("\x00\x00\x20\x40\x00\x00\x20\x40\x00\x00\x20\x40", 12);
        EXPECT_NE(kSaved.find(kRadii), std::string::npos);
        EXPECT_NE(kSaved.find("NiParticlesData"), std::string::npos);
        NiParticlesDataPtr spAgain = LoadRoot<NiParticlesData>(kSaved);
        ASSERT_TRUE(spAgain);
        EXPECT_TRUE(pkData->IsEqual(spAgain));
    }
}

TEST_F(SceneTest, ParticleMeshLinksOfAnotherClassFail)
{
    // Particle-mesh data whose container link names the data itself (not a node).
    std::string kBytes = OneObjectFile(NifVersion(10, 2, 0, 0), "NiParticleMeshesData", [](SceneBytes &_rk) {
        GeometryDataPart(_rk, RowOfPoints(1));
        // No radii, one active particle, no sizes, no rotations, then the container link. Link 0
        // is the only object in the file, the data itself.
        _rk.U8(0).U16(1).U8(0).U8(0).U32(0);
    });
    NiStream kStream;
    EXPECT_FALSE(LoadBytes(kStream, kBytes));
    // The same bytes with a null link must load, which pins the failure above on the link and not
    // on the rest of the block.
    std::string kGood = OneObjectFile(NifVersion(10, 2, 0, 0), "NiParticleMeshesData", [](SceneBytes &_rk) {
        GeometryDataPart(_rk, RowOfPoints(1));
        _rk.U8(0).U16(1).U8(0).U8(0).U32(NiStream::NULL_LINK);
    });
    NiParticleMeshesDataPtr spData = LoadRoot<NiParticleMeshesData>(kGood);
    ASSERT_TRUE(spData);
    EXPECT_EQ(spData->GetContainerNode(), nullptr);
}
