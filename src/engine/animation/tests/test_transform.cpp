// Node animation: transform data and interpolator, transform controllers on a node tree,
// multi-target controllers, the accumulating blend, stream forms old and new.
#include "AnimTest.h"
#include "engine/animation/NiBlendAccumTransformInterpolator.h"
#include "engine/animation/NiKeyEditing.h"
#include "engine/animation/NiTransformController.h"
#include "engine/animation/NiValueInterpolators.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiNode.h"
#include <cmath>
#include <functional>

namespace
{
constexpr f32x PI = 3.14159265358979f;

// Builds the quaternion, w first, from half the angle, so the axis must already be unit length
// because nothing here normalises it. A quarter turn about z gives cos(PI/4) = 0.7071 for w and
// 0.7071 for z, with x and y 0.
NiQuaternion AxisAngle(const NiPoint3 &_rkAxis, f32x _fAngle)
{
    f32x fS = std::sin(_fAngle * 0.5f);
    return NiQuaternion(std::cos(_fAngle * 0.5f), _rkAxis.x * fS, _rkAxis.y * fS, _rkAxis.z * fS);
}

// Steps through the array by the key size registered for the content and type, not by sizeof(K).
// The cast is unchecked, so K has to be the class that belongs to that pair, or the fields land at
// wrong offsets.
template <class K>
K &KeyAt(NK *_pkKeys, ui32x _eContent, ui32x _eType, ui32x _uiIndex)
{
    return *static_cast<K *>(NK::GetKeyAt(_pkKeys, _uiIndex, NT::KeySize(_eContent, _eType)));
}

// Allocates through the factory table, so the array really has the class that _eType stands for.
// Only time and position are written; a type with tangents or derived terms needs its other fields
// filled by the caller. The count passed later to ReplacePosAnim must equal the number of pairs
// given here.
NK *LinearPos(const std::vector<std::pair<f32x, NiPoint3>> &_kKeys, ui32x _eType = NK::LINKEY)
{
    NK *pkKeys = NT::Entry(NT::ms_apfnNewKeyArray, NK::POSKEY, _eType)(ui32x(_kKeys.size()));
    for (ui32x ui = 0; ui < _kKeys.size(); ui++)
    {
        NiPosKey &rkKey = KeyAt<NiPosKey>(pkKeys, NK::POSKEY, _eType, ui);
        rkKey.m_fTime = _kKeys[ui].first;
        rkKey.m_kPos = _kKeys[ui].second;
    }
    return pkKeys;
}

// Rotation counterpart of LinearPos: the quaternions are stored exactly as given, with no
// normalising, and the pairs should be in rising time order.
NK *LinearRot(const std::vector<std::pair<f32x, NiQuaternion>> &_kKeys, ui32x _eType = NK::LINKEY)
{
    NK *pkKeys = NT::Entry(NT::ms_apfnNewKeyArray, NK::ROTKEY, _eType)(ui32x(_kKeys.size()));
    for (ui32x ui = 0; ui < _kKeys.size(); ui++)
    {
        NiRotKey &rkKey = KeyAt<NiRotKey>(pkKeys, NK::ROTKEY, _eType, ui);
        rkKey.m_fTime = _kKeys[ui].first;
        rkKey.m_kQuat = _kKeys[ui].second;
    }
    return pkKeys;
}

// Some content and type pairs have no function in the table, and then nothing happens. Call it
// after every time, value and tangent or TCB parameter is set, because the derived terms are
// computed from them.
void Derive(ui32x _eContent, ui32x _eType, NK *_pkKeys, ui32x _uiCount)
{
    if (NT::FillDerivedFunction pfn = NT::Entry(NT::ms_apfnComputeDerived, _eContent, _eType))
        pfn(_pkKeys, _uiCount, NT::KeySize(_eContent, _eType));
}

// An Euler rotation is one wrapper key whose three float arrays carry the real animation. That is
// why callers pass a key count of 1 to ReplaceRotAnim however many axis keys there are. An axis
// without keys is given as nullptr with count 0.
NK *EulerKey(NiFloatKey *_pkX, ui32x _uiNumX, NiFloatKey *_pkY, ui32x _uiNumY, NiFloatKey *_pkZ, ui32x _uiNumZ)
{
    NiEulerRotKey *pkEuler =
        static_cast<NiEulerRotKey *>(NT::Entry(NT::ms_apfnNewKeyArray, NK::ROTKEY, NK::EULERKEY)(1));
    SetEulerChannels(*pkEuler, _pkX, _uiNumX, NK::LINKEY, _pkY, _uiNumY, NK::LINKEY, _pkZ, _uiNumZ, NK::LINKEY);
    return pkEuler;
}

// Compares each component on its own with a tolerance of 1e-5, for results that went through
// interpolation or matrix arithmetic.
void ExpectPoint(const NiPoint3 &_rkA, const NiPoint3 &_rkB)
{
    EXPECT_NEAR(_rkA.x, _rkB.x, 1e-5f);
    EXPECT_NEAR(_rkA.y, _rkB.y, 1e-5f);
    EXPECT_NEAR(_rkA.z, _rkB.z, 1e-5f);
}

// Configures the controller completely before SetTarget links it to the node; from then on an
// Update of the node reaches it. CLAMP holds the end values outside _fLo to _fHi instead of
// looping, so a test at exactly _fHi sees the last key.
NiTransformController *AttachTransformController(NiAVObject *_pkNode, NiInterpolator *_pkInterp, f32x _fLo,
                                                 f32x _fHi)
{
    NiTransformController *pkCtlr = new NiTransformController;
    pkCtlr->SetInterpolator(_pkInterp);
    pkCtlr->SetCycleType(NiTimeController::CLAMP);
    pkCtlr->SetBeginKeyTime(_fLo);
    pkCtlr->SetEndKeyTime(_fHi);
    pkCtlr->SetTarget(_pkNode);
    return pkCtlr;
}
} // namespace

class Transforms : public AnimTest
{
};

TEST_F(Transforms, NodesAnimateThroughTheSceneGraph)
{
    // Only the root is held by a smart pointer. The other nodes are raw pointers that live as long
    // as the tree does, B through A and the rest directly under the root.
    NiPointer<NiNode> spRoot = new NiNode;
    NiNode *pkA = new NiNode, *pkB = new NiNode, *pkC = new NiNode, *pkD = new NiNode;
    spRoot->AttachChild(pkA);
    pkA->AttachChild(pkB);
    spRoot->AttachChild(pkC);
    spRoot->AttachChild(pkD);

    // A: linear translation, linear (slerp) rotation about z and linear scale.
    NiTransformData *pkDataA = new NiTransformData;
    pkDataA->ReplacePosAnim(LinearPos({{0.0f, NiPoint3(0, 0, 0)}, {2.0f, NiPoint3(4, 0, 0)}}), 2, NK::LINKEY);
    pkDataA->ReplaceRotAnim(
        LinearRot({{0.0f, NiQuaternion(1, 0, 0, 0)}, {2.0f, AxisAngle(NiPoint3(0, 0, 1), PI / 2)}}), 2, NK::LINKEY);
    pkDataA->ReplaceScaleAnim(FloatKeys(NK::LINKEY, {{0.0f, 1.0f}, {2.0f, 3.0f}}), 2, NK::LINKEY);
    AttachTransformController(pkA, new NiTransformInterpolator(pkDataA), 0.0f, 2.0f);

    // B: Bezier translation with tangents (Hermite over each segment) and Euler x rotation.
    NK *pkBez = NT::Entry(NT::ms_apfnNewKeyArray, NK::POSKEY, NK::BEZKEY)(2);
    NiBezPosKey &rkB0 = KeyAt<NiBezPosKey>(pkBez, NK::POSKEY, NK::BEZKEY, 0);
    NiBezPosKey &rkB1 = KeyAt<NiBezPosKey>(pkBez, NK::POSKEY, NK::BEZKEY, 1);
    rkB0.m_fTime = 0.0f;
    rkB0.m_kPos = NiPoint3(0, 0, 0);
    // Both tangents of a key get the same value, so the one segment has a start tangent of 4 and
    // an end tangent of 0, which are the m0 and m1 used by kHermite below.
    rkB0.m_kInTan = rkB0.m_kOutTan = NiPoint3(0, 4, 0);
    rkB1.m_fTime = 2.0f;
    rkB1.m_kPos = NiPoint3(0, 4, 0);
    rkB1.m_kInTan = rkB1.m_kOutTan = NiPoint3(0, 0, 0);
    // The derived terms must exist before the keys are handed to the data, since evaluation uses
    // them.
    Derive(NK::POSKEY, NK::BEZKEY, pkBez, 2);
    NiTransformData *pkDataB = new NiTransformData;
    pkDataB->ReplacePosAnim(pkBez, 2, NK::BEZKEY);
    pkDataB->ReplaceRotAnim(EulerKey(FloatKeys(NK::LINKEY, {{0.0f, 0.0f}, {2.0f, PI / 2}}), 2, nullptr, 0, nullptr, 0),
                            1, NK::EULERKEY);
    AttachTransformController(pkB, new NiTransformInterpolator(pkDataB), 0.0f, 2.0f);

    // C: TCB translation through three evenly spaced collinear keys, and a scale of -2.
    NK *pkTcb = NT::Entry(NT::ms_apfnNewKeyArray, NK::POSKEY, NK::TCBKEY)(3);
    // With tension, continuity and bias all 0 and even spacing on a line, the spline reduces to
    // that line, so the expected z is simply the time: 0.5 at 0.5 and 1.5 at 1.5.
    for (ui32x ui = 0; ui < 3; ui++)
    {
        NiTCBPosKey &rkKey = KeyAt<NiTCBPosKey>(pkTcb, NK::POSKEY, NK::TCBKEY, ui);
        rkKey.m_fTime = f32x(ui);
        rkKey.m_kPos = NiPoint3(0, 0, f32x(ui));
        rkKey.m_fTension = rkKey.m_fContinuity = rkKey.m_fBias = 0.0f;
    }
    Derive(NK::POSKEY, NK::TCBKEY, pkTcb, 3);
    NiTransformData *pkDataC = new NiTransformData;
    pkDataC->ReplacePosAnim(pkTcb, 3, NK::TCBKEY);
    // The rows below expect the node to have scale 2, so the sign is dropped on the way to the
    // node while the magnitude is kept.
    pkDataC->ReplaceScaleAnim(FloatKeys(NK::LINKEY, {{0.0f, -2.0f}, {2.0f, -2.0f}}), 2, NK::LINKEY);
    AttachTransformController(pkC, new NiTransformInterpolator(pkDataC), 0.0f, 2.0f);

    // D: a rotation-only value leaves translation and scale alone.
    NiQuatTransform kRotOnly;
    kRotOnly.m_kRotate = AxisAngle(NiPoint3(0, 1, 0), PI / 3);
    pkD->SetTranslate(NiPoint3(7, 8, 9));
    pkD->SetScale(5.0f);
    AttachTransformController(pkD, new NiTransformInterpolator(kRotOnly), 0.0f, 2.0f);

    struct Row
    {
        f32x m_fTime;
        NiPoint3 m_kTransA;
        f32x m_fAngleA; // about z
        f32x m_fScaleA;
        f32x m_fTransBy;
        f32x m_fAngleB; // about x
        f32x m_fTransCz;
    };
    // Hermite at s with p0 = 0, m0 = 4, p1 = 4, m1 = 0: (-2s^3 + 3s^2) 4 + (s^3 - 2s^2 + s) 4.
    auto kHermite = [](f32x _fS) {
        return (-2 * _fS * _fS * _fS + 3 * _fS * _fS) * 4 + (_fS * _fS * _fS - 2 * _fS * _fS + _fS) * 4;
    };
    const Row akRows[] = {
        {0.0f, NiPoint3(0, 0, 0), 0.0f, 1.0f, 0.0f, 0.0f, 0.0f},
        {0.5f, NiPoint3(1, 0, 0), PI / 8, 1.5f, kHermite(0.25f), PI / 8, 0.5f},
        {1.0f, NiPoint3(2, 0, 0), PI / 4, 2.0f, kHermite(0.5f), PI / 4, 1.0f},
        {1.5f, NiPoint3(3, 0, 0), 3 * PI / 8, 2.5f, kHermite(0.75f), 3 * PI / 8, 1.5f},
        {2.0f, NiPoint3(4, 0, 0), PI / 2, 3.0f, 4.0f, PI / 2, 2.0f},
    };
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_fTime);
        // One update of the root runs the controllers on all four nodes. Rows run in rising time,
        // and the last leaves the tree at time 2, which the world check after the loop relies on.
        spRoot->Update(rkRow.m_fTime);
        ExpectPoint(pkA->GetTranslate(), rkRow.m_kTransA);
        // Rotation keys blend by the engine's fast slerp, within 1e-3 of the exact one.
        NiPoint3 kX = pkA->GetRotate() * NiPoint3(1, 0, 0);
        EXPECT_NEAR(kX.x, std::cos(rkRow.m_fAngleA), 1e-3f);
        EXPECT_NEAR(kX.y, std::sin(rkRow.m_fAngleA), 1e-3f);
        EXPECT_NEAR(kX.z, 0.0f, 1e-6f);
        EXPECT_NEAR(pkA->GetScale(), rkRow.m_fScaleA, 1e-5f);
        ExpectPoint(pkB->GetTranslate(), NiPoint3(0, rkRow.m_fTransBy, 0));
        NiPoint3 kY = pkB->GetRotate() * NiPoint3(0, 1, 0);
        EXPECT_NEAR(kY.x, 0.0f, 1e-5f);
        EXPECT_NEAR(kY.y, std::cos(rkRow.m_fAngleB), 1e-5f);
        // The absolute value leaves the sense of the Euler x rotation open; only the size of the
        // angle is checked here.
        EXPECT_NEAR(std::fabs(kY.z), std::sin(rkRow.m_fAngleB), 1e-5f);
        ExpectPoint(pkC->GetTranslate(), NiPoint3(0, 0, rkRow.m_fTransCz));
        EXPECT_EQ(pkC->GetScale(), 2.0f);
        ExpectPoint(pkD->GetTranslate(), NiPoint3(7, 8, 9));
        EXPECT_EQ(pkD->GetScale(), 5.0f);
        // Turning the x axis by PI/3 about y gives (0.5, 0, -0.866), the same at every time
        // because the interpolator has no keys.
        ExpectPoint(pkD->GetRotate() * NiPoint3(1, 0, 0), NiPoint3(std::cos(PI / 3), 0, -std::sin(PI / 3)));
    }
    // The world transforms follow: B hangs under A.
    ExpectPoint(pkB->GetWorldTranslate(), pkA->GetWorldTranslate() + pkA->GetWorldRotate() * NiPoint3(0, 4, 0) * 3.0f);
}

TEST_F(Transforms, MultiTargetControllerDrivesSelectedNodes)
{
    NiPointer<NiNode> spRoot = new NiNode;
    NiNode *apkNodes[3];
    const char *apcNames[3] = {"Bip01", "Bip01 Spine", "Bip01 Head"};
    for (ui32x ui = 0; ui < 3; ui++)
    {
        apkNodes[ui] = new NiNode;
        apkNodes[ui]->SetName(apcNames[ui]);
        // Only the middle node has selective update switched off. The controller must then leave
        // it alone, although its slot gets a target and a value like the others.
        apkNodes[ui]->SetSelectiveUpdate(ui != 1);
        spRoot->AttachChild(apkNodes[ui]);
    }
    NiMultiTargetTransformController *pkCtlr = new NiMultiTargetTransformController;
    // The slot arrays have to be sized before targets or blend entries can be put into them.
    pkCtlr->SetNumInterpolators(3);
    for (ui16x us = 0; us < 3; us++)
    {
        pkCtlr->SetInterpolatorTarget(us, apkNodes[us]);
        NiQuatTransform kValue;
        // Slot values are x = 1, 2 and 3, so each node's result tells which slot drove it. The
        // middle node would move to 2 if it were driven, but has to stay at 0.
        kValue.m_kTranslate = NiPoint3(f32x(us + 1), 0, 0);
        pkCtlr->GetBlendInterpolator(us)->AddInterpInfo(new NiTransformInterpolator(kValue), 1.0f);
    }
    // The controller hangs on the root while its slots point at the children, so updating the root
    // is what moves them.
    pkCtlr->SetTarget(spRoot);
    spRoot->Update(1.0f);
    EXPECT_EQ(apkNodes[0]->GetTranslate(), NiPoint3(1, 0, 0));
    EXPECT_EQ(apkNodes[1]->GetTranslate(), NiPoint3(0, 0, 0));
    EXPECT_EQ(apkNodes[2]->GetTranslate(), NiPoint3(3, 0, 0));

    // Slots are found by the name of their target. The match is case-sensitive, and a null name
    // gives INVALID_INDEX instead of matching a slot.
    EXPECT_EQ(pkCtlr->GetInterpolatorIndex("Bip01 Head"), 2);
    EXPECT_EQ(pkCtlr->GetInterpolatorIndex("bip01 head"), NiInterpController::INVALID_INDEX);
    EXPECT_EQ(pkCtlr->GetInterpolatorIndex(nullptr), NiInterpController::INVALID_INDEX);
    EXPECT_STREQ(pkCtlr->GetInterpolatorID(1), "Bip01 Spine");
    // The slot already owns a blend, so the call hands back that same object and whatever was
    // added to it is kept.
    EXPECT_EQ(pkCtlr->CreateBlendInterpolator(2, true, true, 0.0f, 2), pkCtlr->GetInterpolator(2));

    // Blends of posed interpolators have no keys: both key times become 0.
    pkCtlr->SetBeginKeyTime(5.0f);
    pkCtlr->SetEndKeyTime(6.0f);
    pkCtlr->ResetTimeExtrema();
    EXPECT_EQ(pkCtlr->GetBeginKeyTime(), 0.0f);
    EXPECT_EQ(pkCtlr->GetEndKeyTime(), 0.0f);

    // The pose is taken from the target's current transform, so it depends on the update above
    // having moved the third node to x = 3.
    NiPointer<NiInterpolator> spPose = pkCtlr->CreatePoseInterpolator(2);
    NiQuatTransform kPose;
    ASSERT_TRUE(spPose->Update(0.0f, nullptr, kPose));
    EXPECT_EQ(kPose.m_kTranslate, NiPoint3(3, 0, 0));

    // A clone of the scene drives the cloned nodes; nodes outside the clone stay empty.
    NiPointer<NiNode> spClone = static_cast<NiNode *>(spRoot->Clone());
    NiMultiTargetTransformController *pkCloneCtlr =
        NiDynamicCast<NiMultiTargetTransformController>(spClone->GetControllerHead());
    ASSERT_TRUE(pkCloneCtlr);
    for (ui16x us = 0; us < 3; us++)
    {
        ASSERT_TRUE(pkCloneCtlr->GetInterpolatorTarget(us));
        EXPECT_NE(pkCloneCtlr->GetInterpolatorTarget(us), apkNodes[us]);
        EXPECT_EQ(pkCloneCtlr->GetInterpolatorTarget(us), spClone->GetAt(us));
        EXPECT_NE(pkCloneCtlr->GetBlendInterpolator(us), pkCtlr->GetBlendInterpolator(us));
    }
    // Cloned alone, the controller has no copied node to point at. Its target becomes null instead
    // of still pointing at the original, which would let two controllers drive one node.
    NiPointer<NiObject> spLoneClone = pkCtlr->Clone();
    EXPECT_FALSE(static_cast<NiMultiTargetTransformController *>((NiObject *)spLoneClone)->GetInterpolatorTarget(0));
}

TEST_F(Transforms, InterpolatorPoseCollapseAndRanges)
{
    // Built from a value: that value at every time, every valid part posed.
    NiQuatTransform kValue(NiPoint3(1, 2, 3), NiQuaternion(1, 0, 0, 0), NI_INVALID_FLOAT);
    NiPointer<NiTransformInterpolator> spPosed = new NiTransformInterpolator(kValue);
    for (f32x fTime : {-1.0f, 0.0f, 3.5f})
    {
        NiQuatTransform kOut;
        EXPECT_TRUE(spPosed->Update(fTime, nullptr, kOut));
        EXPECT_EQ(kOut, kValue);
    }
    EXPECT_TRUE(spPosed->GetChannelPosed(NiTransformInterpolator::POSITION));
    EXPECT_TRUE(spPosed->GetChannelPosed(NiTransformInterpolator::ROTATION));
    EXPECT_FALSE(spPosed->GetChannelPosed(NiTransformInterpolator::SCALE));
    // Channel 3 is past the last one. The queries answer such an index with false, or with
    // NUMKEYCONTENTS from GetKeyContent, so callers can probe without a range check.
    EXPECT_FALSE(spPosed->GetChannelPosed(3));
    EXPECT_EQ(spPosed->GetKeyContent(0), NK::POSKEY);
    EXPECT_EQ(spPosed->GetKeyContent(1), NK::ROTKEY);
    EXPECT_EQ(spPosed->GetKeyContent(2), NK::FLOATKEY);
    EXPECT_EQ(spPosed->GetKeyContent(7), NK::NUMKEYCONTENTS);

    // Wholly invalid without keys: no value and the last time unchanged.
    NiPointer<NiTransformInterpolator> spEmpty = new NiTransformInterpolator;
    NiQuatTransform kOut;
    EXPECT_FALSE(spEmpty->Update(1.0f, nullptr, kOut));
    EXPECT_EQ(spEmpty->GetLastTime(), NI_INVALID_FLOAT);
    // The 5s show that the range is written even when there are no keys: both ends become 0.
    f32x fBegin = 5.0f, fEnd = 5.0f;
    spEmpty->GetActiveTimeRange(fBegin, fEnd);
    EXPECT_EQ(fBegin, 0.0f);
    EXPECT_EQ(fEnd, 0.0f);

    // Collapse: one linear key and equal linear keys become the pose, one Euler key stays.
    NiTransformData *pkData = new NiTransformData;
    pkData->ReplacePosAnim(LinearPos({{0.0f, NiPoint3(1, 1, 1)}}), 1, NK::LINKEY);
    // One Euler key does not mean one value: its x axis here runs from 0 to 1 over a second.
    // Collapsing by key count alone would lose that motion, so the channel must keep its key and
    // the posed rotation stays invalid.
    pkData->ReplaceRotAnim(EulerKey(FloatKeys(NK::LINKEY, {{0.0f, 0.0f}, {1.0f, 1.0f}}), 2, nullptr, 0, nullptr, 0), 1,
                           NK::EULERKEY);
    pkData->ReplaceScaleAnim(FloatKeys(NK::LINKEY, {{0.0f, 2.0f}, {1.0f, 2.0f}, {3.0f, 2.0f}}), 3, NK::LINKEY);
    NiPointer<NiTransformInterpolator> spInterp = new NiTransformInterpolator(pkData);
    spInterp->Collapse();
    // The rotation key is still needed, so the interpolator keeps the same data object, and pkData
    // stays valid for the counts read next.
    EXPECT_EQ(spInterp->GetTransformData(), pkData);
    EXPECT_EQ(pkData->GetNumPosKeys(), 0u);
    EXPECT_EQ(pkData->GetNumRotKeys(), 1u);
    EXPECT_EQ(pkData->GetNumScaleKeys(), 0u);
    EXPECT_EQ(spInterp->GetPoseValue().m_kTranslate, NiPoint3(1, 1, 1));
    EXPECT_EQ(spInterp->GetPoseValue().m_fScale, 2.0f);
    EXPECT_FALSE(spInterp->GetPoseValue().IsRotateValid());

    // Bezier keys of one value are not collapsed; emptied data is released.
    NiTransformData *pkData2 = new NiTransformData;
    // The single rotation key is the only content, so collapsing empties the data and the
    // interpolator lets go of it. The test took no reference of its own, so pkData2 must not be
    // used after Collapse.
    pkData2->ReplaceRotAnim(LinearRot({{0.0f, NiQuaternion(1, 0, 0, 0)}}), 1, NK::LINKEY);
    NiPointer<NiTransformInterpolator> spInterp2 = new NiTransformInterpolator(pkData2);
    spInterp2->Collapse();
    EXPECT_FALSE(spInterp2->GetTransformData());
    EXPECT_EQ(spInterp2->GetPoseValue().m_kRotate, NiQuaternion(1, 0, 0, 0));
    EXPECT_FALSE(spInterp2->GetPoseValue().IsTranslateValid());
}

TEST_F(Transforms, KeyTimeRangesAndSequenceCopies)
{
    // Each row builds its data on demand through m_fnData, so every interpolator gets its own
    // object and its own key arrays.
    struct Row
    {
        const char *m_pcWhat;
        std::function<NiTransformData *()> m_fnData;
        f32x m_fBegin, m_fEnd;
    };
    const Row akRows[] = {
        {"translation only",
         [] {
             NiTransformData *pk = new NiTransformData;
             pk->ReplacePosAnim(LinearPos({{1.0f, NiPoint3()}, {4.0f, NiPoint3()}}), 2, NK::LINKEY);
             return pk;
         },
         1.0f, 4.0f},
        {"union of channels",
         [] {
             NiTransformData *pk = new NiTransformData;
             pk->ReplacePosAnim(LinearPos({{1.0f, NiPoint3()}, {4.0f, NiPoint3()}}), 2, NK::LINKEY);
             // Translation covers 1 to 4 and scale -1 to 2, so the result takes its start from one
             // channel and its end from the other: -1 to 4.
             pk->ReplaceScaleAnim(FloatKeys(NK::LINKEY, {{-1.0f, 1.0f}, {2.0f, 1.0f}}), 2, NK::LINKEY);
             return pk;
         },
         -1.0f, 4.0f},
        {"Euler axes, an empty axis takes no part",
         [] {
             NiTransformData *pk = new NiTransformData;
             // The y keys run from 2 to 3 and the z keys from 1.5 to 2.5, giving 1.5 to 3. If the
             // empty x axis counted as time 0, the start would wrongly be 0.
             pk->ReplaceRotAnim(EulerKey(nullptr, 0, FloatKeys(NK::LINKEY, {{2.0f, 0.0f}, {3.0f, 1.0f}}), 2,
                                         FloatKeys(NK::LINKEY, {{1.5f, 0.0f}, {2.5f, 1.0f}}), 2),
                                1, NK::EULERKEY);
             return pk;
         },
         1.5f, 3.0f},
        {"Euler key without any axis keys", [] {
             NiTransformData *pk = new NiTransformData;
             pk->ReplaceRotAnim(EulerKey(nullptr, 0, nullptr, 0, nullptr, 0), 1, NK::EULERKEY);
             return pk;
         },
         0.0f, 0.0f},
    };
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_pcWhat);
        NiPointer<NiTransformInterpolator> spInterp = new NiTransformInterpolator(rkRow.m_fnData());
        // No row expects 9, so a range that was never written fails the comparison.
        f32x fBegin = 9.0f, fEnd = 9.0f;
        spInterp->GetActiveTimeRange(fBegin, fEnd);
        EXPECT_EQ(fBegin, rkRow.m_fBegin);
        EXPECT_EQ(fEnd, rkRow.m_fEnd);
    }

    // A range copy has its own data with times relative to the start; the original keeps its keys.
    NiTransformData *pkData = new NiTransformData;
    pkData->ReplacePosAnim(LinearPos({{0.0f, NiPoint3(0, 0, 0)},
                                      {1.0f, NiPoint3(1, 0, 0)},
                                      {2.0f, NiPoint3(2, 0, 0)},
                                      {3.0f, NiPoint3(3, 0, 0)},
                                      {4.0f, NiPoint3(4, 0, 0)}}),
                           5, NK::LINKEY);
    NiPointer<NiTransformInterpolator> spInterp = new NiTransformInterpolator(pkData);
    // The copy covers 1 to 3 and is shifted to start at 0, so its length is 2. Asking the copy for
    // time 1 means time 2 of the original, hence x = 2 below.
    NiPointer<NiInterpolator> spCopy = spInterp->GetSequenceInterpolator(1.0f, 3.0f);
    NiTransformInterpolator *pkCopy = static_cast<NiTransformInterpolator *>((NiInterpolator *)spCopy);
    ASSERT_TRUE(pkCopy->GetTransformData());
    EXPECT_NE(pkCopy->GetTransformData(), pkData);
    f32x fBegin, fEnd;
    pkCopy->GetActiveTimeRange(fBegin, fEnd);
    EXPECT_EQ(fBegin, 0.0f);
    EXPECT_EQ(fEnd, 2.0f);
    NiQuatTransform kOut;
    ASSERT_TRUE(pkCopy->Update(1.0f, nullptr, kOut));
    ExpectPoint(kOut.m_kTranslate, NiPoint3(2, 0, 0));
    EXPECT_EQ(pkData->GetNumPosKeys(), 5u);

    // Covering a range adds keys at both ends.
    spInterp->GuaranteeTimeRange(-1.0f, 6.0f);
    spInterp->GetActiveTimeRange(fBegin, fEnd);
    EXPECT_EQ(fBegin, -1.0f);
    EXPECT_EQ(fEnd, 6.0f);

    // Replacing Euler rotation keys frees the axis arrays (the leak checker watches).
    NiPointer<NiTransformData> spEuler = new NiTransformData;
    spEuler->ReplaceRotAnim(EulerKey(FloatKeys(NK::LINKEY, {{0.0f, 0.0f}, {1.0f, 1.0f}}), 2, nullptr, 0, nullptr, 0),
                            1, NK::EULERKEY);
    // Each axis array was allocated separately from the wrapper key, so replacing the rotation has
    // to release the axis keys as well as the key that points at them.
    spEuler->ReplaceRotAnim(LinearRot({{0.0f, NiQuaternion(1, 0, 0, 0)}}), 1, NK::LINKEY);
    EXPECT_EQ(spEuler->GetNumRotKeys(), 1u);
}

TEST_F(Transforms, TransformControllerPoseAndBlendInterpolators)
{
    NiPointer<NiNode> spNode = new NiNode;
    spNode->SetTranslate(NiPoint3(1, 2, 3));
    NiMatrix3 kRot;
    kRot.MakeZRotation(0.5f);
    spNode->SetRotate(kRot);
    spNode->SetScale(2.0f);
    NiTransformData *pkData = new NiTransformData;
    pkData->ReplacePosAnim(LinearPos({{0.0f, NiPoint3()}, {1.0f, NiPoint3(1, 0, 0)}}), 2, NK::LINKEY);
    NiPointer<NiTransformInterpolator> spInterp = new NiTransformInterpolator(pkData);
    // The node is never updated in this test, so its transform stays as set by hand. The poses
    // below can therefore only come from the node, not from keys that run from x = 0 to 1.
    NiTransformController *pkCtlr = AttachTransformController(spNode, spInterp, 0.0f, 1.0f);

    NiPointer<NiInterpolator> spPose = pkCtlr->CreatePoseInterpolator(0);
    NiQuatTransform kPose;
    ASSERT_TRUE(spPose->Update(0.0f, nullptr, kPose));
    EXPECT_EQ(kPose.m_kTranslate, NiPoint3(1, 2, 3));
    EXPECT_EQ(kPose.m_fScale, 2.0f);
    // The node keeps a matrix and the pose a quaternion, so the pose is converted back and the two
    // are compared by what they do to the x axis, within rounding.
    NiMatrix3 kBack;
    kPose.m_kRotate.ToRotation(kBack);
    ExpectPoint(kBack * NiPoint3(1, 0, 0), kRot * NiPoint3(1, 0, 0));

    // Synchronizing replaces the animation by the node's present transform: the position keys go,
    // and the pose becomes (1, 2, 3).
    pkCtlr->SynchronizePoseInterpolator(spInterp, 0);
    EXPECT_EQ(pkData->GetNumPosKeys(), 0u);
    EXPECT_EQ(spInterp->GetPoseValue().m_kTranslate, NiPoint3(1, 2, 3));

    // The two flags differ between the calls: true, true gives a manager-controlled accumulating
    // blend, and false, false a plain one. Exact class checks are used so that a derived class
    // cannot pass for its base.
    NiPointer<NiBlendInterpolator> spAccum = pkCtlr->CreateBlendInterpolator(0, true, true, 0.1f, 3);
    NiPointer<NiBlendInterpolator> spPlain = pkCtlr->CreateBlendInterpolator(0, false, false, 0.1f, 3);
    EXPECT_TRUE(NiIsExactKindOf<NiBlendAccumTransformInterpolator>(spAccum));
    EXPECT_TRUE(NiIsExactKindOf<NiBlendTransformInterpolator>(spPlain));
    EXPECT_TRUE(spAccum->GetManagerControlled());
    EXPECT_EQ(spAccum->GetArraySize(), 3);
    EXPECT_EQ(spPlain->GetWeightThreshold(), 0.1f);
    // A blend that yields transforms is accepted in place of a plain transform interpolator, while
    // one that yields floats is refused.
    EXPECT_TRUE(pkCtlr->InterpolatorIsCorrectType(spPlain, 0));
    NiPointer<NiFloatInterpolator> spFloat = new NiFloatInterpolator(1.0f);
    EXPECT_FALSE(pkCtlr->InterpolatorIsCorrectType(spFloat, 0));
}

// ---------------------------------------------------------------------------------------
// Accumulating blend

namespace
{
// Moves 1 along x over [0, 1].
NiTransformInterpolator *Walker(f32x _fStep = 1.0f)
{
    NiTransformData *pkData = new NiTransformData;
    pkData->ReplacePosAnim(LinearPos({{0.0f, NiPoint3(0, 0, 0)}, {1.0f, NiPoint3(_fStep, 0, 0)}}), 2, NK::LINKEY);
    NiTransformInterpolator *pkInterp = new NiTransformInterpolator(pkData);
    // The data has position keys only. Posing rotation and scale makes every part of the walker's
    // output valid, so it takes part in all three channels of a blend.
    pkInterp->SetPoseRotate(NiQuaternion(1, 0, 0, 0));
    pkInterp->SetPoseScale(1.0f);
    return pkInterp;
}

// Keeps the fraction in [0, 1): 1.25 gives 0.25 and 2.0 gives 0. A whole number restarts the
// cycle, so the end key at time 1 is never asked for.
f32x Phase(f32x _fTime)
{
    return _fTime - std::floor(_fTime);
}
} // namespace

TEST_F(Transforms, AccumulationOfASingleLoopingEntry)
{
    NiPointer<NiBlendAccumTransformInterpolator> spBlend = new NiBlendAccumTransformInterpolator(false, 0.0f, 2);
    spBlend->AddInterpInfo(Walker(), 1.0f);
    NiQuatTransform kOut;
    // The entry's time wraps at 1; the result keeps moving forward.
    struct Row
    {
        f32x m_fClock;
        f32x m_fX;
    };
    // Between 0.75 and 1.25 the phase falls from 0.75 to 0.25. The blend has to read this as a
    // wrap and add 0.25 up to the end plus 0.25 from the start. The repeated 2.25 checks that an
    // unchanged time adds no movement.
    const Row akRows[] = {{0.0f, 0.0f}, {0.25f, 0.25f}, {0.75f, 0.75f}, {1.25f, 1.25f}, {1.75f, 1.75f},
                          {2.25f, 2.25f}, {2.25f, 2.25f}};
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_fClock);
        ASSERT_TRUE(spBlend->Update(Phase(rkRow.m_fClock), nullptr, kOut));
        EXPECT_NEAR(kOut.m_kTranslate.x, rkRow.m_fX, 1e-5f);
    }
    NiQuatTransform kAccum;
    // The running total can be read without another update, and it equals the last blended result.
    ASSERT_TRUE(spBlend->GetAccumulatedValue(kAccum));
    EXPECT_NEAR(kAccum.m_kTranslate.x, 2.25f, 1e-5f);
}

TEST_F(Transforms, AccumulationFromOneEntryToTwoAndBack)
{
    NiPointer<NiBlendAccumTransformInterpolator> spBlend = new NiBlendAccumTransformInterpolator(false, 0.0f, 2);
    ui8x ucFirst = spBlend->AddInterpInfo(Walker(1.0f), 1.0f);
    NiQuatTransform kOut;
    ASSERT_TRUE(spBlend->Update(0.0f, nullptr, kOut));
    ASSERT_TRUE(spBlend->Update(0.5f, nullptr, kOut));
    f32x fBefore = kOut.m_kTranslate.x;
    EXPECT_NEAR(fBefore, 0.5f, 1e-5f);

    // A second entry of twice the speed joins at equal weight: no jump, then the mean speed.
    ui8x ucSecond = spBlend->AddInterpInfo(Walker(2.0f), 1.0f);
    ASSERT_TRUE(spBlend->Update(0.5f, nullptr, kOut));
    EXPECT_NEAR(kOut.m_kTranslate.x, fBefore, 1e-5f);
    // The same time again: an identity change.
    ASSERT_TRUE(spBlend->Update(0.5f, nullptr, kOut));
    EXPECT_NEAR(kOut.m_kTranslate.x, fBefore, 1e-5f);
    ASSERT_TRUE(spBlend->Update(0.7f, nullptr, kOut));
    // From 0.5 to 0.7 the walkers move 0.2 and 0.4. Equal weights add their mean, 0.3, so x goes
    // from 0.5 to 0.8.
    EXPECT_NEAR(kOut.m_kTranslate.x, fBefore + 0.5f * (0.2f + 0.4f), 1e-5f);
    f32x fTwo = kOut.m_kTranslate.x;

    // Back to one entry: re-anchored, no jump, then that entry's speed.
    spBlend->RemoveInterpInfo(ucSecond);
    ASSERT_TRUE(spBlend->Update(0.8f, nullptr, kOut));
    EXPECT_NEAR(kOut.m_kTranslate.x, fTwo, 1e-5f);
    ASSERT_TRUE(spBlend->Update(0.9f, nullptr, kOut));
    EXPECT_NEAR(kOut.m_kTranslate.x, fTwo + 0.1f, 1e-5f);
    (void)ucFirst;
}

TEST_F(Transforms, AccumulationOfARotationOnlyEntryScalesTheOthers)
{
    NiPointer<NiBlendAccumTransformInterpolator> spBlend = new NiBlendAccumTransformInterpolator(false, 0.0f, 2);
    spBlend->AddInterpInfo(Walker(1.0f), 1.0f);
    NiQuatTransform kRotOnly;
    // Only the rotation becomes valid. This entry has weight but no translation, and if its weight
    // still counted there, the walker's 0.2 would shrink to 0.1.
    kRotOnly.m_kRotate = NiQuaternion(1, 0, 0, 0);
    spBlend->AddInterpInfo(new NiTransformInterpolator(kRotOnly), 1.0f);
    NiQuatTransform kOut;
    // The first blend takes absolute values: the translation is the walker's alone.
    ASSERT_TRUE(spBlend->Update(0.2f, nullptr, kOut));
    EXPECT_NEAR(kOut.m_kTranslate.x, 0.2f, 1e-5f);
    // The second update works with changes: 0.4 of walking is added in full to 0.2, so the weights
    // are rescaled per channel in this mode too.
    ASSERT_TRUE(spBlend->Update(0.6f, nullptr, kOut));
    EXPECT_NEAR(kOut.m_kTranslate.x, 0.6f, 1e-5f);
}

TEST_F(Transforms, AccumulationAcrossAWrapWithSeveralEntries)
{
    NiPointer<NiBlendAccumTransformInterpolator> spBlend = new NiBlendAccumTransformInterpolator(false, 0.0f, 2);
    spBlend->AddInterpInfo(Walker(1.0f), 1.0f);
    spBlend->AddInterpInfo(Walker(1.0f), 1.0f);
    NiQuatTransform kOut;
    // The clock wraps twice. From 0.9 to 1.3 the phase goes from 0.9 to 0.3, which is 0.1 to the
    // end plus 0.3 from the start. The two entries are identical, so their blend must follow the
    // clock exactly.
    f32x afClock[] = {0.0f, 0.5f, 0.9f, 1.3f, 1.8f, 2.1f};
    for (f32x fClock : afClock)
    {
        SCOPED_TRACE(fClock);
        ASSERT_TRUE(spBlend->Update(Phase(fClock), nullptr, kOut));
        EXPECT_NEAR(kOut.m_kTranslate.x, fClock, 1e-4f);
    }
}

// ---------------------------------------------------------------------------------------
// Streams

TEST_F(Transforms, EveryClassRoundTrips)
{
    // Transform data of every key kind.
    NiPointer<NiTransformData> spData = new NiTransformData;
    NK *pkTcb = NT::Entry(NT::ms_apfnNewKeyArray, NK::POSKEY, NK::TCBKEY)(2);
    for (ui32x ui = 0; ui < 2; ui++)
    {
        NiTCBPosKey &rkKey = KeyAt<NiTCBPosKey>(pkTcb, NK::POSKEY, NK::TCBKEY, ui);
        rkKey.m_fTime = f32x(ui);
        rkKey.m_kPos = NiPoint3(f32x(ui), 2, 3);
        // A tension other than 0 lets the round trip notice if the TCB parameters are dropped or
        // reordered.
        rkKey.m_fTension = 0.5f;
        rkKey.m_fContinuity = rkKey.m_fBias = 0.0f;
    }
    Derive(NK::POSKEY, NK::TCBKEY, pkTcb, 2);
    spData->ReplacePosAnim(pkTcb, 2, NK::TCBKEY);
    // The axes differ in key count on purpose, two for x, none for y and one for z, so each axis
    // has to carry its own count through the stream.
    spData->ReplaceRotAnim(EulerKey(FloatKeys(NK::LINKEY, {{0.0f, 0.0f}, {1.0f, 1.0f}}), 2, nullptr, 0,
                                    FloatKeys(NK::LINKEY, {{0.0f, 1.0f}}), 1),
                           1, NK::EULERKEY);
    spData->ReplaceScaleAnim(FloatKeys(NK::STEPKEY, {{0.0f, 1.0f}, {1.0f, 2.0f}}), 2, NK::STEPKEY);
    RoundTrip(spData, "anim_transform_data.nif");

    NiPointer<NiTransformInterpolator> spInterp = new NiTransformInterpolator(spData);
    // A posed scale next to keyed data means that both the pose and the data link have to survive
    // saving.
    spInterp->SetPoseScale(3.0f);
    RoundTrip(spInterp, "anim_transform_interp.nif");
    NiPointer<NiTransformInterpolator> spPosed =
        new NiTransformInterpolator(NiQuatTransform(NiPoint3(1, 2, 3), NiQuaternion(1, 0, 0, 0), 2.0f));
    RoundTrip(spPosed, "anim_transform_interp_pose.nif");

    // Three slots with two entries leave one empty, so unused records pass through the stream as
    // well.
    NiPointer<NiBlendAccumTransformInterpolator> spAccum = new NiBlendAccumTransformInterpolator(false, 0.0f, 3);
    spAccum->AddInterpInfo(Walker(1.0f), 1.0f);
    spAccum->AddInterpInfo(Walker(2.0f), 0.5f);
    NiQuatTransform kOut;
    // The first update sets the reference and the second accumulates a change, so the saved
    // records hold real last values instead of their initial state.
    spAccum->Update(0.0f, nullptr, kOut);
    spAccum->Update(0.5f, nullptr, kOut);
    std::string kAccum = RoundTrip(spAccum, "anim_blend_accum.nif");
    // Loaded records keep their last values: the next change is measured from them.
    NiStream kStream;
    ASSERT_TRUE(Load(kStream, kAccum));
    NiBlendAccumTransformInterpolator *pkLoaded =
        NiDynamicCast<NiBlendAccumTransformInterpolator>(kStream.GetRootObjectAt(0));
    ASSERT_TRUE(pkLoaded);
    ASSERT_TRUE(pkLoaded->GetAccumItem(0));
    // The last time is not restored with the last value; it starts as invalid in the loaded
    // object.
    EXPECT_EQ(pkLoaded->GetAccumItem(0)->m_fLastTime, NI_INVALID_FLOAT);
    EXPECT_EQ(pkLoaded->GetAccumItem(0)->m_kLastValue, spAccum->GetAccumItem(0)->m_kLastValue);
    NiQuatTransform kA, kB;
    // The live blend and its loaded copy advance to the same time from the same last values, so
    // their translations must agree.
    ASSERT_TRUE(spAccum->Update(0.75f, nullptr, kA));
    ASSERT_TRUE(pkLoaded->Update(0.75f, nullptr, kB));
    ExpectPoint(kA.m_kTranslate, kB.m_kTranslate);

    // Controllers inside a scene: a transform controller and a multi-target controller.
    NiPointer<NiNode> spRoot = new NiNode;
    spRoot->SetName("root");
    NiNode *pkChild = new NiNode;
    pkChild->SetName("child");
    spRoot->AttachChild(pkChild);
    AttachTransformController(pkChild, spInterp, 0.0f, 1.0f);
    NiMultiTargetTransformController *pkMulti = new NiMultiTargetTransformController;
    // Slot 1 gets no target, so a null link must stay null after loading and must not shift its
    // neighbours. Slot 0 points at the root, the node that carries the controller, so the links
    // form a cycle.
    pkMulti->SetNumInterpolators(3);
    pkMulti->SetInterpolatorTarget(0, spRoot);
    pkMulti->SetInterpolatorTarget(2, pkChild);
    pkMulti->SetTarget(spRoot);
    std::string kScene = RoundTrip(spRoot, "anim_transform_scene.nif");
    NiStream kSceneStream;
    ASSERT_TRUE(Load(kSceneStream, kScene));
    NiNode *pkRoot = NiDynamicCast<NiNode>(kSceneStream.GetRootObjectAt(0));
    ASSERT_TRUE(pkRoot);
    NiMultiTargetTransformController *pkMultiLoaded =
        NiDynamicCast<NiMultiTargetTransformController>(pkRoot->GetControllerHead());
    ASSERT_TRUE(pkMultiLoaded);
    EXPECT_EQ(pkMultiLoaded->GetInterpolatorTarget(0), pkRoot);
    EXPECT_FALSE(pkMultiLoaded->GetInterpolatorTarget(1));
    // The loaded link has to reach the loaded child itself, not merely a node with the same name.
    EXPECT_EQ(pkMultiLoaded->GetInterpolatorTarget(2), pkRoot->GetAt(0));
}

TEST_F(Transforms, OldForms)
{
    const ui32x uiOld = NiStream::MakeVersion(10, 1, 0, 0);
    // A keyframe controller of the old name with its key-data link, and its data.
    AnimNif kNif(uiOld);
    kNif.Objects({"NiKeyframeController", "NiKeyframeData"});
    // The trailing 1 is the index of the second object, which links the controller straight to its
    // key data with no interpolator between them. Loading has to create that interpolator.
    kNif.ObjectStart().Controller(0x0008, 0.0f, 1.0f).U32(1);
    // The fields in order: no rotation keys; two linear position keys, (0, 0, 0) at time 0 and (2,
    // 0, 0) at time 1; one linear scale key with value 4 at time 0. A count of 0 is not followed
    // by a key type.
    kNif.ObjectStart()
        .U32(0)
        .U32(2)
        .U32(NK::LINKEY)
        .F32(0.0f)
        .F32(0.0f)
        .F32(0.0f)
        .F32(0.0f)
        .F32(1.0f)
        .F32(2.0f)
        .F32(0.0f)
        .F32(0.0f)
        .U32(1)
        .U32(NK::LINKEY)
        .F32(0.0f)
        .F32(4.0f);
    kNif.Root();
    AnimDumpSeed("anim_keyframe_controller_old.nif", kNif.Bytes());
    NiStream kStream;
    ASSERT_TRUE(Load(kStream, kNif.Bytes())) << kStream.GetLastErrorMessage();
    NiTransformController *pkCtlr = NiDynamicCast<NiTransformController>(kStream.GetRootObjectAt(0));
    ASSERT_TRUE(pkCtlr);
    NiTransformInterpolator *pkInterp = NiDynamicCast<NiTransformInterpolator>(pkCtlr->GetInterpolator());
    ASSERT_TRUE(pkInterp);
    // Collapsed: the single scale key became the pose.
    ASSERT_TRUE(pkInterp->GetTransformData());
    EXPECT_EQ(pkInterp->GetTransformData()->GetNumPosKeys(), 2u);
    EXPECT_EQ(pkInterp->GetTransformData()->GetNumScaleKeys(), 0u);
    EXPECT_EQ(pkInterp->GetPoseValue().m_fScale, 4.0f);
    NiQuatTransform kOut;
    ASSERT_TRUE(pkInterp->Update(0.5f, nullptr, kOut));
    // Halfway between the two position keys x is 1, which shows that the keys reached the new
    // interpolator with their times intact.
    ExpectPoint(kOut.m_kTranslate, NiPoint3(1, 0, 0));

    // Validity bytes of files up to 10.1.0.109: a zero byte marks the part invalid.
    for (ui32x uiVersion : {NiStream::MakeVersion(10, 1, 0, 106), NiStream::MakeVersion(10, 1, 0, 109)})
    {
        // The stream holds translation (1, 2, 3), rotation (1, 0, 0, 0) and scale 5, then one
        // validity byte for each in that order, then an empty data link. The rotation numbers are
        // usable, so only its zero byte can make it invalid.
        AnimNif kOld(uiVersion);
        kOld.OneObject("NiTransformInterpolator")
            .F32(1)
            .F32(2)
            .F32(3)
            .F32(1)
            .F32(0)
            .F32(0)
            .F32(0)
            .F32(5)
            .U8(1)
            .U8(0)
            .U8(1)
            .U32(0xFFFFFFFF)
            .Root();
        AnimDumpSeed("anim_transform_interp_" + std::to_string(uiVersion & 0xFF) + ".nif", kOld.Bytes());
        NiStream kOldStream;
        ASSERT_TRUE(Load(kOldStream, kOld.Bytes())) << kOldStream.GetLastErrorMessage();
        NiTransformInterpolator *pkOld = NiDynamicCast<NiTransformInterpolator>(kOldStream.GetRootObjectAt(0));
        ASSERT_TRUE(pkOld);
        EXPECT_EQ(pkOld->GetPoseValue().m_kTranslate, NiPoint3(1, 2, 3));
        EXPECT_FALSE(pkOld->GetPoseValue().IsRotateValid());
        EXPECT_EQ(pkOld->GetPoseValue().m_fScale, 5.0f);
    }
}

TEST_F(Transforms, BadInputFailsTheLoad)
{
    const ui32x uiVersion = NiStream::MakeVersion(10, 2, 0, 0);
    struct Row
    {
        const char *m_pcWhat;
        std::string m_kBytes;
    };
    std::vector<Row> kRows;
    {
        // More targets than the bytes left.
        AnimNif kNif(uiVersion);
        // The record ends right after the 16-bit count, so 60000 target links cannot follow and
        // the load has to fail.
        kNif.OneObject("NiMultiTargetTransformController").Controller(0x0008, 0.0f, 1.0f).U16(60000).Root();
        kRows.push_back({"target count beyond the data", kNif.Bytes()});
    }
    {
        // A target that is not a scene object.
        AnimNif kNif(uiVersion);
        kNif.Objects({"NiMultiTargetTransformController", "NiTransformData"});
        // One target, linked to object 1, which is the transform data. The index exists, so it is
        // the class of the linked object that has to be rejected.
        kNif.ObjectStart().Controller(0x0008, 0.0f, 1.0f).U16(1).U32(1);
        // Three zero counts make complete, empty data, so nothing but the link is wrong with this
        // input.
        kNif.ObjectStart().U32(0).U32(0).U32(0);
        kNif.Root();
        kRows.push_back({"target of another class", kNif.Bytes()});
    }
    {
        // Interpolator data of another class.
        AnimNif kNif(uiVersion);
        kNif.Objects({"NiTransformInterpolator", "NiFloatData"});
        kNif.ObjectStart().F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1).U32(1);
        kNif.ObjectStart().U32(0);
        kNif.Root();
        kRows.push_back({"data of another class", kNif.Bytes()});
    }
    {
        // Accumulation records beyond the data: a blend of array size 200 and nothing after.
        NiPointer<NiBlendAccumTransformInterpolator> spAccum =
            new NiBlendAccumTransformInterpolator(false, 0.0f, 2);
        std::string kBytes = Save({spAccum});
        // Cut the records and the accumulated value off.
        kBytes.resize(kBytes.size() - 8 - 2 * (2 * 32 + 36) - 32);
        // Puts back the root list, one root with index 0, so the file still ends as a normal one
        // does. The explicit length is needed because the string would otherwise stop at the first
        // zero byte.
        kBytes += std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8);
        kRows.push_back({"accumulation records beyond the data", kBytes});
    }
    {
        // Transform data whose key count is beyond the data.
        AnimNif kNif(uiVersion);
        // The first count in transform data is that of the rotation keys. It claims 0x10000000
        // keys, over 268 million, with nothing behind it, so it has to be checked against the
        // bytes left.
        kNif.OneObject("NiTransformData").U32(0x10000000).U32(NK::LINKEY).Root();
        kRows.push_back({"key count beyond the data", kNif.Bytes()});
    }
    // Every row loads into a fresh stream, so one failure cannot affect the next.
    for (const Row &rkRow : kRows)
    {
        SCOPED_TRACE(rkRow.m_pcWhat);
        NiStream kStream;
        EXPECT_FALSE(Load(kStream, rkRow.m_kBytes));
    }
}

TEST_F(Transforms, ViewerStrings)
{
    NiPointer<NiMultiTargetTransformController> spMulti = new NiMultiTargetTransformController;
    spMulti->SetNumInterpolators(2);
    NiPointer<NiNode> spNode = new NiNode;
    // Only slot 1 gets a target. Slot 0 stays empty and must produce no line, while the count line
    // still reports both slots.
    spMulti->SetInterpolatorTarget(1, spNode);
    NiViewerStringsArray kStrings(0, 8);
    spMulti->GetViewerStrings(&kStrings);
    bool bCount = false, bTarget1 = false, bTarget0 = false;
    for (ui32x ui = 0; ui < kStrings.GetSize(); ui++)
    {
        std::string kLine = kStrings.GetAt(ui);
        // The count line is compared whole, but target lines only by their start, since the rest
        // depends on the node. Or-ing the results makes the order of the lines irrelevant.
        bCount |= kLine == "m_usNumInterps = 2";
        bTarget1 |= kLine.rfind("Target1 = ", 0) == 0;
        bTarget0 |= kLine.rfind("Target0 = ", 0) == 0;
    }
    // The results are already held in the flags, so nothing reads the strings after they are
    // deleted.
    NiDeleteViewerStrings(&kStrings);
    EXPECT_TRUE(bCount);
    EXPECT_TRUE(bTarget1);
    EXPECT_FALSE(bTarget0);
}
