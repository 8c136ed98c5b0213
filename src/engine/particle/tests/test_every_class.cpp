// One generated file holding an object of every particle class with values other than the
// defaults: it saves, loads back equal and saves the same bytes again.
#include "PSysScene.h"
#include "engine/particle/NiMeshParticleSystem.h"
#include "engine/particle/NiPSysFieldModifiers.h"
#include "engine/particle/NiPSysMeshEmitter.h"
#include <set>

namespace
{
// Builds a flat right triangle in the plane z = 0 with legs of length 2 and every normal along +Z.
// The arrays come from new[] and are not freed here, so they pass to the data object with the
// call.
NiTriShape *Triangle()
{
    NiTriShapeData *pkData = new NiTriShapeData(3, new NiPoint3[3]{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, new NiPoint3[3]{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}},
                                                nullptr, nullptr, 0, 0, 1, new ui16x[3]{0, 1, 2});
    NiTriShape *pkShape = new NiTriShape(pkData);
    pkShape->SetName("emitter mesh");
    return pkShape;
}

// Walks from the object's exact class up to the root of its RTTI chain, so base classes that are
// never created on their own are recorded too. The set makes repeated names harmless.
void AddAll(std::set<std::string> &_rkClasses, NiObject *_pkObject)
{
    for (const NiRTTI *pk = _pkObject->GetRTTI(); pk; pk = pk->GetBaseRTTI())
        _rkClasses.insert(pk->GetName());
}

// Every particle class of the library in one scene.
NiNodePtr EveryClassScene(NiPSysEmitterCtlrData *&_rpkData)
{
    // This helper object is local. The function returns its root as a smart pointer, which keeps
    // the graph alive after the helper is gone.
    FallingScene kScene;
    kScene.AddControllers();
    NiNode *pkRoot = kScene.m_spRoot;
    NiParticleSystem *pkSystem = kScene.m_pkSystem;
    NiNode *pkFieldNode = new NiNode;
    pkFieldNode->SetName("field");
    pkFieldNode->SetTranslate(NiPoint3(0, 3, 0));
    pkRoot->AttachChild(pkFieldNode);

    // Sets the values the fields share and returns the same pointer typed as the base class. The
    // static_casts below are valid only because each names the very type that was passed in.
    auto fnField = [pkSystem, pkFieldNode](NiPSysFieldModifier *_pk, const char *_pcName, ui32x _uiOrder) {
        _pk->SetName(_pcName);
        _pk->SetOrder(_uiOrder);
        _pk->SetFieldObj(pkFieldNode);
        _pk->SetMagnitude(0.5f);
        _pk->SetAttenuation(0.25f);
        _pk->SetUseMaxDistance(true);
        _pk->SetMaxDistance(20.0f);
        pkSystem->AddModifier(_pk);
        return _pk;
    };
    static_cast<NiPSysGravityFieldModifier *>(fnField(new NiPSysGravityFieldModifier, "gravity field", 3100))->SetDirection(NiPoint3(1, 0, 0));
    static_cast<NiPSysVortexFieldModifier *>(fnField(new NiPSysVortexFieldModifier, "vortex", 3101))->SetDirection(NiPoint3(0, 0, 1));
    static_cast<NiPSysTurbulenceFieldModifier *>(fnField(new NiPSysTurbulenceFieldModifier, "turbulence", 3102))->SetFrequency(5.0f);
    static_cast<NiPSysRadialFieldModifier *>(fnField(new NiPSysRadialFieldModifier, "radial", 3103))->SetRadialType(1.0f);
    NiPSysDragFieldModifier *pkDragField = static_cast<NiPSysDragFieldModifier *>(fnField(new NiPSysDragFieldModifier, "drag field", 3104));
    pkDragField->SetUseDirection(true);
    pkDragField->SetDirection(NiPoint3(0, 1, 0));
    NiPSysAirFieldModifier *pkAir = static_cast<NiPSysAirFieldModifier *>(fnField(new NiPSysAirFieldModifier, "air", 3105));
    pkAir->SetDirection(NiPoint3(0, 0, 1));
    pkAir->SetAirFriction(0.5f);
    pkAir->SetInheritVelocity(0.25f);
    pkAir->SetEnableSpread(true);
    pkAir->SetSpread(0.5f);

    NiPSysDragModifier *pkDrag = new NiPSysDragModifier;
    pkDrag->SetName("drag");
    pkDrag->SetOrder(3200);
    pkDrag->SetDragObj(pkFieldNode);
    pkDrag->SetPercentage(0.1f);
    NiPSysBombModifier *pkBomb = new NiPSysBombModifier;
    pkBomb->SetName("bomb");
    pkBomb->SetOrder(3201);
    pkBomb->SetBombObj(pkFieldNode);
    pkBomb->SetDeltaV(1.5f);
    pkBomb->SetDecay(4.0f);
    pkBomb->SetDecayType(NiPSysBombModifier::LINEAR);
    pkSystem->AddModifier(pkDrag);
    pkSystem->AddModifier(pkBomb);
    // The collider goes to the collider manager and not into the modifier list, so the class walk
    // in the test needs its own branch to find it.
    kScene.m_pkManager->AddCollider(new NiPSysSphericalCollider(0.75f, false, true, nullptr, pkFieldNode, 0.5f));

    NiPSysSphereEmitter *pkSphere = new NiPSysSphereEmitter("sphere", pkFieldNode, 0.5f, 1, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f,
                                                            NiColorA(1, 0, 0, 1), 0.25f, 1.0f, 0.1f);
    NiPSysCylinderEmitter *pkCylinder = new NiPSysCylinderEmitter;
    pkCylinder->SetName("cylinder");
    pkCylinder->SetEmitterObj(pkFieldNode);
    pkCylinder->SetEmitterRadius(0.5f);
    pkCylinder->SetEmitterHeight(2.0f);
    pkSystem->AddModifier(pkSphere);
    pkSystem->AddModifier(pkCylinder);
    pkSystem->AddModifier(new NiPSysBoundUpdateModifier("bound", 2));
    NiPSysResetOnLoopCtlr *pkReset = new NiPSysResetOnLoopCtlr;
    pkReset->SetEndKeyTime(10.0f);
    // Setting the target is the only step here that ties the controller to the system. The class
    // walk later expects to meet it in the system's controller list.
    pkReset->SetTarget(pkSystem);
    struct Driven
    {
        NiPSysModifierCtlr *m_pkCtlr;
        const char *m_pcModifier;
    };
    // Each controller is paired with the name of a modifier that has the parameter it drives: the
    // field controllers go with "radial", the air ones with "air".
    const Driven akDriven[] = {
        {new NiPSysModifierActiveCtlr, "vortex"},       {new NiPSysEmitterDeclinationCtlr, "box"},
        {new NiPSysEmitterPlanarAngleCtlr, "box"},       {new NiPSysEmitterInitialRadiusCtlr, "box"},
        {new NiPSysEmitterLifeSpanCtlr, "box"},          {new NiPSysFieldMagnitudeCtlr, "radial"},
        {new NiPSysFieldAttenuationCtlr, "radial"},      {new NiPSysFieldMaxDistanceCtlr, "radial"},
        {new NiPSysAirFieldAirFrictionCtlr, "air"},      {new NiPSysAirFieldInheritVelocityCtlr, "air"},
        {new NiPSysAirFieldSpreadCtlr, "air"},
    };
    for (const Driven &rkDriven : akDriven)
    {
        rkDriven.m_pkCtlr->SetModifierName(rkDriven.m_pcModifier);
        // The interpolator has to match the value type. Bool controllers get on/off keys, the
        // others a linear ramp from 0.5 at time 0 to 0.75 at time 10, which gives 0.505 at the
        // last update time of 0.2.
        if (NiIsKindOf<NiPSysModifierBoolCtlr>(rkDriven.m_pkCtlr))
            rkDriven.m_pkCtlr->SetInterpolator(BoolKeyInterpolator({{0.0f, true}, {2.0f, false}}));
        else
            rkDriven.m_pkCtlr->SetInterpolator(FloatKeyInterpolator(NK::LINKEY, {{0.0f, 0.5f}, {10.0f, 0.75f}}));
        rkDriven.m_pkCtlr->SetTarget(pkSystem);
    }

    // A mesh system fed by a mesh emitter.
    NiTriShape *pkTriangle = Triangle();
    // The triangle hangs under the same root as the mesh system, so the emitter's reference to it
    // stays inside the saved graph.
    pkRoot->AttachChild(pkTriangle);
    // Each array has 6 entries to match the count in the first argument. That leaves room for the
    // two particles emitted below.
    NiMeshParticleSystem *pkMeshes = new NiMeshParticleSystem(6, new NiPoint3[6], nullptr, new NiQuaternion[6], new NiParticleInfo[6], false, 3);
    pkMeshes->SetName("meshes");
    NiMeshPSysData *pkMeshData = static_cast<NiMeshPSysData *>(pkMeshes->GetModelData());
    pkMeshData->ResizePools(2);
    pkMeshData->SetFillPoolsOnLoad(true);
    NiPSysMeshEmitter *pkMeshEmitter = new NiPSysMeshEmitter;
    pkMeshEmitter->SetName("mesh emitter");
    pkMeshEmitter->AddGeometryEmitter(pkTriangle);
    pkMeshEmitter->SetEmissionType(NiPSysMeshEmitter::NI_EMIT_FROM_FACE_SURFACE);
    pkMeshEmitter->SetInitVelocityType(NiPSysMeshEmitter::NI_VELOCITY_USE_RANDOM);
    pkMeshEmitter->SetSpeed(1.0f);
    pkMeshEmitter->SetLifeSpan(2.0f);
    NiPSysMeshUpdateModifier *pkMeshUpdate = new NiPSysMeshUpdateModifier;
    pkMeshUpdate->SetName("mesh update");
    NiNode *pkTemplate = new NiNode;
    pkTemplate->SetName("template");
    // The template node is not attached to the root; it reaches the file only through this
    // modifier.
    pkMeshUpdate->SetMeshAt(0, pkTemplate);
    pkMeshes->AddModifier(pkMeshEmitter);
    pkMeshes->AddModifier(pkMeshUpdate);
    NiPSysPositionModifier *pkMeshPosition = new NiPSysPositionModifier;
    pkMeshPosition->SetName("mesh position");
    pkMeshPosition->SetOrder(5000);
    pkMeshes->AddModifier(pkMeshPosition);
    pkRoot->AttachChild(pkMeshes);
    NiPSysUpdateCtlr *pkMeshUpdateCtlr = new NiPSysUpdateCtlr;
    pkMeshUpdateCtlr->SetTarget(pkMeshes);

    // Live particles in both systems.
    pkRoot->Update(0.0f);
    // Seeding right before the emission makes the random draws repeatable, so the dumped file does
    // not depend on what ran earlier.
    Plat_fn_vSrand(7);
    const f32x afAges[2] = {0.0f, 0.05f};
    // Both emitters are called directly, so there are live particles whatever the controllers
    // would have emitted. The count 2 must match the length of the age array.
    kScene.m_pkEmitter->EmitParticles(0.0f, 2, afAges);
    pkMeshEmitter->EmitParticles(0.0f, 2, afAges);
    pkRoot->Update(0.1f);
    pkRoot->Update(0.2f);

    // This object is handed out through the reference and not linked to the graph here. The caller
    // must take hold of it and save it as a root of its own.
    _rpkData = new NiPSysEmitterCtlrData;
    _rpkData->SetBirthRateKeys(FloatKeys(NK::LINKEY, {{0.0f, 3.0f}, {1.0f, 4.0f}}), 2, NK::LINKEY);
    _rpkData->SetActiveKeys(BoolKeys({{0.0f, true}, {1.0f, false}}), 2, NK::STEPKEY);
    return kScene.m_spRoot;
}
} // namespace

TEST_F(PSysTest, AFileOfEveryParticleClassRoundTrips)
{
    NiPSysEmitterCtlrData *pkData = nullptr;
    NiNodePtr spRoot = EveryClassScene(pkData);
    // Takes hold of the raw pointer filled in by the call above.
    NiObjectPtr spData = pkData;
    // The order of the list fixes the root indices after loading: 0 is the scene, 1 is the key
    // data.
    std::string kBytes = Save({spRoot, spData});
    NiStream kStream;
    ASSERT_TRUE(Load(kStream, kBytes)) << kStream.GetLastErrorMessage();
    ASSERT_EQ(kStream.GetRootObjectCount(), 2u);
    EXPECT_TRUE(spRoot->IsEqual(kStream.GetRootObjectAt(0)));
    EXPECT_TRUE(spData->IsEqual(kStream.GetRootObjectAt(1)));
    // Saving the loaded objects in the same order must give the same bytes, which also covers
    // state that IsEqual might not compare.
    EXPECT_EQ(Save({kStream.GetRootObjectAt(0), kStream.GetRootObjectAt(1)}), kBytes);
    DumpSeed("psys_every_class.nif", kBytes);

    // Every registered class of the library is in the file.
    std::set<std::string> kClasses;
    // Depth-first walk with an explicit stack over the original objects, not the loaded ones.
    std::vector<NiObject *> kStack = {spRoot, spData};
    std::set<NiObject *> kSeen;
    while (!kStack.empty())
    {
        NiObject *pk = kStack.back();
        kStack.pop_back();
        // Null entries are dropped here, so the pushes below need no checks. A failed insert means
        // the object was already visited, which also ends the walk on shared or circular links.
        if (!pk || !kSeen.insert(pk).second)
            continue;
        AddAll(kClasses, pk);
        // The branches are not exclusive: a particle system gives its controllers here and its
        // data and modifiers further down.
        if (NiObjectNET *pkNET = NiDynamicCast<NiObjectNET>(pk))
        {
            for (NiTimeController *pkCtlr = pkNET->GetControllerHead(); pkCtlr; pkCtlr = pkCtlr->GetNext())
                kStack.push_back(pkCtlr);
        }
        if (NiNode *pkNode = NiDynamicCast<NiNode>(pk))
        {
            for (ui32x ui = 0; ui < pkNode->GetSlotCount(); ui++)
                kStack.push_back(pkNode->GetAt(ui));
        }
        if (NiParticleSystem *pkSystem = NiDynamicCast<NiParticleSystem>(pk))
        {
            kStack.push_back(pkSystem->GetModelData());
            for (ui32x ui = 0; ui < pkSystem->GetModifierCount(); ui++)
                kStack.push_back(pkSystem->GetModifierAt(ui));
        }
        if (NiPSysColliderManager *pkManager = NiDynamicCast<NiPSysColliderManager>(pk))
        {
            // Colliders form a linked list. The manager itself is reached through the modifiers
            // pushed above.
            for (NiPSysCollider *pkCollider = pkManager->GetColliders(); pkCollider; pkCollider = pkCollider->GetNext())
                kStack.push_back(pkCollider);
        }
    }
    // The check runs one way: other classes in the set, such as NiNode, are ignored. A class newly
    // registered in the library fails here by name until the scene holds an object of it or of a
    // class derived from it.
    for (ui32x ui = 0; ui < NiParticleLibraryGetClassCount(); ui++)
        EXPECT_TRUE(kClasses.count(NiParticleLibraryGetClassName(ui))) << NiParticleLibraryGetClassName(ui);
}
