// Scene-graph fixtures: a leaf with a model sphere that records what reaches it, a controller
// that moves, deforms or recolours its target, a concrete collision object, an accumulator
// that logs into the recording renderer, and byte writers for the scene objects' old forms.
#pragma once
#include "RecordingRenderer.h"
#include "TestNif.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiCollisionObject.h"
#include "engine/main/NiDynamicEffect.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiTimeController.h"
#include <cmath>
#include <vector>

// A leaf whose world sphere is its model sphere carried through the world transform.
class TestLeaf : public NiAVObject
{
    NiDeclareRTTI;

public:
    explicit TestLeaf(const NiBound &_rkModel = NiBound(NiPoint3::ZERO, 1.0f)) : m_kModelBound(_rkModel) {}

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override
    {
        // The model sphere goes in through the constructor. The visit count, the seen mask and the
        // vertex phase are not copied, so a clone starts with fresh records.
        TestLeaf *pkClone = new TestLeaf(m_kModelBound);
        CopyMembers(pkClone, _rkCloning);
        return pkClone;
    }
    void ComputeWorldBound() override { m_kWorldBound.Update(m_kModelBound, m_kWorld); }
    void AddToVisibleSet(NiCamera *_pkCuller) override
    {
        // Draws nothing and only records the visit. The mask is the one the culler holds at this
        // moment; a null culler leaves 0.
        m_uiVisits++;
        m_uiMaskSeen = _pkCuller ? _pkCuller->GetActivePlaneMask() : 0;
    }
    // The state is kept exactly as handed down, so a test can compare pointers to see which state
    // reached the leaf.
    void PropagateProperties(NiPropertyState *_pkState) override { m_spProperties = _pkState; }
    void PropagateEffects(NiDynamicEffectState *_pkState) override { m_spEffects = _pkState; }
    // SceneTest::SetUp registers this as the loader for the class name; a leaf made this way has
    // the unit model sphere.
    static NiObject *CreateObject() { return new TestLeaf; }

    NiBound m_kModelBound;
    ui32x m_uiVisits = 0;
    ui32x m_uiMaskSeen = 0;
    f32x m_fVertexPhase = 0.0f;
    NiPropertyStatePtr m_spProperties;
    NiDynamicEffectStatePtr m_spEffects;
};

// Moves its target (transform), changes a leaf's vertices (vertex) or a material's alpha
// (property) as a function of the time.
class TestSceneController : public NiTimeController
{
    NiDeclareRTTI;

public:
    enum Kind
    {
        TRANSFORM,
        VERTEX,
        PROPERTY,
    };

    explicit TestSceneController(Kind _eKind = TRANSFORM) : m_eKind(_eKind) {}

    void Update(f32x _fTime) override
    {
        // Counted before the target is looked at, so the count rises even when the target is
        // missing or of the wrong class.
        m_uiUpdates++;
        NiObjectNET *pkTarget = GetTarget();
        if (m_eKind == TRANSFORM)
        {
            if (NiAVObject *pkObject = NiDynamicCast<NiAVObject>(pkTarget))
            {
                // Every part depends on the time alone, so repeated updates do not add up. Time 2
                // gives the translation (2, 4, -1), an angle of 0.6 and a scale of 1.2; time 0
                // gives no translation, no rotation and scale 1.
                pkObject->SetTranslate(NiPoint3(_fTime, 2.0f * _fTime, -0.5f * _fTime));
                NiMatrix3 kRotate;
                // The axis has length 1, as 0.36 + 0.64 = 1.
                kRotate.MakeRotation(0.3f * _fTime, NiPoint3(0.0f, 0.6f, 0.8f));
                pkObject->SetRotate(kRotate);
                pkObject->SetScale(1.0f + 0.1f * _fTime);
            }
        }
        else if (m_eKind == VERTEX)
        {
            if (TestLeaf *pkLeaf = NiDynamicCast<TestLeaf>(pkTarget))
                pkLeaf->m_fVertexPhase = _fTime;
        }
        else if (NiMaterialProperty *pkMaterial = NiDynamicCast<NiMaterialProperty>(pkTarget))
        {
            // Time 2 gives an alpha of 0.7. Nothing is clamped here, so times above 5 ask for more
            // than 1.
            pkMaterial->SetAlpha(0.5f + 0.1f * _fTime);
        }
    }
    // Any object is accepted, even one that Update will then leave alone because its class does
    // not fit the kind.
    bool AcceptsTarget(NiObjectNET *_pkTarget) override { return _pkTarget != nullptr; }
    // A PROPERTY controller answers false both here and in AffectsVertices.
    bool AffectsTransform() const override { return m_eKind == TRANSFORM; }
    bool AffectsVertices() const override { return m_eKind == VERTEX; }
    void Start(f32x _fTime) override
    {
        // The field begins at -1, which tells a controller that was never started from one started
        // at time 0.
        m_fStarted = _fTime;
        NiTimeController::Start(_fTime);
    }
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override
    {
        TestSceneController *pkClone = new TestSceneController(m_eKind);
        CopyMembers(pkClone, _rkCloning);
        return pkClone;
    }

    Kind m_eKind;
    ui32x m_uiUpdates = 0;
    f32x m_fStarted = -1.0f;
};

// The smallest concrete collision object: counts its world-data updates.
class TestCollisionObject : public NiCollisionObject
{
    NiDeclareRTTI;

public:
    explicit TestCollisionObject(NiAVObject *_pkSceneObject = nullptr) : NiCollisionObject(_pkSceneObject) {}
    void UpdateWorldData() override { m_uiWorldUpdates++; }
    void RecreateFromModelData() override {}
    void LoadOldFormat(NiAVObject *, ui32x _uiOldMode, bool _bHasVolume, NiStream &) override
    {
        // Only the arguments are recorded and nothing is read from the stream. The initial mode of
        // 99 shows that no old data arrived, which 0 could not.
        m_uiOldMode = _uiOldMode;
        m_bOldVolume = _bHasVolume;
    }
    void ConvertForVersion(ui32x _uiVersion, ui32x) override { m_uiConvertedFor = _uiVersion; }
    NiObject *CreateClone(NiCloningProcess &_rkCloning) override
    {
        // The clone is built without a scene object, and its counters and recorded values start at
        // their defaults.
        TestCollisionObject *pkClone = new TestCollisionObject;
        CopyMembers(pkClone, _rkCloning);
        return pkClone;
    }
    static NiObject *CreateObject() { return new TestCollisionObject; }

    ui32x m_uiWorldUpdates = 0;
    ui32x m_uiOldMode = 99;
    bool m_bOldVolume = false;
    ui32x m_uiConvertedFor = 0;
};

// Logs its start and finish into the renderer's call log.
class TestLoggingAccumulator : public NiAccumulator
{
public:
    explicit TestLoggingAccumulator(RecordingRenderer *_pkRenderer) : m_pkRenderer(_pkRenderer) {}
    bool BeginAccumulation(const NiCamera *_pkCamera) override
    {
        // Logged before the base class decides, so a refused start also appears in the log.
        m_pkRenderer->m_kCalls.push_back({"BeginAccumulation", _pkCamera});
        return NiAccumulator::BeginAccumulation(_pkCamera);
    }
    void EndAccumulation() override
    {
        // The entry is written first, while m_pkCamera still holds the camera of this
        // accumulation.
        m_pkRenderer->m_kCalls.push_back({"EndAccumulation", m_pkCamera});
        NiAccumulator::EndAccumulation();
    }
    // Accepts every geometry but neither stores nor draws it, so the log gets no entry from here.
    bool CollectObject(NiGeometry *) override { return true; }

private:
    // A plain pointer that keeps nothing alive: the renderer must outlive the accumulator.
    RecordingRenderer *m_pkRenderer;
};

// Starts the engine and registers the scene fixtures' classes.
class SceneTest : public NifTest
{
protected:
    void SetUp() override
    {
        // The base call starts the engine, so it has to come before the loaders are registered.
        NifTest::SetUp();
        NiStream::RegisterLoader("TestLeaf", &TestLeaf::CreateObject);
        NiStream::RegisterLoader("TestCollisionObject", &TestCollisionObject::CreateObject);
    }

    // Returns null when the load fails, when the index is past the last root or when the root is
    // not a T. The returned smart pointer holds the object after the local stream is gone.
    template <class T>
    static NiPointer<T> LoadRoot(const std::string &_kBytes, ui32x _uiIndex = 0)
    {
        NiStream kStream;
        if (!LoadBytes(kStream, _kBytes) || kStream.GetRootObjectCount() <= _uiIndex)
            return nullptr;
        return NiDynamicCast<T>(kStream.GetRootObjectAt(_uiIndex));
    }
};

// Old and current forms of the scene objects, written field by field for one version.
class SceneBytes : public NifBytes
{
public:
    explicit SceneBytes(ui32x _uiVersion) : NifBytes(_uiVersion), m_uiVersion(_uiVersion) {}

    // The base writers, returning this writer so that the scene parts chain after them.
    SceneBytes &U8(ui8x _uc) { return NifBytes::U8(_uc), *this; }
    SceneBytes &U16(ui16x _us) { return NifBytes::U16(_us), *this; }
    SceneBytes &U32(ui32x _ui) { return NifBytes::U32(_ui), *this; }
    // The user version and the header line stay at the base defaults; Object and Named likewise
    // fix the group index at 0 and the controller link at null.
    SceneBytes &Header(ui32x _uiCount) { return NifBytes::Header(_uiCount), *this; }
    SceneBytes &Tables(const std::vector<std::string> &_kNames, const std::vector<ui16x> &_kIndexes)
    {
        return NifBytes::Tables(_kNames, _kIndexes), *this;
    }
    SceneBytes &Object(const char *_pcClass) { return NifBytes::Object(_pcClass), *this; }
    SceneBytes &Named(const char *_pcName, const std::vector<ui32x> &_kExtra) { return NifBytes::Named(_pcName, _kExtra), *this; }

    SceneBytes &Floats(std::initializer_list<f32x> _kValues)
    {
        for (f32x f : _kValues)
            F32(f);
        return *this;
    }
    // The count comes first, so an empty list is still written, as a single 0.
    SceneBytes &Links(const std::vector<ui32x> &_kLinks)
    {
        U32(ui32x(_kLinks.size()));
        for (ui32x uiLink : _kLinks)
            U32(uiLink);
        return *this;
    }
    // The NiAVObject part: flags, identity transform moved by the translation, properties and,
    // for old files, the velocity and the has-volume flag.
    SceneBytes &AV(ui16x _usFlags, const std::vector<ui32x> &_kProperties = {}, NiPoint3 _kTranslate = NiPoint3::ZERO,
                   ui32x _uiCollision = NiStream::NULL_LINK, bool _bOldVolume = false)
    {
        U16(_usFlags);
        Floats({_kTranslate.x, _kTranslate.y, _kTranslate.z});
        // Nine values of the identity matrix, then the scale of 1.
        Floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 1});
        if (m_uiVersion >= NifVersion(5, 0, 0, 19))
        {
            Links(_kProperties);
            U32(_uiCollision);
            return *this;
        }
        Floats({0, 0, 0});
        Links(_kProperties);
        if (m_uiVersion < NifVersion(4, 1, 0, 0))
            U32(_bOldVolume ? 1 : 0);
        else
            U8(_bOldVolume ? 1 : 0);
        return *this;
    }
    SceneBytes &NodeLinks(const std::vector<ui32x> &_kChildren, const std::vector<ui32x> &_kEffects = {})
    {
        Links(_kChildren);
        return Links(_kEffects);
    }
    // The NiDynamicEffect part after the NiAVObject part.
    SceneBytes &EffectPart(const std::vector<ui32x> &_kUnaffected = {}, bool _bOn = true)
    {
        if (m_uiVersion >= NifVersion(10, 1, 0, 102))
            U8(_bOn ? 1 : 0);
        if (m_uiVersion < NifVersion(4, 1, 0, 0))
            U32(2).U32(7).U32(8);
        if (m_uiVersion >= NifVersion(10, 0, 1, 14))
            Links(_kUnaffected);
        return *this;
    }
    SceneBytes &LightPart(f32x _fDimmer = 1.0f)
    {
        // The nine values after the dimmer all differ, so a reader that swaps two fields can be
        // caught.
        return Floats({_fDimmer, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f});
    }

    ui32x Version() const { return m_uiVersion; }

private:
    // The base class keeps its own version private, so the scene parts need this second copy for
    // their checks.
    ui32x m_uiVersion;
};

// Compares axis by axis, not by distance, and a difference equal to the tolerance still passes.
inline bool NearlyEqual(const NiPoint3 &_rkA, const NiPoint3 &_rkB, f32x _fTolerance = 1e-4f)
{
    return std::fabs(_rkA.x - _rkB.x) <= _fTolerance && std::fabs(_rkA.y - _rkB.y) <= _fTolerance &&
           std::fabs(_rkA.z - _rkB.z) <= _fTolerance;
}

// Each of the nine entries is held to the tolerance on its own; the first one outside it ends the
// comparison.
inline bool NearlyEqual(const NiMatrix3 &_rkA, const NiMatrix3 &_rkB, f32x _fTolerance = 1e-4f)
{
    for (ui32x uiRow = 0; uiRow < 3; uiRow++)
    {
        for (ui32x uiCol = 0; uiCol < 3; uiCol++)
        {
            if (std::fabs(_rkA.m_pEntry[uiRow][uiCol] - _rkB.m_pEntry[uiRow][uiCol]) > _fTolerance)
                return false;
        }
    }
    return true;
}
