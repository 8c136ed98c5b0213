// Path and look-at animation: segment lookup by fraction and by arc length, the follow frame,
// banking and smoothing; aiming by axis and flip, the up-vector switch, roll, targets by name;
// stream forms old and new.
#include "AnimTest.h"
#include "engine/animation/NiKeyData.h"
#include "engine/animation/NiKeyEditing.h"
#include "engine/animation/NiLookAt.h"
#include "engine/animation/NiPalettes.h"
#include "engine/animation/NiPath.h"
#include "engine/animation/NiValueInterpolators.h"
#include "engine/main/NiNode.h"
#include <cmath>

namespace
{
// Checks path and look-at animation by comparing computed positions and rotation frames with
// values worked out by hand or by a second method. Helpers build key arrays, wrap them in data
// objects and give them to an interpolator or controller, whose Update then yields a transform or
// moves a node. In the path tests a percent curve turns time into a fraction, the fraction selects
// a segment and a parameter inside it, and the follow frame is built there. The look-at tests
// share a small scene whose child order matters, because clones and loaded copies are reached by
// child index. World positions must be brought up to date with Update before aiming is checked.
constexpr f32x PI = 3.14159265358979f;

// Allocates the array through the table entry for the key type and fills in time and position,
// which is enough for linear keys; tangents are left to the caller. The raw array has no owner
// until it is passed to ReplaceAnim.
NK *PosKeys(ui32x _eType, const std::vector<std::pair<f32x, NiPoint3>> &_kKeys)
{
    ui8x ucSize = NT::KeySize(NK::POSKEY, _eType);
    NK *pkKeys = NT::Entry(NT::ms_apfnNewKeyArray, NK::POSKEY, _eType)(ui32x(_kKeys.size()));
    for (ui32x ui = 0; ui < _kKeys.size(); ui++)
    {
        // Keys are stepped by the byte size of their real type. Plain indexing through NiPosKey
        // would land inside a key if the type were larger.
        NiPosKey *pkKey = static_cast<NiPosKey *>(NK::GetKeyAt(pkKeys, ui, ucSize));
        pkKey->m_fTime = _kKeys[ui].first;
        pkKey->m_kPos = _kKeys[ui].second;
    }
    return pkKeys;
}

NiPosData *PathData(ui32x _eType, const std::vector<std::pair<f32x, NiPoint3>> &_kKeys)
{
    NiPosData *pkData = new NiPosData;
    NK *pkKeys = PosKeys(_eType, _kKeys);
    // Derived values are computed while the array is still at hand, before the data object takes
    // it over. The table entry may be empty for a key type that has nothing to derive, hence the
    // test.
    if (NT::FillDerivedFunction pfn = NT::Entry(NT::ms_apfnComputeDerived, NK::POSKEY, _eType))
        pfn(pkKeys, ui32x(_kKeys.size()), NT::KeySize(NK::POSKEY, _eType));
    pkData->ReplaceAnim(pkKeys, ui32x(_kKeys.size()), NK::KeyType(_eType));
    return pkData;
}

// Percent keys: fraction = time over [0, 1].
NiFloatData *Percent()
{
    NiFloatData *pkData = new NiFloatData;
    // The count 2 is passed separately and must match the number of keys in the list.
    pkData->ReplaceAnim(FloatKeys(NK::LINKEY, {{0.0f, 0.0f}, {1.0f, 1.0f}}), 2, NK::LINKEY);
    return pkData;
}

// x = 10 s^3 from (0, 0, 0) to (10, 0, 0): a segment that speeds up.
NiPosData *AcceleratingPath()
{
    NiPosData *pkData = new NiPosData;
    NK *pkKeys = NT::Entry(NT::ms_apfnNewKeyArray, NK::POSKEY, NK::BEZKEY)(2);
    ui8x ucSize = NT::KeySize(NK::POSKEY, NK::BEZKEY);
    NiBezPosKey &rkA = *static_cast<NiBezPosKey *>(NK::GetKeyAt(pkKeys, 0, ucSize));
    NiBezPosKey &rkB = *static_cast<NiBezPosKey *>(NK::GetKeyAt(pkKeys, 1, ucSize));
    rkA.m_fTime = 0.0f;
    rkA.m_kPos = NiPoint3(0, 0, 0);
    rkA.m_kInTan = rkA.m_kOutTan = NiPoint3(0, 0, 0);
    rkB.m_fTime = 1.0f;
    rkB.m_kPos = NiPoint3(10, 0, 0);
    // With end positions 0 and 10 and end slopes 0 and 30, the cubic term is 2 * (0 - 10) + 0 + 30
    // = 10 and the square term is 3 * 10 - 30 = 0, which leaves exactly 10 s^3. Changing one slope
    // breaks the cube root expected by the arc length test.
    rkB.m_kInTan = rkB.m_kOutTan = NiPoint3(30, 0, 0);
    // Must run after positions and tangents are set, since the derived values are computed from
    // them.
    NT::Entry(NT::ms_apfnComputeDerived, NK::POSKEY, NK::BEZKEY)(pkKeys, 2, ucSize);
    pkData->ReplaceAnim(pkKeys, 2, NK::BEZKEY);
    return pkData;
}

NiPoint3 Col(const NiMatrix3 &_rkM, ui32x _uiCol)
{
    NiPoint3 kCol;
    _rkM.GetCol(_uiCol, kCol);
    return kCol;
}

// Compares by component, so a failure names the coordinate that is off.
void ExpectNear(const NiPoint3 &_rkA, const NiPoint3 &_rkB, f32x _fTolerance = 1e-4f)
{
    EXPECT_NEAR(_rkA.x, _rkB.x, _fTolerance);
    EXPECT_NEAR(_rkA.y, _rkB.y, _fTolerance);
    EXPECT_NEAR(_rkA.z, _rkB.z, _fTolerance);
}

// Passes no target object, as a path gives its position without one. A failed Update is recorded
// as a test failure but does not stop the caller.
NiPoint3 PathAt(NiPathInterpolator *_pkInterp, f32x _fTime)
{
    NiQuatTransform kOut;
    EXPECT_TRUE(_pkInterp->Update(_fTime, nullptr, kOut));
    return kOut.m_kTranslate;
}

// Needs the follow flag on the path; without it Update writes no rotation and the matrix would
// mean nothing.
NiMatrix3 FrameAt(NiPathInterpolator *_pkInterp, f32x _fTime)
{
    NiQuatTransform kOut;
    EXPECT_TRUE(_pkInterp->Update(_fTime, nullptr, kOut));
    NiMatrix3 kM;
    kOut.m_kRotate.ToRotation(kM);
    return kM;
}
} // namespace

class PathLookAt : public AnimTest
{
};

TEST_F(PathLookAt, ConstantVelocityWalksTheArcLength)
{
    NiPointer<NiPathInterpolator> spInterp = new NiPathInterpolator(AcceleratingPath(), Percent());
    NiPathState &rkPath = spInterp->GetPath();
    // With this flag a fraction means a share of the travelled length instead of a share of the
    // key time.
    rkPath.SetFlag(NiPathState::CONSTANT_VELOCITY_MASK, true);

    // Finely integrated length of the curve by its own interpolation.
    NiPathState &rkState = spInterp->GetPath();
    // Sums 20000 short chords from the start of segment 0 up to parameter _fU. It uses Position
    // alone and not the arc length table, so it can serve as an independent measure for that
    // table.
    auto kLengthTo = [&](f32x _fU) {
        f32x fLength = 0.0f;
        NiPoint3 kPrev = rkState.Position(0, 0.0f);
        for (ui32x ui = 1; ui <= 20000; ui++)
        {
            NiPoint3 kNext = rkState.Position(0, _fU * f32x(ui) / 20000.0f);
            fLength += (kNext - kPrev).Length();
            kPrev = kNext;
        }
        return fLength;
    };
    f32x fTotal = kLengthTo(1.0f);
    // The total length is read directly on the next line, so the table has to be built first.
    spInterp->BuildArcLengthTableIfNeeded();
    EXPECT_NEAR(rkPath.m_fTotalLength, fTotal, 1e-3f);
    EXPECT_FALSE(rkPath.GetFlag(NiPathState::NOT_COMPUTED_MASK));

    struct Row
    {
        f32x m_fFraction;
        f32x m_fShare; // of the total length
    };
    // Fractions outside 0 to 1 wrap around: -0.25 becomes 0.75 and 1.25 becomes 0.25. Both 1.0 and
    // -1.0 give the full length, so the end of the path does not fall back to its start.
    const Row akRows[] = {{0.0f, 0.0f},  {0.25f, 0.25f}, {0.5f, 0.5f},   {0.75f, 0.75f},
                          {1.0f, 1.0f},  {-0.25f, 0.75f}, {1.25f, 0.25f}, {-1.0f, 1.0f}};
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_fFraction);
        // Starting values that no correct answer can have, so a call that leaves an output
        // unwritten is noticed.
        ui32x uiI = 9;
        f32x fU = -1.0f;
        ASSERT_TRUE(rkPath.FindSegment(rkRow.m_fFraction, uiI, fU));
        EXPECT_EQ(uiI, 0u);
        // The search for the parameter must end within a fixed number of steps, even near the
        // start, where the curve's speed is zero.
        EXPECT_LE(rkPath.m_uiNewtonSteps, 32u);
        // Measures the length up to the found parameter instead of comparing parameters, which
        // checks the property that matters: equal fractions cover equal distances.
        EXPECT_NEAR(kLengthTo(fU), rkRow.m_fShare * fTotal, 2e-3f);
    }
    // Fraction 0.5 is at half the length, well past the parameter's middle.
    ui32x uiI;
    f32x fU;
    rkPath.FindSegment(0.5f, uiI, fU);
    // Half the length is x = 5, and 10 s^3 = 5 gives s = cbrt(0.5), about 0.794.
    EXPECT_NEAR(fU, std::cbrt(0.5f), 1e-3f);
    ExpectNear(PathAt(spInterp, 0.5f), NiPoint3(5, 0, 0), 2e-3f);
}

TEST_F(PathLookAt, SegmentsByKeyFraction)
{
    NiPointer<NiPathInterpolator> spInterp = new NiPathInterpolator(
        PathData(NK::LINKEY, {{0.2f, NiPoint3(0, 0, 0)}, {0.6f, NiPoint3(4, 0, 0)}, {0.8f, NiPoint3(4, 2, 0)}}),
        Percent());
    struct Row
    {
        f32x m_fTime;
        NiPoint3 m_kPos;
    };
    // Time 0.4 lies halfway between the keys 0.2 and 0.6, so x is 2; 0.7 lies halfway between 0.6
    // and 0.8, so y is 1. Times before the first key or after the last hold the end positions. The
    // last row steps back from 1.0 to 0.3, a quarter into the first segment, so the lookup must
    // also work when time runs backwards.
    const Row akRows[] = {
        {0.0f, NiPoint3(0, 0, 0)}, {0.2f, NiPoint3(0, 0, 0)}, {0.4f, NiPoint3(2, 0, 0)}, {0.7f, NiPoint3(4, 1, 0)},
        {0.8f, NiPoint3(4, 2, 0)}, {1.0f, NiPoint3(4, 2, 0)}, {0.3f, NiPoint3(1, 0, 0)},
    };
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_fTime);
        ExpectNear(PathAt(spInterp, rkRow.m_fTime), rkRow.m_kPos);
    }
    // Without follow no rotation is written.
    NiQuatTransform kOut;
    spInterp->Update(0.45f, nullptr, kOut);
    EXPECT_FALSE(kOut.IsRotateValid());
    EXPECT_FALSE(kOut.IsScaleValid());

    // A single path key: its position and no rotation.
    NiPointer<NiPathInterpolator> spSingle =
        new NiPathInterpolator(PathData(NK::LINKEY, {{0.5f, NiPoint3(3, 2, 1)}}), Percent());
    // One point has no direction, so even with follow set there is no frame to write, and the
    // rotation must stay invalid instead of holding a made-up value.
    spSingle->GetPath().SetFlag(NiPathState::FOLLOW_MASK, true);
    for (f32x fTime : {0.0f, 0.5f, 1.0f})
    {
        NiQuatTransform kSingle;
        ASSERT_TRUE(spSingle->Update(fTime, nullptr, kSingle));
        EXPECT_EQ(kSingle.m_kTranslate, NiPoint3(3, 2, 1));
        EXPECT_FALSE(kSingle.IsRotateValid());
    }
    // A single key has no segment and no length to share out, so constant velocity has to fall
    // back to the key's position.
    spSingle->GetPath().SetFlag(NiPathState::CONSTANT_VELOCITY_MASK, true);
    NiQuatTransform kSingle;
    ASSERT_TRUE(spSingle->Update(0.25f, nullptr, kSingle));
    EXPECT_EQ(kSingle.m_kTranslate, NiPoint3(3, 2, 1));

    // No percent data: nothing.
    NiPointer<NiPathInterpolator> spNone = new NiPathInterpolator(PathData(NK::LINKEY, {{0, NiPoint3()}}), nullptr);
    EXPECT_FALSE(spNone->Update(0.0f, nullptr, kOut));

    // Channels and time range come from the data.
    EXPECT_EQ(spInterp->GetKeyChannelCount(), 2);
    EXPECT_EQ(spInterp->GetKeyCount(0), 3u);
    EXPECT_EQ(spInterp->GetKeyContent(1), NK::FLOATKEY);
    EXPECT_EQ(spInterp->GetKeyContent(2), NK::NUMKEYCONTENTS);
    EXPECT_EQ(spInterp->GetKeyCount(2), 0u);
    EXPECT_FALSE(spInterp->GetChannelPosed(0));
    f32x fBegin, fEnd;
    // The range is that of the percent keys, 0 to 1, not of the path keys, 0.2 to 0.8: time is
    // first read by the percent curve.
    spInterp->GetActiveTimeRange(fBegin, fEnd);
    EXPECT_EQ(fBegin, 0.0f);
    EXPECT_EQ(fEnd, 1.0f);
}

TEST_F(PathLookAt, FollowFramesAxesAndFlip)
{
    // Climbing diagonally: tangent (1, 0, 1) / sqrt 2.
    NiPoint3 kT = NiPoint3(1, 0, 1) / std::sqrt(2.0f);
    struct Row
    {
        const char *m_pcWhat;
        bool m_bFlip;
        i16x m_sAxis;
        // The matrix column expected to lie along the tangent; m_fSign tells whether it points
        // forwards or backwards.
        ui32x m_uiAlongCol;
        f32x m_fSign;
    };
    // An axis number outside 0 to 2, here 5, is treated as x.
    const Row akRows[] = {
        {"x follows", false, 0, 0, 1.0f}, {"y follows", false, 1, 1, 1.0f},  {"z follows", false, 2, 2, 1.0f},
        {"x flipped", true, 0, 0, -1.0f}, {"y flipped", true, 1, 1, -1.0f}, {"other axis as x", false, 5, 0, 1.0f},
    };
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_pcWhat);
        NiPointer<NiPathInterpolator> spInterp = new NiPathInterpolator(
            PathData(NK::LINKEY, {{0.0f, NiPoint3(0, 0, 0)}, {1.0f, NiPoint3(2, 0, 2)}}), Percent());
        NiPathState &rkPath = spInterp->GetPath();
        rkPath.SetFlag(NiPathState::FOLLOW_MASK, true);
        rkPath.SetFlag(NiPathState::FLIP_MASK, rkRow.m_bFlip);
        rkPath.m_sFollowAxis = rkRow.m_sAxis;
        NiMatrix3 kM = FrameAt(spInterp, 0.5f);
        ExpectNear(Col(kM, rkRow.m_uiAlongCol), kT * rkRow.m_fSign, 1e-3f);
        // A determinant of 1 means a pure rotation. When one axis is flipped or moved to another
        // column, another axis has to change with it, or the frame would be a mirror image.
        EXPECT_NEAR(kM.Determinant(), 1.0f, 1e-3f);
    }
    // Without the Frenet flag the second axis stays horizontal and across the path.
    NiPointer<NiPathInterpolator> spInterp = new NiPathInterpolator(
        PathData(NK::LINKEY, {{0.0f, NiPoint3(0, 0, 0)}, {1.0f, NiPoint3(2, 0, 2)}}), Percent());
    spInterp->GetPath().SetFlag(NiPathState::FOLLOW_MASK, true);
    NiMatrix3 kM = FrameAt(spInterp, 0.5f);
    EXPECT_NEAR(Col(kM, 1).z, 0.0f, 1e-3f);
    // A zero dot product with the tangent means the second axis is perpendicular to the path.
    EXPECT_NEAR(Col(kM, 1) * kT, 0.0f, 1e-3f);
}

TEST_F(PathLookAt, FrenetSmoothingAndBanking)
{
    // Two straight segments meeting at a right angle: the normals differ on each side.
    auto kMake = [](f32x _fSmoothing) {
        // Returned raw; the callers put it in a NiPointer at once.
        NiPathInterpolator *pkInterp = new NiPathInterpolator(
            PathData(NK::LINKEY, {{0.0f, NiPoint3(0, 0, 0)}, {0.5f, NiPoint3(1, 0, 0)}, {1.0f, NiPoint3(1, 1, 0)}}),
            Percent());
        pkInterp->GetPath().SetFlag(NiPathState::FOLLOW_MASK, true);
        pkInterp->GetPath().SetFlag(NiPathState::FRENET_MASK, true);
        pkInterp->GetPath().m_fSmoothing = _fSmoothing;
        return pkInterp;
    };
    {
        NiPointer<NiPathInterpolator> spSmooth = kMake(0.2f);
        // The end of segment 0 and the start of segment 1 are the same key seen from both sides.
        // With smoothing, both sides must blend to the same normal, or a follower would snap round
        // at the key.
        NiMatrix3 kEnd0 = spSmooth->GetPath().FollowMatrix(0, 1.0f);
        NiMatrix3 kStart1 = spSmooth->GetPath().FollowMatrix(1, 0.0f);
        ExpectNear(Col(kEnd0, 1), Col(kStart1, 1), 1e-4f);
        // Outside the bands the segment's own normal.
        NiMatrix3 kMid = spSmooth->GetPath().FollowMatrix(0, 0.5f);
        // Parameter 0.5 is farther than 0.2 from either end, so the smoothed path must agree there
        // with the unsmoothed one.
        NiPointer<NiPathInterpolator> spSharp = kMake(0.0f);
        ExpectNear(Col(kMid, 1), Col(spSharp->GetPath().FollowMatrix(0, 0.5f), 1), 1e-5f);
        // Smoothing 0: no blending across the key.
        NiPoint3 kA = Col(spSharp->GetPath().FollowMatrix(0, 1.0f), 1);
        NiPoint3 kB = Col(spSharp->GetPath().FollowMatrix(1, 0.0f), 1);
        // Shows that the normals really differ across this key; otherwise the smoothed comparison
        // above would pass without any blending.
        EXPECT_GT((kA - kB).Length(), 0.5f);
    }

    // Banking on a curve: full bank at or above the maximum curvature, less below it.
    NiPosData *pkCurve = new NiPosData;
    {
        NK *pkKeys = NT::Entry(NT::ms_apfnNewKeyArray, NK::POSKEY, NK::BEZKEY)(2);
        ui8x ucSize = NT::KeySize(NK::POSKEY, NK::BEZKEY);
        NiBezPosKey &rkA = *static_cast<NiBezPosKey *>(NK::GetKeyAt(pkKeys, 0, ucSize));
        NiBezPosKey &rkB = *static_cast<NiBezPosKey *>(NK::GetKeyAt(pkKeys, 1, ucSize));
        rkA.m_fTime = 0.0f;
        rkA.m_kPos = NiPoint3(0, 0, 0);
        // The curve leaves along x and arrives along y, a single turn in the xy plane, so it has
        // curvature at its middle and something to bank against.
        rkA.m_kInTan = rkA.m_kOutTan = NiPoint3(4, 0, 0);
        rkB.m_fTime = 1.0f;
        rkB.m_kPos = NiPoint3(2, 2, 0);
        rkB.m_kInTan = rkB.m_kOutTan = NiPoint3(0, 4, 0);
        NT::Entry(NT::ms_apfnComputeDerived, NK::POSKEY, NK::BEZKEY)(pkKeys, 2, ucSize);
        pkCurve->ReplaceAnim(pkKeys, 2, NK::BEZKEY);
    }
    // Holds the curve for the whole test. The interpolators made in the loop are released after
    // each row, and without this reference the first one would take the data with it.
    NiPointer<NiPosData> spCurve = pkCurve;
    NiPoint3 kT, kN, kB;
    f32x fC = 0.0f;
    // Reads the curvature at the middle of the curve, so the rows can state their maximum relative
    // to it instead of as fixed numbers.
    PosCoordinateFrame(0.5f, NK::GetKeyAt(pkCurve->GetKeys(), 0, pkCurve->GetKeySize()),
                       NK::GetKeyAt(pkCurve->GetKeys(), 1, pkCurve->GetKeySize()), NK::BEZKEY, kT, kN, kB, fC);
    // With zero curvature the rows below would have a maximum of zero and no meaning.
    ASSERT_GT(fC, 0.0f);
    struct Row
    {
        const char *m_pcWhat;
        f32x m_fMaxCurvature;
        i32x m_iDir;
        f32x m_fAngle;
    };
    // Below the maximum the angle is fMax * (4 / PI) * atan(curvature / maximum). At a ratio of 1
    // the arctangent is PI / 4 and the result is fMax, so the curve meets the cap without a jump.
    // At a ratio of 0.5 it is 0.6 * 1.273 * 0.4636, about 0.354, and at a ratio of 2 it stays at
    // 0.6.
    const f32x fMax = 0.6f;
    const Row akRows[] = {
        {"at the maximum", fC, 1, fMax},
        {"above the maximum", fC * 0.5f, 1, fMax},
        {"other direction", fC, -1, fMax},
        {"below the maximum", fC * 2.0f, 1, fMax * (4.0f / PI) * std::atan(0.5f)},
    };
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_pcWhat);
        NiPointer<NiPathInterpolator> spInterp = new NiPathInterpolator(pkCurve, Percent());
        NiPathState &rkPath = spInterp->GetPath();
        rkPath.SetFlag(NiPathState::FOLLOW_MASK, true);
        // Taken before the bank flag is set, so the same path at the same parameter serves as the
        // unbanked reference.
        NiMatrix3 kFlat = rkPath.FollowMatrix(0, 0.5f);
        rkPath.SetFlag(NiPathState::BANK_MASK, true);
        rkPath.m_fMaxBankAngle = fMax;
        rkPath.m_iBankDir = rkRow.m_iDir;
        rkPath.m_fMaxCurvature = rkRow.m_fMaxCurvature;
        NiMatrix3 kBanked = rkPath.FollowMatrix(0, 0.5f);
        // Banking turns the frame about the direction of travel, so the first column must not
        // move.
        ExpectNear(Col(kBanked, 0), Col(kFlat, 0), 1e-5f);
        f32x fCos = Col(kBanked, 1) * Col(kFlat, 1);
        // The dot product of two unit columns is the cosine of the bank angle. Rounding can push
        // it slightly above 1, where acos has no value, hence the fmin. The angle comes out
        // without a sign, so the direction is checked separately below.
        EXPECT_NEAR(std::acos(std::fmin(1.0f, fCos)), rkRow.m_fAngle, 1e-3f);
        // The sign follows the bank direction; the engine's rotations about an axis turn
        // clockwise when seen down the axis.
        f32x fSin = Col(kFlat, 1).Cross(Col(kBanked, 1)) * Col(kFlat, 0);
        // The cross product of the flat and banked second columns lies along the tangent, and its
        // dot product with the tangent is the signed sine. It is negative for bank direction 1 and
        // positive for -1.
        EXPECT_EQ(fSin < 0.0f, rkRow.m_iDir > 0);
    }
}

TEST_F(PathLookAt, PathControllerMovesItsNode)
{
    NiPointer<NiNode> spRoot = new NiNode;
    NiNode *pkNode = new NiNode;
    spRoot->AttachChild(pkNode);
    NiPathController *pkCtlr = new NiPathController;
    pkCtlr->GetPath().m_spPathData = PathData(NK::LINKEY, {{0.0f, NiPoint3(0, 0, 0)}, {1.0f, NiPoint3(0, 4, 0)}});
    pkCtlr->GetPath().m_spPctData = Percent();
    pkCtlr->GetPath().SetFlag(NiPathState::FOLLOW_MASK, true);
    // The controller's key range matches the percent keys, 0 to 1, so the time given to Update
    // reaches the path unscaled.
    pkCtlr->SetBeginKeyTime(0.0f);
    pkCtlr->SetEndKeyTime(1.0f);
    pkCtlr->SetTarget(pkNode);
    // Time 0.25 is a quarter of the way from y = 0 to y = 4, so the node stands at y = 1. With the
    // default follow axis its x column turns into the direction of travel, +y.
    spRoot->Update(0.25f);
    ExpectNear(pkNode->GetTranslate(), NiPoint3(0, 1, 0));
    ExpectNear(Col(pkNode->GetRotate(), 0), NiPoint3(0, 1, 0));
    // The root has no transform of its own, so world and local position agree once the update has
    // run down the tree.
    ExpectNear(pkNode->GetWorldTranslate(), NiPoint3(0, 1, 0));

    // Two controllers without path data compare by their other members.
    NiPointer<NiPathController> spA = new NiPathController;
    NiPointer<NiPathController> spB = new NiPathController;
    EXPECT_TRUE(spA->IsEqual(spB));
    // One changed member must be enough to make them unequal, even with no path data on either
    // side.
    spB->GetPath().m_fSmoothing = 0.5f;
    EXPECT_FALSE(spA->IsEqual(spB));
}

TEST_F(PathLookAt, PathStreams)
{
    NiPointer<NiPathInterpolator> spInterp = new NiPathInterpolator(AcceleratingPath(), Percent());
    NiPathState &rkPath = spInterp->GetPath();
    rkPath.SetFlag(NiPathState::CONSTANT_VELOCITY_MASK, true);
    rkPath.SetFlag(NiPathState::FOLLOW_MASK, true);
    rkPath.m_iBankDir = -1;
    rkPath.m_fMaxBankAngle = 0.25f;
    rkPath.m_fSmoothing = 0.1f;
    rkPath.m_sFollowAxis = 2;
    // Builds the table before saving, so the interpolator goes through the round trip in its
    // computed state.
    spInterp->BuildArcLengthTableIfNeeded();
    RoundTrip(spInterp, "anim_path_interp.nif");

    NiPointer<NiNode> spNode = new NiNode;
    NiPathController *pkCtlr = new NiPathController;
    pkCtlr->GetPath().m_spPathData = PathData(NK::LINKEY, {{0.0f, NiPoint3(0, 0, 0)}, {1.0f, NiPoint3(0, 4, 0)}});
    pkCtlr->GetPath().m_spPctData = Percent();
    pkCtlr->GetPath().SetFlag(NiPathState::BANK_MASK, true);
    pkCtlr->SetTarget(spNode);
    RoundTrip(spNode, "anim_path_controller.nif");

    // Before 10.0.1.2 the path flags are the controller's flag word shifted right by 5.
    AnimNif kNif(NiStream::MakeVersion(10, 0, 1, 1));
    kNif.OneObject("NiPathController");
    // 0x0508 shifted right by 5 is 0x28, so bits 3 and 5 are left for the path. The checks below
    // expect bank and follow from them, and no flip. The low five bits stay with the controller.
    kNif.U32(0xFFFFFFFF).U16(0x0508).F32(1.0f).F32(0.0f).F32(0.0f).F32(1.0f).U32(0xFFFFFFFF).U8(0);
    // The path's own fields follow in order: bank direction 1, maximum bank angle 0.5, smoothing
    // 0, follow axis 0, then two empty links for path and percent data.
    kNif.U32(1).F32(0.5f).F32(0.0f).U16(0).U32(0xFFFFFFFF).U32(0xFFFFFFFF).Root();
    AnimDumpSeed("anim_path_controller_old.nif", kNif.Bytes());
    NiStream kStream;
    ASSERT_TRUE(Load(kStream, kNif.Bytes())) << kStream.GetLastErrorMessage();
    NiPathController *pkOld = NiDynamicCast<NiPathController>(kStream.GetRootObjectAt(0));
    ASSERT_TRUE(pkOld);
    EXPECT_TRUE(pkOld->GetPath().GetFlag(NiPathState::BANK_MASK));
    EXPECT_TRUE(pkOld->GetPath().GetFlag(NiPathState::FOLLOW_MASK));
    EXPECT_FALSE(pkOld->GetPath().GetFlag(NiPathState::FLIP_MASK));
    EXPECT_EQ(pkOld->GetPath().m_fMaxBankAngle, 0.5f);

    // Path data of another class fails the load.
    AnimNif kBad(NiStream::MakeVersion(10, 2, 0, 0));
    kBad.Objects({"NiPathInterpolator", "NiFloatData"});
    // Both data links name object 1, a NiFloatData. That class is right for the percent link, so
    // the path link is what must make the load fail.
    kBad.ObjectStart().U16(3).U32(1).F32(0).F32(0).U16(0).U32(1).U32(1);
    kBad.ObjectStart().U32(0);
    kBad.Root();
    NiStream kBadStream;
    EXPECT_FALSE(Load(kBadStream, kBad.Bytes()));
}

// ---------------------------------------------------------------------------------------
// Look-at

namespace
{
// The root has two children: 0 is the parent, which holds the object, and 1 is the target. Tests
// reach clones and loaded copies through these indices, so the order of the attach calls must
// stay. m_spRoot owns the tree, and the raw pointers are good for as long as it lives.
struct LookAtScene
{
    NiPointer<NiNode> m_spRoot = new NiNode;
    NiNode *m_pkParent = new NiNode;
    NiNode *m_pkObject = new NiNode;
    NiNode *m_pkTarget = new NiNode;
    LookAtScene()
    {
        m_spRoot->AttachChild(m_pkParent);
        m_pkParent->AttachChild(m_pkObject);
        m_spRoot->AttachChild(m_pkTarget);
        m_pkTarget->SetName("target");
        m_pkObject->SetName("object");
    }
};

// Aims without a parent, so the result is a world rotation. The matrix is returned even when
// aiming fails, and the tests then expect the identity in it.
NiMatrix3 Aim(const NiPoint3 &_rkFrom, const NiPoint3 &_rkTo, ui16x _usFlags, bool *_pbAimed = nullptr)
{
    NiMatrix3 kM;
    bool bAimed = NiComputeLookAtRotation(_rkFrom, _rkTo, nullptr, _usFlags, kM);
    if (_pbAimed)
        *_pbAimed = bAimed;
    return kM;
}
} // namespace

TEST_F(PathLookAt, AimingFrames)
{
    struct Row
    {
        const char *m_pcWhat;
        NiPoint3 m_kTarget;
        NiLookAtFlags::Axis m_eAxis;
        bool m_bFlip;
        // The matrix column that should carry the aimed axis; m_kAxis is the direction expected in
        // it.
        ui32x m_uiCol;
        NiPoint3 m_kAxis;
    };
    const NiPoint3 kDiag = NiPoint3(1, 1, 0) / std::sqrt(2.0f);
    // Here the flip argument set to true points the axis at the target and false points it away.
    // The target (5, 5, 0) has the unit direction (0.707, 0.707, 0). The two vertical rows are the
    // hard cases: the view direction is parallel to world z, and a perpendicular axis cannot be
    // derived from two parallel vectors.
    const Row akRows[] = {
        {"x at", NiPoint3(5, 5, 0), NiLookAtFlags::X, true, 0, kDiag},
        {"y at", NiPoint3(5, 5, 0), NiLookAtFlags::Y, true, 1, kDiag},
        {"z at", NiPoint3(5, 5, 0), NiLookAtFlags::Z, true, 2, kDiag},
        {"x away", NiPoint3(5, 5, 0), NiLookAtFlags::X, false, 0, -kDiag},
        {"z straight up", NiPoint3(0, 0, 10), NiLookAtFlags::Z, true, 2, NiPoint3(0, 0, 1)},
        {"z straight down", NiPoint3(0, 0, -10), NiLookAtFlags::Z, true, 2, NiPoint3(0, 0, -1)},
    };
    for (const Row &rkRow : akRows)
    {
        SCOPED_TRACE(rkRow.m_pcWhat);
        NiMatrix3 kM = Aim(NiPoint3::ZERO, rkRow.m_kTarget, NiLookAtFlags::Make(rkRow.m_eAxis, rkRow.m_bFlip));
        ExpectNear(Col(kM, rkRow.m_uiCol), rkRow.m_kAxis);
        EXPECT_NEAR(kM.Determinant(), 1.0f, 1e-4f);
    }
    // Straight above, the up vector switches to y.
    NiMatrix3 kUp = Aim(NiPoint3::ZERO, NiPoint3(0, 0, 10), NiLookAtFlags::Make(NiLookAtFlags::Z, true));
    ExpectNear(Col(kUp, 1), NiPoint3(0, 1, 0));
    // Otherwise up is world z made perpendicular.
    NiMatrix3 kSide = Aim(NiPoint3::ZERO, NiPoint3(10, 0, 0), NiLookAtFlags::Make(NiLookAtFlags::X, true));
    ExpectNear(Col(kSide, 1), NiPoint3(0, 0, 1));

    // Too close, or axis bits 3: the identity.
    bool bAimed = true;
    // A distance of 0.03 is too short to give a dependable direction, so the call reports false
    // and leaves the identity.
    EXPECT_EQ(Aim(NiPoint3::ZERO, NiPoint3(0.03f, 0, 0), 1, &bAimed), NiMatrix3::IDENTITY);
    EXPECT_FALSE(bAimed);
    // 0x0007 is the flip bit plus 3 in the two axis bits above it. Z with flip is 0x0005, so 3 is
    // one past the last axis.
    EXPECT_EQ(Aim(NiPoint3::ZERO, NiPoint3(5, 0, 0), 0x0007, &bAimed), NiMatrix3::IDENTITY);
    EXPECT_FALSE(bAimed);
}

TEST_F(PathLookAt, LookAtInterpolatorUnderARotatedParent)
{
    LookAtScene kScene;
    NiMatrix3 kTurn;
    kTurn.MakeZRotation(0.7f);
    // The parent's turn makes local and world rotation differ. An aim that ignored the parent
    // would be off by 0.7 radians here.
    kScene.m_pkParent->SetRotate(kTurn);
    kScene.m_pkParent->SetTranslate(NiPoint3(1, 0, 0));
    kScene.m_pkTarget->SetTranslate(NiPoint3(4, 6, 3));
    // Brings the world transforms up to date, as the interpolator works from the target's world
    // position.
    kScene.m_spRoot->Update(0.0f);

    NiPointer<NiLookAtInterpolator> spInterp =
        new NiLookAtInterpolator(kScene.m_pkTarget, NiLookAtFlags::Y, true);
    NiQuatTransform kOut;
    ASSERT_TRUE(spInterp->Update(0.0f, kScene.m_pkObject, kOut));
    EXPECT_FALSE(kOut.IsTranslateValid());
    EXPECT_FALSE(kOut.IsScaleValid());
    ASSERT_TRUE(kOut.IsRotateValid());
    NiMatrix3 kLocal;
    kOut.m_kRotate.ToRotation(kLocal);
    // The interpolator returns a local rotation. It is put on the object and the scene is updated
    // again, so the check below is made in world space, where the aim has to be true.
    kScene.m_pkObject->SetRotate(kLocal);
    kScene.m_spRoot->Update(0.0f);
    NiPoint3 kToTarget = kScene.m_pkTarget->GetWorldTranslate() - kScene.m_pkObject->GetWorldTranslate();
    kToTarget.Unitize();
    ExpectNear(Col(kScene.m_pkObject->GetWorldRotate(), 1), kToTarget, 1e-3f);

    // A roll of pi/2 turns the frame by -pi/2 about the aimed axis: the aimed axis stays.
    NiPointer<NiLookAtInterpolator> spRolled =
        new NiLookAtInterpolator(kScene.m_pkTarget, NiLookAtFlags::Z, true);
    NiPointer<NiLookAtInterpolator> spPlain = new NiLookAtInterpolator(kScene.m_pkTarget, NiLookAtFlags::Z, true);
    spRolled->SetSubInterpolator(NiLookAtInterpolator::ROLL, new NiFloatInterpolator(PI / 2));
    NiQuatTransform kRolled, kPlain;
    ASSERT_TRUE(spRolled->Update(0.0f, kScene.m_pkObject, kRolled));
    ASSERT_TRUE(spPlain->Update(0.0f, kScene.m_pkObject, kPlain));
    NiMatrix3 kR, kP;
    kRolled.m_kRotate.ToRotation(kR);
    kPlain.m_kRotate.ToRotation(kP);
    ExpectNear(Col(kR, 2), Col(kP, 2), 1e-4f);
    // After the quarter turn the plain frame's y column has become x, and its negated x column has
    // become y.
    ExpectNear(Col(kR, 0), Col(kP, 1), 1e-4f);
    ExpectNear(Col(kR, 1), -Col(kP, 0), 1e-4f);

    // Translation and scale sub-interpolators: their values, the aim from the new place.
    spPlain->SetSubInterpolator(NiLookAtInterpolator::TRANSLATE, new NiPoint3Interpolator(NiPoint3(0, 0, 0)));
    spPlain->SetSubInterpolator(NiLookAtInterpolator::SCALE, new NiFloatInterpolator(2.0f));
    ASSERT_TRUE(spPlain->Update(1.0f, kScene.m_pkObject, kOut));
    EXPECT_EQ(kOut.m_kTranslate, NiPoint3(0, 0, 0));
    EXPECT_EQ(kOut.m_fScale, 2.0f);

    // A target within reach: the identity, no roll.
    NiPointer<NiLookAtInterpolator> spClose = new NiLookAtInterpolator(kScene.m_pkTarget, NiLookAtFlags::Z, true);
    // The roll is set to 1 on purpose: getting the exact identity back shows that roll is skipped
    // when there is no aim.
    spClose->SetSubInterpolator(NiLookAtInterpolator::ROLL, new NiFloatInterpolator(1.0f));
    NiPointer<NiNode> spHere = new NiNode;
    spHere->SetTranslate(kScene.m_pkTarget->GetWorldTranslate() + NiPoint3(0.01f, 0.01f, 0));
    // The node is about 0.014 from the target, closer than the 0.03 already refused above. Update
    // still succeeds here and writes a valid rotation; it fails when there is no target at all, as
    // shown below.
    ASSERT_TRUE(spClose->Update(0.0f, spHere, kOut));
    EXPECT_EQ(kOut.m_kRotate, NiQuaternion(1, 0, 0, 0));

    // No target: nothing.
    NiPointer<NiLookAtInterpolator> spNone = new NiLookAtInterpolator;
    EXPECT_FALSE(spNone->Update(0.0f, kScene.m_pkObject, kOut));
    EXPECT_TRUE(spNone->AlwaysUpdate());
}

TEST_F(PathLookAt, LookAtTargetsByName)
{
    LookAtScene kScene;
    NiPointer<NiLookAtInterpolator> spInterp = new NiLookAtInterpolator(kScene.m_pkTarget, NiLookAtFlags::X, true);
    // Trades the pointer for the target's name: afterwards the pointer is empty until
    // ResolveDependencies finds the name in a palette.
    EXPECT_TRUE(spInterp->SetUpDependencies());
    EXPECT_FALSE(spInterp->GetLookAt());
    EXPECT_STREQ(spInterp->GetLookAtName(), "target");
    NiPointer<NiDefaultAVObjectPalette> spPalette = new NiDefaultAVObjectPalette(kScene.m_spRoot);
    EXPECT_TRUE(spInterp->ResolveDependencies(spPalette));
    EXPECT_EQ(spInterp->GetLookAt(), kScene.m_pkTarget);
    // An unnamed target stays and keeps no name; an unknown name is not found.
    NiPointer<NiNode> spUnnamed = new NiNode;
    NiPointer<NiLookAtInterpolator> spOther = new NiLookAtInterpolator(spUnnamed, NiLookAtFlags::X, true);
    // Without a name there is nothing to find the target by later, so the call reports false and
    // the pointer is kept.
    EXPECT_FALSE(spOther->SetUpDependencies());
    EXPECT_FALSE(spOther->GetLookAtName());
    EXPECT_EQ(spOther->GetLookAt(), spUnnamed);
    spUnnamed->SetName("nowhere");
    // Now that the node has a name, its pointer is given up. The node is not part of the palette's
    // scene, so resolving fails and the target stays empty.
    EXPECT_TRUE(spOther->SetUpDependencies());
    EXPECT_FALSE(spOther->ResolveDependencies(spPalette));
    EXPECT_FALSE(spOther->GetLookAt());

    // A sequence copy keeps the axis and finds the target by name.
    spInterp->SetSubInterpolator(NiLookAtInterpolator::ROLL, new NiFloatInterpolator(0.5f));
    // The source has been resolved again by now, yet the copy starts with an empty pointer and the
    // name, so it can be resolved against another scene.
    NiPointer<NiInterpolator> spCopy = spInterp->GetSequenceInterpolator(0.0f, 1.0f);
    NiLookAtInterpolator *pkCopy = NiDynamicCast<NiLookAtInterpolator>(spCopy);
    ASSERT_TRUE(pkCopy);
    EXPECT_EQ(pkCopy->GetFlags(), spInterp->GetFlags());
    EXPECT_FALSE(pkCopy->GetLookAt());
    EXPECT_TRUE(pkCopy->GetSubInterpolator(NiLookAtInterpolator::ROLL));
    // The roll interpolator is copied, not shared.
    EXPECT_NE(pkCopy->GetSubInterpolator(NiLookAtInterpolator::ROLL),
              spInterp->GetSubInterpolator(NiLookAtInterpolator::ROLL));
    EXPECT_TRUE(pkCopy->ResolveDependencies(spPalette));
    EXPECT_EQ(pkCopy->GetLookAt(), kScene.m_pkTarget);
}

TEST_F(PathLookAt, LookAtControllerAndClones)
{
    LookAtScene kScene;
    kScene.m_pkTarget->SetTranslate(NiPoint3(0, 0, 10));
    NiLookAtController *pkCtlr = new NiLookAtController;
    pkCtlr->SetLookAt(kScene.m_pkTarget);
    pkCtlr->SetLookAtFlags(NiLookAtFlags::Make(NiLookAtFlags::X, true));
    pkCtlr->SetTarget(kScene.m_pkObject);
    kScene.m_spRoot->Update(0.0f);
    // The second update aims with the world positions that the first one set.
    kScene.m_spRoot->Update(0.0f);
    // Straight above: x up, the up vector switched to y.
    ExpectNear(Col(kScene.m_pkObject->GetRotate(), 0), NiPoint3(0, 0, 1));
    ExpectNear(Col(kScene.m_pkObject->GetRotate(), 1), NiPoint3(0, 1, 0));
    pkCtlr->SetActive(false);
    kScene.m_pkTarget->SetTranslate(NiPoint3(10, 0, 0));
    kScene.m_spRoot->Update(1.0f);
    // The target has moved to +x, but the inactive controller must leave the object's rotation as
    // it was, still aiming up.
    ExpectNear(Col(kScene.m_pkObject->GetRotate(), 0), NiPoint3(0, 0, 1));

    // A clone of the scene looks at the cloned target.
    pkCtlr->SetActive(true);
    NiPointer<NiNode> spClone = static_cast<NiNode *>(kScene.m_spRoot->Clone());
    // Follows the scene's layout: root child 0 is the parent, and its child 0 is the object.
    NiNode *pkCloneObject = static_cast<NiNode *>(static_cast<NiNode *>(spClone->GetAt(0))->GetAt(0));
    NiLookAtController *pkCloneCtlr = NiDynamicCast<NiLookAtController>(pkCloneObject->GetControllerHead());
    ASSERT_TRUE(pkCloneCtlr);
    EXPECT_EQ(pkCloneCtlr->GetLookAt(), spClone->GetAt(1));
    // A clone of the controller alone keeps the same target.
    NiPointer<NiObject> spLone = pkCtlr->Clone();
    // Nothing else was cloned along with the controller, so there is no copy of the target to
    // point to and the link stays on the original.
    EXPECT_EQ(static_cast<NiLookAtController *>((NiObject *)spLone)->GetLookAt(), kScene.m_pkTarget);
}

TEST_F(PathLookAt, LookAtStreams)
{
    LookAtScene kScene;
    NiLookAtController *pkCtlr = new NiLookAtController;
    pkCtlr->SetLookAt(kScene.m_pkTarget);
    pkCtlr->SetLookAtFlags(NiLookAtFlags::Make(NiLookAtFlags::Y, false));
    pkCtlr->SetTarget(kScene.m_pkObject);
    // RoundTrip also returns the saved bytes, which are loaded once more below to check that the
    // link leads to the loaded target and not just to an equal one.
    std::string kBytes = RoundTrip(kScene.m_spRoot, "anim_lookat_controller.nif");
    {
        NiStream kStream;
        ASSERT_TRUE(Load(kStream, kBytes));
        NiNode *pkRoot = NiDynamicCast<NiNode>(kStream.GetRootObjectAt(0));
        ASSERT_TRUE(pkRoot);
        NiNode *pkObject = static_cast<NiNode *>(static_cast<NiNode *>(pkRoot->GetAt(0))->GetAt(0));
        NiLookAtController *pkLoaded = NiDynamicCast<NiLookAtController>(pkObject->GetControllerHead());
        ASSERT_TRUE(pkLoaded);
        EXPECT_EQ(pkLoaded->GetLookAt(), pkRoot->GetAt(1));
        EXPECT_EQ(pkLoaded->GetLookAtFlags(), NiLookAtFlags::Make(NiLookAtFlags::Y, false));
    }

    NiPointer<NiLookAtInterpolator> spInterp = new NiLookAtInterpolator(nullptr, NiLookAtFlags::Z, true);
    NiPointer<NiLookAtInterpolator> spNamed = new NiLookAtInterpolator(kScene.m_pkTarget, NiLookAtFlags::Z, true);
    // Must come before saving: it replaces the pointer with a name, so the target node is not
    // linked from the interpolator's own file.
    spNamed->SetUpDependencies();
    spNamed->SetSubInterpolator(NiLookAtInterpolator::TRANSLATE, new NiPoint3Interpolator(NiPoint3(1, 2, 3)));
    spNamed->SetSubInterpolator(NiLookAtInterpolator::ROLL, new NiFloatInterpolator(0.5f));
    spNamed->SetSubInterpolator(NiLookAtInterpolator::SCALE, new NiFloatInterpolator(2.0f));
    RoundTrip(spNamed, "anim_lookat_interp.nif");
    RoundTrip(spInterp, "anim_lookat_interp_empty.nif");

    // Old forms: the controller's flags in its flag word; validity bytes of the transform.
    AnimNif kOld(NiStream::MakeVersion(10, 0, 1, 1));
    kOld.OneObject("NiLookAtController");
    // The flag word is 0x0008 | (5 << 5) = 0x00A8. Shifted right by 5 it gives 5, which is axis 2
    // in the bits above the flip bit plus the flip bit itself, that is Z with flip.
    kOld.U32(0xFFFFFFFF).U16(ui16x(0x0008 | (0x0005 << 5))).F32(1.0f).F32(0.0f).F32(0.0f).F32(1.0f).U32(0xFFFFFFFF);
    kOld.U8(0).U32(0xFFFFFFFF).Root();
    AnimDumpSeed("anim_lookat_controller_old.nif", kOld.Bytes());
    NiStream kOldStream;
    ASSERT_TRUE(Load(kOldStream, kOld.Bytes())) << kOldStream.GetLastErrorMessage();
    NiLookAtController *pkOld = NiDynamicCast<NiLookAtController>(kOldStream.GetRootObjectAt(0));
    ASSERT_TRUE(pkOld);
    EXPECT_EQ(pkOld->GetLookAtFlags(), NiLookAtFlags::Make(NiLookAtFlags::Z, true));

    AnimNif kInterpOld(NiStream::MakeVersion(10, 1, 0, 0));
    kInterpOld.OneObject("NiLookAtInterpolator").U16(1).U32(0xFFFFFFFF).Str("target");
    // Translation (1, 2, 3), the identity rotation and scale 7, then one validity byte for each
    // part. The last byte is 0, so the 7 must be ignored and the scale reported as not valid.
    kInterpOld.F32(1).F32(2).F32(3).F32(1).F32(0).F32(0).F32(0).F32(7).U8(1).U8(1).U8(0);
    kInterpOld.U32(0xFFFFFFFF).U32(0xFFFFFFFF).U32(0xFFFFFFFF).Root();
    AnimDumpSeed("anim_lookat_interp_old.nif", kInterpOld.Bytes());
    NiStream kInterpStream;
    ASSERT_TRUE(Load(kInterpStream, kInterpOld.Bytes())) << kInterpStream.GetLastErrorMessage();
    NiLookAtInterpolator *pkInterpOld = NiDynamicCast<NiLookAtInterpolator>(kInterpStream.GetRootObjectAt(0));
    ASSERT_TRUE(pkInterpOld);
    EXPECT_STREQ(pkInterpOld->GetLookAtName(), "target");
    EXPECT_FALSE(pkInterpOld->GetTransformValue().IsScaleValid());
    EXPECT_TRUE(pkInterpOld->GetTransformValue().IsRotateValid());

    // A look-at interpolator among its own sub-interpolators fails the load.
    AnimNif kLoop(NiStream::MakeVersion(10, 2, 0, 0));
    kLoop.OneObject("NiLookAtInterpolator").U16(1).U32(0xFFFFFFFF).U32(0);
    // In this later version the transform is eight floats with no validity bytes after them.
    kLoop.F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(1);
    // The first sub-interpolator link is 0, the number of the object itself. Accepting it would
    // create a loop in which an update calls itself without end and the object keeps itself alive.
    kLoop.U32(0).U32(0xFFFFFFFF).U32(0xFFFFFFFF).Root();
    NiStream kLoopStream;
    EXPECT_FALSE(Load(kLoopStream, kLoop.Bytes()));
}
