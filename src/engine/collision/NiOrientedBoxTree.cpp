// The oriented-box tree: construction by area-weighted fitting and splitting, the stamp-driven
// world boxes, and the pair and pick recursions with their handler calls.
#include "engine/collision/NiOrientedBoxTree.h"
#include "engine/collision/NiCollisionData.h"
#include "engine/collision/NiPick.h"
#include "engine/main/NiMatrix3.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Builds a binary tree of oriented boxes over a triangle list and uses it to find collisions and
// ray hits. The constructor fits a box to a range of triangle indices, splits the range about the
// box centre and repeats on both parts, down to single triangles or the bin size. A query starts
// at the top; each visited node first refreshes its world box from the owner's transform if the
// stamp has changed, then prunes by box before going to its children. Velocity and time step are
// read from the trees, so they and the stamp must be set before a query. Contacts end in the
// handlers, whose answers travel back up and can stop the search.
constexpr f32x THIRD = 0.33333334f;

// Half extents and centre of the points measured along the axes from the origin m, each
// range starting at 0 (m itself).
void FitAlongAxes(NiOrientedBox &_rkBox, const NiPoint3 &_rkOrigin, const NiPoint3 *const *_ppkPoints, ui32x _uiCount)
{
    // Starting at 0 costs nothing while the origin is a mean of the points, since they then lie on
    // both sides of it. Projections of -1 and 3 give a half extent of 2 and move the centre by +1
    // along the axis.
    f32x afMin[3] = {0.0f, 0.0f, 0.0f};
    f32x afMax[3] = {0.0f, 0.0f, 0.0f};
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        NiPoint3 kDiff = *_ppkPoints[ui] - _rkOrigin;
        for (ui32x uiAxis = 0; uiAxis < 3; uiAxis++)
        {
            f32x f = kDiff * _rkBox.m_akAxis[uiAxis];
            afMin[uiAxis] = std::min(afMin[uiAxis], f);
            afMax[uiAxis] = std::max(afMax[uiAxis], f);
        }
    }
    _rkBox.m_kCenter = _rkOrigin;
    for (ui32x uiAxis = 0; uiAxis < 3; uiAxis++)
    {
        _rkBox.m_afExtent[uiAxis] = (afMax[uiAxis] - afMin[uiAxis]) * 0.5f;
        _rkBox.m_kCenter += _rkBox.m_akAxis[uiAxis] * ((afMin[uiAxis] + afMax[uiAxis]) * 0.5f);
    }
}

// The object's own collision data takes precedence and the owner's is consulted only when the
// object has none. Data without a handler therefore answers 0 and does not fall through to the
// owner, and a null object answers 0 whatever the owner is.
i32x CallHandler(NiAVObject *_pkObject, NiAVObject *_pkOwner, NiCollisionContact &_rkContact)
{
    if (!_pkObject)
        return 0;
    NiCollisionData *pkData = NiDynamicCast<NiCollisionData>(_pkObject->GetCollisionObject());
    if (!pkData && _pkOwner)
        pkData = NiDynamicCast<NiCollisionData>(_pkOwner->GetCollisionObject());
    return pkData && pkData->m_pfnCollisionHandler ? pkData->m_pfnCollisionHandler(_rkContact) : 0;
}

// Each handler sees its own object and normal first; the record stays exchanged.
i32x CallHandlers(NiCollisionContact &_rkContact)
{
    // Kept before the first call, because the handler receives the record by non-const reference
    // and may change it.
    NiAVObject *pkObjectB = _rkContact.m_pkObjectB;
    i32x iA = CallHandler(_rkContact.m_pkObjectA, _rkContact.m_pkOwnerA, _rkContact);
    std::swap(_rkContact.m_pkObjectA, _rkContact.m_pkObjectB);
    std::swap(_rkContact.m_kNormalA, _rkContact.m_kNormalB);
    i32x iB = CallHandler(pkObjectB, _rkContact.m_pkOwnerB, _rkContact);
    if (iA == 0 && iB == 0)
        return 0;
    // A 2 from either side wins; any other non-zero answer is reduced to 1. Answers 0 and 1 give
    // 1, answers 1 and 2 give 2.
    return iA == 2 || iB == 2 ? 2 : 1;
}

// The time stays 0 and the triangle pointers stay null from the defaults; the caller fills in what
// its kind of contact knows.
NiCollisionContact StartContact(const NiBoxTreeQuery &_rkQuery)
{
    NiCollisionContact kContact;
    kContact.m_pkObjectA = _rkQuery.m_pkObjectA;
    kContact.m_pkObjectB = _rkQuery.m_pkObjectB;
    kContact.m_pkOwnerA = _rkQuery.m_pkOwnerA;
    kContact.m_pkOwnerB = _rkQuery.m_pkOwnerB;
    return kContact;
}
} // namespace

// Tree

NiOrientedBoxTree::NiOrientedBoxTree(ui16x _usTriangles, const ui16x *_pusList, const NiPoint3 *_pkModel,
                                     NiPoint3 *_pkWorldPoints, ui32x _uiBinSize)
    : m_pusList(_pusList), m_pkModel(_pkModel), m_pkWorldPoints(_pkWorldPoints)
{
    // No tree over no triangle: the queries then answer as for a missing tree.
    if (!_usTriangles || !_pusList || !_pkModel || !_pkWorldPoints)
        return;
    // A single triangle needs no split, so the areas, centroids and index arrays are not made and
    // the top is itself a leaf.
    if (_usTriangles < 2)
    {
        m_pkTop = MakeLeaf(0);
    }
    else
    {
        m_pfArea = new f32x[_usTriangles];
        m_pkCentroid = new NiPoint3[_usTriangles];
        for (ui16x us = 0; us < _usTriangles; us++)
        {
            const NiPoint3 &rkV0 = _pkModel[_pusList[3 * us]];
            const NiPoint3 &rkV1 = _pkModel[_pusList[3 * us + 1]];
            const NiPoint3 &rkV2 = _pkModel[_pusList[3 * us + 2]];
            // Half the length of the cross product is the triangle's area. Areas and centroids are
            // computed once here because every level of the build reads them again.
            m_pfArea[us] = (rkV1 - rkV0).Cross(rkV2 - rkV0).Length() * 0.5f;
            m_pkCentroid[us] = (rkV0 + rkV1 + rkV2) * THIRD;
        }
        // Two index arrays are enough for the whole build: each split reads one and writes the
        // other, and the roles change from level to level.
        ui16x *pusIndex = new ui16x[_usTriangles];
        ui16x *pusScratch = new ui16x[_usTriangles];
        for (ui16x us = 0; us < _usTriangles; us++)
            pusIndex[us] = us;
        m_pkTop = new NiOrientedBoxBranch(this);
        BuildChildren(m_pkTop, 0, i32x(_usTriangles) - 1, pusIndex, pusScratch, _uiBinSize);
        m_pkTop->m_uiStamp = 0;
        delete[] pusIndex;
        delete[] pusScratch;
        delete[] m_pfArea;
        delete[] m_pkCentroid;
        m_pfArea = nullptr;
        m_pkCentroid = nullptr;
    }
    // The list and the model vertices are needed only while building, so the caller may release
    // them afterwards, and MakeLeaf must not be called after this point. The leaves keep pointers
    // into the world points, which must outlive the tree.
    m_pusList = nullptr;
    m_pkModel = nullptr;
}

NiOrientedBoxTree::~NiOrientedBoxTree()
{
    delete m_pkTop;
}

NiOrientedBoxBranch *NiOrientedBoxTree::MakeLeaf(ui16x _usTriangle)
{
    return new NiOrientedBoxLeaf(this, m_pusList, m_pkModel, m_pkWorldPoints, _usTriangle);
}

// Takes the box axes from the area-weighted covariance of the triangles, then measures the corners
// along them. Weighting by area keeps a cluster of many tiny triangles from turning the box away
// from the large surfaces. The range is inclusive at both ends and must hold at least one
// triangle.
void NiOrientedBoxTree::FitToTriangles(NiOrientedBoxBranch *_pkBranch, i32x _iLo, i32x _iHi, const ui16x *_pusIndex)
{
    f32x fTotal = 0.0f;
    for (i32x i = _iLo; i <= _iHi; i++)
        fTotal += m_pfArea[_pusIndex[i]];
    // Triangles without area weigh alike, so that a range of them still gets a finite box.
    bool bEqualWeights = !(fTotal > 0.0f);
    // With a total of 0 the divisions below would not be finite. Weight 1 for each triangle makes
    // the total the triangle count instead.
    if (bEqualWeights)
        fTotal = f32x(_iHi - _iLo + 1);
    NiPoint3 kMean;
    f32x afSum[3][3] = {};
    for (i32x i = _iLo; i <= _iHi; i++)
    {
        ui16x us = _pusIndex[i];
        f32x fWeight = bEqualWeights ? 1.0f : m_pfArea[us];
        const NiPoint3 &rkC = m_pkCentroid[us];
        kMean += rkC * fWeight;
        const NiPoint3 &rkV0 = m_pkModel[m_pusList[3 * us]];
        const NiPoint3 &rkV1 = m_pkModel[m_pusList[3 * us + 1]];
        const NiPoint3 &rkV2 = m_pkModel[m_pusList[3 * us + 2]];
        // Each triangle is sampled at its three corners and its centroid. The samples are indexed
        // as arrays from x, which relies on x, y and z lying next to each other in NiPoint3.
        const f32x *apf[4] = {&rkV0.x, &rkV1.x, &rkV2.x, &rkC.x};
        for (ui32x uj = 0; uj < 3; uj++)
        {
            // Only the upper half is summed, as the matrix is symmetric; the lower half is
            // mirrored below.
            for (ui32x uk = uj; uk < 3; uk++)
            {
                f32x f = 0.0f;
                for (const f32x *pf : apf)
                    f += pf[uj] * pf[uk];
                afSum[uj][uk] += fWeight * f;
            }
        }
    }
    kMean = kMean * (1.0f / fTotal);
    const f32x *pfMean = &kMean.x;
    f32x afC[3][3];
    for (ui32x uj = 0; uj < 3; uj++)
    {
        for (ui32x uk = uj; uk < 3; uk++)
        {
            // Mean of the products minus product of the means. The four samples of a triangle
            // average to its centroid, so kMean is their true mean. One triangle with x values 0,
            // 0 and 3 has centroid 1: (0 + 0 + 9 + 1) / 4 - 1 = 1.5.
            afC[uj][uk] = afSum[uj][uk] / (4.0f * fTotal) - pfMean[uj] * pfMean[uk];
            afC[uk][uj] = afC[uj][uk];
        }
    }
    NiMatrix3 kCovariance(afC[0][0], afC[0][1], afC[0][2], afC[1][0], afC[1][1], afC[1][2], afC[2][0], afC[2][1],
                          afC[2][2]);
    f32x afValues[3];
    NiOrientedBox &rkBox = _pkBranch->m_kModelBox;
    // Only the eigenvectors are used, as the box axes; the eigenvalues are needed just for the
    // call.
    kCovariance.EigenSolveSymmetric(afValues, rkBox.m_akAxis);

    std::vector<const NiPoint3 *> kCorners;
    kCorners.reserve(3u * ui32x(_iHi - _iLo + 1));
    for (i32x i = _iLo; i <= _iHi; i++)
    {
        ui16x us = _pusIndex[i];
        for (ui32x uj = 0; uj < 3; uj++)
            kCorners.push_back(&m_pkModel[m_pusList[3 * us + uj]]);
    }
    FitAlongAxes(rkBox, kMean, kCorners.data(), ui32x(kCorners.size()));
    // The world box starts as a copy of the model box and holds that until a Refresh with a
    // different stamp.
    _pkBranch->m_kWorldBox = rkBox;
    _pkBranch->m_pkTree = this;
}

// Partitions the range by the side of the box centre on which each centroid lies, trying the three
// axes in turn until both sides get something. The left part fills _pusDest from the start and the
// right part from the end, so the two meet without a count being known beforehand. The range must
// hold at least two triangles.
void NiOrientedBoxTree::SplitTriangles(NiOrientedBoxBranch *_pkBranch, i32x _iStart, i32x _iEnd,
                                       const ui16x *_pusSource, ui16x *_pusDest, i32x &_riLeftEnd,
                                       i32x &_riRightStart)
{
    i32x iMid = (_iStart + _iEnd) / 2;
    const NiOrientedBox &rkBox = _pkBranch->m_kModelBox;
    for (ui32x uiAxis = 0; uiAxis < 3; uiAxis++)
    {
        i32x iLeft = _iStart;
        i32x iRight = _iEnd;
        for (i32x i = _iStart; i <= _iEnd; i++)
        {
            ui16x us = _pusSource[i];
            f32x fD = (m_pkCentroid[us] - rkBox.m_kCenter) * rkBox.m_akAxis[uiAxis];
            // Centroids exactly on the plane are shared out by position, so coinciding triangles
            // still separate. A distance that is not a number fails both tests and goes right.
            if (fD > 0.0f || (fD == 0.0f && i <= iMid))
                _pusDest[iLeft++] = us;
            else
                _pusDest[iRight--] = us;
        }
        // Accepted only when neither side is empty, which is what makes the build terminate. For
        // the range 4 to 7 with three centroids in front, iLeft ends at 7 and iRight at 6, giving
        // a left part 4 to 6 and a right part starting at 7.
        if (iLeft > _iStart && iRight < _iEnd)
        {
            _riLeftEnd = iLeft - 1;
            _riRightStart = iRight + 1;
            return;
        }
    }
    // No axis separated the triangles, so the range is halved in its present order. The copy is
    // needed because the caller reads the result from _pusDest, which holds the last failed
    // attempt.
    std::copy(_pusSource + _iStart, _pusSource + _iEnd + 1, _pusDest + _iStart);
    _riLeftEnd = iMid;
    _riRightStart = iMid + 1;
}

// Ranges reaching this method hold at least two triangles, since single ones become leaves before
// the call. Looping on the right part limits the recursion to the left parts.
void NiOrientedBoxTree::BuildChildren(NiOrientedBoxBranch *_pkBranch, i32x _iLo, i32x _iHi, ui16x *_pusSource,
                                      ui16x *_pusDest, ui32x _uiBinSize)
{
    FitToTriangles(_pkBranch, _iLo, _iHi, _pusSource);
    // Compared in 64 bits so that a large unsigned bin size does not turn negative. With a bin
    // size of 4, a range of 4 triangles (difference 3) stays a childless branch and one of 5 is
    // split.
    i64x iBin = i64x(_uiBinSize);
    if (i64x(_iHi - _iLo) < iBin)
        return;
    // The left part recurses; the right part is split in the next pass of this loop.
    NiOrientedBoxBranch *pkCurrent = _pkBranch;
    i32x iLo = _iLo;
    while (true)
    {
        i32x iLeftEnd, iRightStart;
        SplitTriangles(pkCurrent, iLo, _iHi, _pusSource, _pusDest, iLeftEnd, iRightStart);
        if (iLeftEnd == iLo)
        {
            pkCurrent->m_pkChildA = MakeLeaf(_pusDest[iLo]);
        }
        else
        {
            NiOrientedBoxBranch *pkLeft = new NiOrientedBoxBranch(this);
            pkCurrent->m_pkChildA = pkLeft;
            // The arrays change roles for the left part. Its build writes only between iLo and
            // iLeftEnd, so the right part in _pusDest is still intact when it is read below.
            BuildChildren(pkLeft, iLo, iLeftEnd, _pusDest, _pusSource, _uiBinSize);
        }
        if (iRightStart == _iHi)
        {
            pkCurrent->m_pkChildB = MakeLeaf(_pusDest[_iHi]);
            return;
        }
        NiOrientedBoxBranch *pkRight = new NiOrientedBoxBranch(this);
        pkCurrent->m_pkChildB = pkRight;
        FitToTriangles(pkRight, iRightStart, _iHi, _pusDest);
        pkCurrent = pkRight;
        iLo = iRightStart;
        // The split result becomes the source of the next pass; without the exchange the next
        // split would read the order from before this one.
        std::swap(_pusSource, _pusDest);
        if (i64x(_iHi - iLo) < iBin)
            return;
    }
}

bool NiOrientedBoxTree::TestCollision(NiOrientedBoxTree *_pkOther, NiAVObject *_pkOwnerA, NiAVObject *_pkOwnerB,
                                      i32x _iDepthA, i32x _iDepthB)
{
    // A tree is not tested against itself. An empty other tree needs no check here, as the branch
    // methods answer a null partner with no collision.
    if (!_pkOther || _pkOther == this || !m_pkTop)
        return false;
    NiBoxTreeQuery kQuery;
    kQuery.m_pkTreeA = this;
    kQuery.m_pkTreeB = _pkOther;
    kQuery.m_pkOwnerA = _pkOwnerA;
    kQuery.m_pkOwnerB = _pkOwnerB;
    return m_pkTop->TestCollision(_pkOther->m_pkTop, kQuery, _iDepthA, _iDepthB);
}

i32x NiOrientedBoxTree::FindCollisions(NiOrientedBoxTree *_pkOther, NiAVObject *_pkObjectA, NiAVObject *_pkObjectB,
                                       NiAVObject *_pkOwnerA, NiAVObject *_pkOwnerB, i32x _iDepthA, i32x _iDepthB,
                                       ui8x &_rucFound)
{
    if (!_pkOther || _pkOther == this || !m_pkTop)
        return 0;
    NiBoxTreeQuery kQuery;
    kQuery.m_pkTreeA = this;
    kQuery.m_pkTreeB = _pkOther;
    kQuery.m_pkObjectA = _pkObjectA;
    kQuery.m_pkObjectB = _pkObjectB;
    kQuery.m_pkOwnerA = _pkOwnerA;
    kQuery.m_pkOwnerB = _pkOwnerB;
    kQuery.m_pucFound = &_rucFound;
    return m_pkTop->FindCollisions(_pkOther->m_pkTop, kQuery, _iDepthA, _iDepthB);
}

i32x NiOrientedBoxTree::Pick(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection, NiPick &_rkPick, bool &_rbHit,
                             NiAVObject *_pkOwner, ui32x _uiStamp)
{
    return m_pkTop ? m_pkTop->Pick(_rkOrigin, _rkDirection, _rkPick, _rbHit, _pkOwner, _uiStamp) : 0;
}

// Branch

NiOrientedBoxBranch::~NiOrientedBoxBranch()
{
    delete m_pkChildA;
    delete m_pkChildB;
}

void NiOrientedBoxBranch::UpdateWorldBox(const NiTransform &_rkWorld)
{
    // Scale, rotation and translation apply to the centre, while the axes are only rotated so that
    // they keep unit length and the scale goes into the extents. Without rotation, scale 2 and
    // translation (5, 0, 0) take centre (1, 0, 0) to (7, 0, 0) and a half extent of 3 to 6.
    m_kWorldBox.m_kCenter = _rkWorld.m_Rotate * m_kModelBox.m_kCenter * _rkWorld.m_fScale + _rkWorld.m_Translate;
    for (ui32x ui = 0; ui < 3; ui++)
    {
        m_kWorldBox.m_akAxis[ui] = _rkWorld.m_Rotate * m_kModelBox.m_akAxis[ui];
        m_kWorldBox.m_afExtent[ui] = _rkWorld.m_fScale * m_kModelBox.m_afExtent[ui];
    }
}

void NiOrientedBoxBranch::Refresh(const NiAVObject *_pkOwner, ui32x _uiStamp)
{
    // Stamps are compared for equality only, so their order has no meaning. Nodes start at stamp
    // 0, so a query with stamp 0 on a new tree works with the model boxes.
    if (m_uiStamp == _uiStamp)
        return;
    UpdateWorldBox(_pkOwner ? _pkOwner->GetWorldTransform() : NiTransform());
    m_uiStamp = _uiStamp;
}

bool NiOrientedBoxBranch::Overlaps(const NiOrientedBoxBranch *_pkOther) const
{
    // The motion is seen from this box: the other one moves by the difference of the velocities.
    // The time step is this tree's; the other tree's is not read.
    return BoxesOverlap(m_kWorldBox, _pkOther->m_kWorldBox, m_pkTree->m_fTimeStep,
                        _pkOther->m_pkTree->m_kVelocity - m_pkTree->m_kVelocity);
}

bool NiOrientedBoxBranch::TestCollision(NiOrientedBoxBranch *_pkOther, const NiBoxTreeQuery &_rkQuery, i32x _iDepthA,
                                        i32x _iDepthB)
{
    if (!_pkOther)
        return false;
    Refresh(_rkQuery.m_pkOwnerA, _rkQuery.m_pkTreeA->m_uiUpdateStamp);
    _pkOther->Refresh(_rkQuery.m_pkOwnerB, _rkQuery.m_pkTreeB->m_uiUpdateStamp);
    if (!Overlaps(_pkOther))
        return false;
    // No further level may be opened on one side, or there is none on this side, so the box
    // overlap is the answer. Depths of 2 and 2 compare the tops, then the children at 1 and 1, and
    // answer at the grandchildren at 0 and 0.
    if (_iDepthA == 0 || _iDepthB == 0 || !HasChildren())
        return true;
    auto Test = [&](NiOrientedBoxBranch *_pkMine, NiOrientedBoxBranch *_pkTheirs, i32x _iB) {
        return _pkMine && _pkTheirs && _pkMine->TestCollision(_pkTheirs, _rkQuery, _iDepthA - 1, _iB);
    };
    // A branch that keeps no children stands for its triangles as a leaf does.
    if (_pkOther->IsLeaf() || !_pkOther->HasChildren())
        return Test(m_pkChildA, _pkOther, _iDepthB) || Test(m_pkChildB, _pkOther, _iDepthB);
    // Both sides go down one level together, giving four child pairs; the first that meets ends
    // the test.
    return Test(m_pkChildA, _pkOther->m_pkChildA, _iDepthB - 1) || Test(m_pkChildA, _pkOther->m_pkChildB, _iDepthB - 1) ||
           Test(m_pkChildB, _pkOther->m_pkChildA, _iDepthB - 1) || Test(m_pkChildB, _pkOther->m_pkChildB, _iDepthB - 1);
}

i32x NiOrientedBoxBranch::FindCollisions(NiOrientedBoxBranch *_pkOther, const NiBoxTreeQuery &_rkQuery, i32x _iDepthA,
                                         i32x _iDepthB)
{
    if (!_pkOther)
        return 0;
    Refresh(_rkQuery.m_pkOwnerA, _rkQuery.m_pkTreeA->m_uiUpdateStamp);
    _pkOther->Refresh(_rkQuery.m_pkOwnerB, _rkQuery.m_pkTreeB->m_uiUpdateStamp);
    if (!Overlaps(_pkOther))
        return 0;
    if (_iDepthA == 0 || _iDepthB == 0 || !HasChildren())
        return ReportBoxContact(_pkOther, _rkQuery);
    // Only this side is opened while the other node stays, unlike TestCollision. Once this side
    // has reached a leaf, the leaf's FindCollisions opens the other side. A positive handler
    // answer ends the search before the second child.
    i32x iResult = m_pkChildA ? m_pkChildA->FindCollisions(_pkOther, _rkQuery, _iDepthA - 1, _iDepthB) : 0;
    if (iResult > 0)
        return iResult;
    iResult = m_pkChildB ? m_pkChildB->FindCollisions(_pkOther, _rkQuery, _iDepthA - 1, _iDepthB) : 0;
    return std::max(iResult, 0);
}

i32x NiOrientedBoxBranch::ReportBoxContact(NiOrientedBoxBranch *_pkOther, const NiBoxTreeQuery &_rkQuery)
{
    const NiOrientedBoxTree *pkTreeA = m_pkTree;
    const NiOrientedBoxTree *pkTreeB = _pkOther->m_pkTree;
    NiCollisionContact kContact = StartContact(_rkQuery);
    // With both trees at rest, the overlap already found by the caller is the contact, so no sweep
    // is needed.
    if (pkTreeA->m_kVelocity == NiPoint3::ZERO && pkTreeB->m_kVelocity == NiPoint3::ZERO)
    {
        kContact.m_fTime = 0.0f;
        kContact.m_kPoint = (m_kWorldBox.m_kCenter + _pkOther->m_kWorldBox.m_kCenter) * 0.5f;
    }
    else if (!FindBoxContact(m_kWorldBox, pkTreeA->m_kVelocity, _pkOther->m_kWorldBox, pkTreeB->m_kVelocity,
                             pkTreeA->m_fTimeStep, kContact.m_fTime, kContact.m_kPoint))
    {
        return 0;
    }
    // Set before the handlers run, so a contact counts as found even when no handler is
    // registered. The flag is only ever raised here, so the caller must clear it before the query.
    if (_rkQuery.m_pucFound)
        *_rkQuery.m_pucFound = 1;
    GetNormalAt(m_kWorldBox, kContact.m_kPoint, kContact.m_kNormalA);
    GetNormalAt(_pkOther->m_kWorldBox, kContact.m_kPoint, kContact.m_kNormalB);
    return CallHandlers(kContact);
}

i32x NiOrientedBoxBranch::Pick(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection, NiPick &_rkPick, bool &_rbHit,
                               NiAVObject *_pkOwner, ui32x _uiStamp)
{
    Refresh(_pkOwner, _uiStamp);
    if (!RayHitsWorldBox(_rkOrigin, _rkDirection))
        return 0;
    for (NiOrientedBoxBranch *pkChild : {m_pkChildA, m_pkChildB})
    {
        if (!pkChild)
            continue;
        i32x iResult = pkChild->Pick(_rkOrigin, _rkDirection, _rkPick, _rbHit, _pkOwner, _uiStamp);
        if (iResult > 0)
            return iResult;
    }
    return 0;
}

// Leaf

NiOrientedBoxLeaf::NiOrientedBoxLeaf(NiOrientedBoxTree *_pkTree, const ui16x *_pusList, const NiPoint3 *_pkModel,
                                     NiPoint3 *_pkWorldPoints, ui16x _usTriangle)
    : NiOrientedBoxBranch(_pkTree)
{
    // A list entry is a triangle number, and its three corner indices start at three times that.
    // Triangle 2 uses entries 6, 7 and 8.
    const ui16x *pusCorner = _pusList + 3 * ui32x(_usTriangle);
    const NiPoint3 *apkModel[3] = {&_pkModel[pusCorner[0]], &_pkModel[pusCorner[1]], &_pkModel[pusCorner[2]]};
    for (ui32x ui = 0; ui < 3; ui++)
        m_apkCorner[ui] = &_pkWorldPoints[pusCorner[ui]];
    NiOrientedBox &rkBox = m_kModelBox;
    NiPoint3 kEdge1 = *apkModel[1] - *apkModel[0];
    NiPoint3 kEdge2 = *apkModel[2] - *apkModel[0];
    // The first axis follows edge 1, the second is the part of edge 2 square to it, and the third
    // is the face normal, which gives a flat box. Corners (0, 0, 0), (4, 0, 0) and (1, 3, 0) give
    // the x, y and z axes, half extents 2, 1.5 and 0, and the centre (2, 1.5, 0).
    rkBox.m_akAxis[0] = kEdge1;
    rkBox.m_akAxis[0].Unitize();
    rkBox.m_akAxis[1] = kEdge2 - rkBox.m_akAxis[0] * (kEdge2 * rkBox.m_akAxis[0]);
    rkBox.m_akAxis[1].Unitize();
    rkBox.m_akAxis[2] = rkBox.m_akAxis[0].Cross(rkBox.m_akAxis[1]);
    NiPoint3 kCentroid = (*apkModel[0] + *apkModel[1] + *apkModel[2]) * THIRD;
    FitAlongAxes(rkBox, kCentroid, apkModel, 3);
    m_kWorldBox = rkBox;
}

bool NiOrientedBoxLeaf::TestCollision(NiOrientedBoxBranch *_pkOther, const NiBoxTreeQuery &_rkQuery, i32x _iDepthA,
                                      i32x _iDepthB)
{
    if (!_pkOther)
        return false;
    Refresh(_rkQuery.m_pkOwnerA, _rkQuery.m_pkTreeA->m_uiUpdateStamp);
    _pkOther->Refresh(_rkQuery.m_pkOwnerB, _rkQuery.m_pkTreeB->m_uiUpdateStamp);
    if (!Overlaps(_pkOther))
        return false;
    // Overlapping leaf boxes are enough for true here; the triangles themselves are not tested.
    // Depth A is not looked at, since a leaf has no level left to open.
    if (_pkOther->IsLeaf() || _iDepthB == 0 || !_pkOther->HasChildren())
        return true;
    for (NiOrientedBoxBranch *pkChild : {_pkOther->m_pkChildA, _pkOther->m_pkChildB})
    {
        if (pkChild && TestCollision(pkChild, _rkQuery, _iDepthA, _iDepthB - 1))
            return true;
    }
    return false;
}

i32x NiOrientedBoxLeaf::FindCollisions(NiOrientedBoxBranch *_pkOther, const NiBoxTreeQuery &_rkQuery, i32x _iDepthA,
                                       i32x _iDepthB)
{
    if (!_pkOther)
        return 0;
    Refresh(_rkQuery.m_pkOwnerA, _rkQuery.m_pkTreeA->m_uiUpdateStamp);
    _pkOther->Refresh(_rkQuery.m_pkOwnerB, _rkQuery.m_pkTreeB->m_uiUpdateStamp);
    if (!Overlaps(_pkOther))
        return 0;
    if (_pkOther->IsLeaf())
    {
        // Triangles are compared only when both depths began negative, since a negative depth
        // stays negative on the way down. A query with depths of 5 that reaches two leaves earlier
        // reports a box contact instead.
        if (_iDepthA < 0 && _iDepthB < 0)
            return FindTriangleContact(static_cast<NiOrientedBoxLeaf *>(_pkOther), _rkQuery);
        return ReportBoxContact(_pkOther, _rkQuery);
    }
    if (_pkOther->HasChildren() && _iDepthB != 0)
    {
        i32x iResult =
            _pkOther->m_pkChildA ? FindCollisions(_pkOther->m_pkChildA, _rkQuery, _iDepthA, _iDepthB - 1) : 0;
        if (iResult > 0)
            return iResult;
        iResult = _pkOther->m_pkChildB ? FindCollisions(_pkOther->m_pkChildB, _rkQuery, _iDepthA, _iDepthB - 1) : 0;
        return std::max(iResult, 0);
    }
    // The other branch is childless or its depth is used up, so its box stands for its triangles.
    return ReportBoxContact(_pkOther, _rkQuery);
}

i32x NiOrientedBoxLeaf::FindTriangleContact(NiOrientedBoxLeaf *_pkOther, const NiBoxTreeQuery &_rkQuery)
{
    const NiOrientedBoxTree *pkTreeA = m_pkTree;
    const NiOrientedBoxTree *pkTreeB = _pkOther->m_pkTree;
    NiCollisionContact kContact = StartContact(_rkQuery);
    // The leaf boxes can overlap while the triangles miss each other; then neither the found flag
    // nor a handler is touched.
    if (!FindFirstContact(*this, pkTreeA->m_kVelocity, *_pkOther, pkTreeB->m_kVelocity, pkTreeA->m_fTimeStep,
                          kContact.m_fTime, kContact.m_kPoint))
        return 0;
    if (_rkQuery.m_pucFound)
        *_rkQuery.m_pucFound = 1;
    GetNormalAt(m_kWorldBox, kContact.m_kPoint, kContact.m_kNormalA);
    GetNormalAt(_pkOther->m_kWorldBox, kContact.m_kPoint, kContact.m_kNormalB);
    // These point into the leaves, so a handler may use them only as long as both trees exist.
    kContact.m_ppkTriangleA = m_apkCorner;
    kContact.m_ppkTriangleB = _pkOther->m_apkCorner;
    return CallHandlers(kContact);
}

i32x NiOrientedBoxLeaf::Pick(const NiPoint3 &_rkOrigin, const NiPoint3 &_rkDirection, NiPick &_rkPick, bool &_rbHit,
                             NiAVObject *_pkOwner, ui32x _uiStamp)
{
    Refresh(_pkOwner, _uiStamp);
    NiPoint3 kPoint;
    f32x fT, fS1, fS2;
    // The corners are already in world space, so the ray needs no transformation, and the leaf
    // goes straight to the triangle without testing its box.
    if (!NiIntersectRayTriangle(_rkOrigin, _rkDirection, *m_apkCorner[0], *m_apkCorner[1], *m_apkCorner[2],
                                _rkPick.m_bFrontFacesOnly, kPoint, fT, fS1, fS2))
        return 0;
    _rbHit = true;
    NiPick::HitRecord *pkRecord = new NiPick::HitRecord(_pkOwner);
    pkRecord->m_kPoint = kPoint;
    // Measured in lengths of the direction vector, which is a world distance only for a unit
    // direction.
    pkRecord->m_fDistance = fT;
    if (_rkPick.m_bWantNormal)
    {
        pkRecord->m_kNormal = (*m_apkCorner[1] - *m_apkCorner[0]).Cross(*m_apkCorner[2] - *m_apkCorner[0]);
        pkRecord->m_kNormal.Unitize();
    }
    // The pick takes ownership of the record and deletes it when its results are cleared. The 0
    // returned after a hit lets the branches go on to their other children, so further triangles
    // are recorded too; _rbHit carries the hit.
    _rkPick.AddRecord(pkRecord);
    return 0;
}
