// The falling-particles scene of the end-to-end tests: a box emitter above a planar
// collider, planar gravity, ageing with spawning on death, grow and fade, colour keys,
// rotation and motion, updated through the scene graph by the system's update controller.
#pragma once
#include "PSysTest.h"
#include "engine/animation/NiAnimationKey.h"
#include "engine/main/NiMath.h"
#include "engine/particle/NiPSysColliders.h"
#include "engine/particle/NiPSysColorModifier.h"
#include "engine/particle/NiPSysEmitterCtlr.h"
#include "engine/particle/NiPSysForceModifiers.h"
#include "engine/particle/NiPSysLifeModifiers.h"
#include "PSysKeys.h"
#include <functional>

// Calls back during the update at its place in the order.
class ProbeModifier : public NiPSysModifier
{
    NiDeclareRTTI;

public:
    ProbeModifier(const char *_pcName, ui32x _uiOrder, std::function<void(f32x, NiPSysData *)> _fnProbe)
        : NiPSysModifier(_pcName, _uiOrder), m_fnProbe(std::move(_fnProbe))
    {
    }
    bool Update(f32x _fTime, NiPSysData *_pkData) override
    {
        // An empty function would throw std::bad_function_call here.
        m_fnProbe(_fTime, _pkData);
        return true;
    }

private:
    std::function<void(f32x, NiPSysData *)> m_fnProbe;
};

// The constructor builds the scene with nothing emitting yet. A test then either calls Frame for
// each frame, which feeds the emitter by hand, or calls AddControllers once and steps with
// ControlledFrame. The static frame functions take a root, so a clone or a loaded copy can be
// stepped in the same way.
struct FallingScene
{
    // Order numbers as a scene file gives them: gravity before the collider manager before the
    // position modifier.
    static constexpr ui32x SPAWN = 500, AGE = 2000, GRAVITY = 3000, COLLIDERS = 4000, POSITION = 5000, GROW = 5500, COLOR = 5600,
                           ROTATION = 5700;
    // Frame adds three particles a frame, so without deaths this would fill in 167 frames, about
    // 5.6 seconds, even before counting spawned children.
    static constexpr ui16x CAPACITY = 500;
    static constexpr f32x FLOOR_HALF = 10.0f;

    NiNodePtr m_spRoot;
    // These three pointers are not counted. The root keeps the system alive and the system's
    // modifier list keeps the emitter and the manager, so they are valid only while the system
    // stays in the scene and both modifiers stay in its list.
    NiParticleSystem *m_pkSystem = nullptr;
    NiPSysBoxEmitter *m_pkEmitter = nullptr;
    NiPSysColliderManager *m_pkManager = nullptr;

    // The age order is a parameter so that ageing can be moved among the other modifiers: the
    // default 2000 runs it before gravity, while 5100 would run it after the position modifier.
    explicit FallingScene(ui32x _uiAgeOrder = AGE)
    {
        m_spRoot = new NiNode;
        m_spRoot->SetName("root");
        NiNode *pkEmitterNode = new NiNode;
        pkEmitterNode->SetName("emitter");
        // One unit above the floor and gravity nodes, which get no translation.
        pkEmitterNode->SetTranslate(NiPoint3(0, 0, 1));
        m_spRoot->AttachChild(pkEmitterNode);
        NiNode *pkGravityNode = new NiNode;
        pkGravityNode->SetName("gravity");
        m_spRoot->AttachChild(pkGravityNode);
        NiNode *pkFloor = new NiNode;
        pkFloor->SetName("floor");
        m_spRoot->AttachChild(pkFloor);

        // The model data takes over the four arrays, so nothing here deletes them. The last
        // argument selects world space, which puts the particles in the same coordinates as the
        // floor.
        m_pkSystem = new NiParticleSystem(CAPACITY, new NiPoint3[CAPACITY], new NiColorA[CAPACITY], new NiQuaternion[CAPACITY],
                                          new NiParticleInfo[CAPACITY], true);
        m_pkSystem->SetName("falling");
        m_spRoot->AttachChild(m_pkSystem);

        m_pkEmitter = new NiPSysBoxEmitter;
        m_pkEmitter->SetName("box");
        m_pkEmitter->SetOrder(NiPSysVolumeEmitter::ORDER);
        m_pkEmitter->SetEmitterObj(pkEmitterNode);
        m_pkEmitter->SetEmitterWidth(2.0f);
        m_pkEmitter->SetEmitterHeight(2.0f);
        m_pkEmitter->SetEmitterDepth(0.5f);
        m_pkEmitter->SetSpeed(2.0f);
        m_pkEmitter->SetSpeedVar(0.5f);
        // Angles are in radians: 0.85 pi is 153 degrees, and the planar variation is a full turn.
        m_pkEmitter->SetDeclination(NI_PI * 0.85f);
        m_pkEmitter->SetDeclinationVar(0.2f);
        m_pkEmitter->SetPlanarAngleVar(NI_TWO_PI);
        m_pkEmitter->SetInitialColor(NiColorA(1, 1, 1, 1));
        m_pkEmitter->SetInitialRadius(0.5f);
        m_pkEmitter->SetLifeSpan(2.0f);
        m_pkEmitter->SetLifeSpanVar(0.5f);

        NiPSysSpawnModifier *pkSpawn = new NiPSysSpawnModifier;
        pkSpawn->SetName("spawn");
        pkSpawn->SetOrder(SPAWN);
        pkSpawn->SetMinNumToSpawn(1);
        pkSpawn->SetMaxNumToSpawn(2);
        pkSpawn->SetPercentageSpawned(0.5f);
        pkSpawn->SetSpawnSpeedChaos(0.3f);
        pkSpawn->SetSpawnDirChaos(0.2f);
        pkSpawn->SetLifeSpan(1.0f);
        pkSpawn->SetLifeSpanVar(0.2f);
        NiPSysAgeDeathModifier *pkAge = new NiPSysAgeDeathModifier;
        pkAge->SetName("age");
        pkAge->SetOrder(_uiAgeOrder);
        pkAge->SetSpawnOnDeath(true);
        // The spawn modifier has two links: ageing refers to it for the children of dying
        // particles, and the system lists it as a modifier of its own below.
        pkAge->SetSpawnModifier(pkSpawn);
        NiPSysGravityModifier *pkGravity = new NiPSysGravityModifier;
        pkGravity->SetName("gravity");
        pkGravity->SetOrder(GRAVITY);
        pkGravity->SetGravityObj(pkGravityNode);
        pkGravity->SetGravityAxis(NiPoint3(0, 0, -1));
        m_pkManager = new NiPSysColliderManager;
        m_pkManager->SetName("colliders");
        m_pkManager->SetOrder(COLLIDERS);
        // The rectangle is 20 by 20 with its normal along +Z, the cross product of the two axes. A
        // hit reflects the velocity and halves all of it, so (-1, 0, -1) leaves as (-0.5, 0, 0.5).
        // The two false flags mean that a hit neither spawns nor kills.
        m_pkManager->AddCollider(new NiPSysPlanarCollider(0.5f, false, false, nullptr, pkFloor, 2 * FLOOR_HALF, 2 * FLOOR_HALF,
                                                          NiPoint3(1, 0, 0), NiPoint3(0, 1, 0)));
        NiPSysPositionModifier *pkPosition = new NiPSysPositionModifier;
        pkPosition->SetName("position");
        pkPosition->SetOrder(POSITION);
        NiPSysGrowFadeModifier *pkGrow = new NiPSysGrowFadeModifier;
        pkGrow->SetName("grow");
        pkGrow->SetOrder(GROW);
        pkGrow->SetGrowTime(0.2f);
        pkGrow->SetFadeTime(0.3f);
        pkGrow->SetFadeGeneration(1);
        NiPSysColorModifier *pkColor = new NiPSysColorModifier;
        pkColor->SetName("color");
        pkColor->SetOrder(COLOR);
        pkColor->SetColorData(ColorKeys());
        NiPSysRotationModifier *pkRotation = new NiPSysRotationModifier;
        pkRotation->SetName("rotation");
        pkRotation->SetOrder(ROTATION);
        pkRotation->SetRotationSpeed(3.0f);
        pkRotation->SetRandomInitialAxis(true);
        // AddModifier sorts by order number, so this sequence matters only for ties: with an age
        // order of 3000, ageing would still run before gravity because it is added first.
        for (NiPSysModifier *pk : std::vector<NiPSysModifier *>{m_pkEmitter, pkSpawn, pkAge, pkGravity, m_pkManager, pkPosition, pkGrow,
                                                                pkColor, pkRotation})
            m_pkSystem->AddModifier(pk);
        // The emitter needs its object's world transform from the first frame on.
        m_spRoot->Update(0.0f);
        // Created after the update above, so that update sets the transforms without this
        // controller advancing the particles.
        NiPSysUpdateCtlr *pkUpdate = new NiPSysUpdateCtlr;
        pkUpdate->SetTarget(m_pkSystem);
    }

    static NiColorData *ColorKeys()
    {
        typedef NiKeyFunctionTables NT;
        ui8x ucSize = NT::KeySize(NiAnimationKey::COLORKEY, NiAnimationKey::LINKEY);
        NiAnimationKey *pkKeys = NT::Entry(NT::ms_apfnNewKeyArray, NiAnimationKey::COLORKEY, NiAnimationKey::LINKEY)(3);
        // Yellow, orange, then a fully transparent grey, at times 0, 0.5 and 1. Linear keys blend
        // between them: at 0.25 the colour is (1, 0.75, 0, 0.9).
        const NiColorA akColors[3] = {NiColorA(1, 1, 0, 1), NiColorA(1, 0.5f, 0, 0.8f), NiColorA(0.2f, 0.2f, 0.2f, 0)};
        for (ui32x ui = 0; ui < 3; ui++)
        {
            NiColorKey *pkKey = static_cast<NiColorKey *>(NiAnimationKey::GetKeyAt(pkKeys, ui, ucSize));
            pkKey->m_fTime = f32x(ui) * 0.5f;
            pkKey->m_kColor = akColors[ui];
        }
        NiColorData *pkData = new NiColorData;
        pkData->SetAnim(pkKeys, 3, NiAnimationKey::LINKEY);
        return pkData;
    }

    NiPSysData *Data() const { return m_pkSystem->GetPSysData(); }

    // Emission by an emitter controller (birth-rate keys, two on-runs of the active keys), with
    // the gravity strength and the emitter speed animated too; the key range is [0, 10].
    void AddControllers()
    {
        NiPSysEmitterCtlr *pkEmitter = new NiPSysEmitterCtlr;
        // Must match the name the constructor gave the emitter, since the controller refers to its
        // modifier by name.
        pkEmitter->SetModifierName("box");
        // The rate rises linearly, for example to 90 at time 5.
        pkEmitter->SetInterpolator(FloatKeyInterpolator(NK::LINKEY, {{0.0f, 60.0f}, {10.0f, 120.0f}}), NiPSysEmitterCtlr::BIRTHRATE_INDEX);
        // Step keys hold their value until the next key, so emission is on from 0 to 3 and from 5
        // to 8, and off otherwise.
        pkEmitter->SetInterpolator(BoolKeyInterpolator({{0.0f, true}, {3.0f, false}, {5.0f, true}, {8.0f, false}}),
                                   NiPSysEmitterCtlr::EMITTERACTIVE_INDEX);
        NiPSysGravityStrengthCtlr *pkStrength = new NiPSysGravityStrengthCtlr;
        pkStrength->SetModifierName("gravity");
        pkStrength->SetInterpolator(FloatKeyInterpolator(NK::LINKEY, {{0.0f, 1.0f}, {10.0f, 2.0f}}));
        NiPSysEmitterSpeedCtlr *pkSpeed = new NiPSysEmitterSpeedCtlr;
        pkSpeed->SetModifierName("box");
        pkSpeed->SetInterpolator(FloatKeyInterpolator(NK::LINKEY, {{0.0f, 2.0f}, {10.0f, 3.0f}}));
        for (NiPSysModifierCtlr *pk : std::vector<NiPSysModifierCtlr *>{pkEmitter, pkStrength, pkSpeed})
        {
            pk->SetBeginKeyTime(0.0f);
            pk->SetEndKeyTime(10.0f);
            // The target is set last, once the names, interpolators and key range are in place.
            // Calling AddControllers again would attach three more controllers.
            pk->SetTarget(m_pkSystem);
        }
        // Prepended: the update controller, attached first, stays last.
    }

    // One frame: three particles fed to the emitter, then the scene's update.
    static void Frame(NiNode *_pkRoot, NiPSysEmitter *_pkEmitter, ui32x _uiFrame)
    {
        // The ages spread the births evenly over a frame of 1/30 second. At frame 30 they fall at
        // 1, 0.989 and 0.978 seconds, and the next frame's earliest is at 1.011, so the 1/90
        // spacing continues across frames.
        const f32x afAges[3] = {0.0f, 1.0f / 90.0f, 2.0f / 90.0f};
        f32x fTime = f32x(_uiFrame) / 30.0f;
        // Emission comes before the update, so it uses the emitter object's world transform from
        // the previous update; for the first frame that is the one made in the constructor.
        _pkEmitter->EmitParticles(fTime, 3, afAges);
        _pkRoot->Update(fTime);
    }
    void Frame(ui32x _uiFrame) { Frame(m_spRoot, m_pkEmitter, _uiFrame); }
    // One frame of a scene whose emission comes from its controllers.
    static void ControlledFrame(NiNode *_pkRoot, ui32x _uiFrame) { _pkRoot->Update(f32x(_uiFrame) / 30.0f); }
};

// The live particles' arrays as bytes.
inline std::string LiveBytes(NiPSysData *_pkData)
{
    // Widened to 32 bits, so the count always takes four bytes at the front. With no live
    // particles these are the whole result.
    ui32x uiActive = _pkData->GetActiveVertexCount();
    std::string kBytes(reinterpret_cast<const char *>(&uiActive), sizeof(uiActive));
    auto fnAppend = [&kBytes, uiActive](const void *_pv, size_t _uiSize) {
        // An absent array is skipped without leaving a mark, so results are comparable only
        // between systems that have the same arrays.
        if (_pv)
            kBytes.append(static_cast<const char *>(_pv), _uiSize * uiActive);
    };
    // Floats are compared by their bits: 0 and -0 give different strings although they are equal
    // as numbers.
    fnAppend(_pkData->GetVertices(), sizeof(NiPoint3));
    fnAppend(_pkData->GetColors(), sizeof(NiColorA));
    fnAppend(_pkData->GetRadii(), sizeof(f32x));
    fnAppend(_pkData->GetSizes(), sizeof(f32x));
    fnAppend(_pkData->GetRotations(), sizeof(NiQuaternion));
    fnAppend(_pkData->GetParticleInfo(), sizeof(NiParticleInfo));
    return kBytes;
}

// FNV-1a over the bytes.
inline ui64x Checksum(const std::string &_kBytes)
{
    ui64x ulHash = 14695981039346656037ull;
    // Unsigned on purpose: a signed byte 0x80 would be sign-extended and flip the upper 56 bits of
    // the hash too.
    for (unsigned char uc : _kBytes)
    {
        // The exclusive-or comes before the multiplication; the reverse order is FNV-1 and gives
        // other checksums.
        ulHash ^= uc;
        // The product wraps modulo 2 to the 64th, which is well defined for unsigned types and
        // part of the algorithm.
        ulHash *= 1099511628211ull;
    }
    return ulHash;
}
