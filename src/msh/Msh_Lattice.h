// Free-form deformation: a grid of control points that bends a copy of a rigid model into
// place, so that one model can be placed many times, each time with its own shape.
#pragma once
#include "msh/Msh_Types.h"

class Msh_CAnimation;
class Msh_CAnimationLod;

class Msh_CLattice
{
public:
    explicit Msh_CLattice(Msh_Scene *_poScene);
    ~Msh_CLattice();
    Msh_CLattice(const Msh_CLattice &) = delete;
    Msh_CLattice &operator=(const Msh_CLattice &) = delete;

    // False when the four arrays could not be had.
    bool Size(i32x _iNumDivisionX, i32x _iNumDivisionY, i32x _iNumDivisionZ);
    CVector *GetPoints();
    CVector *GetPoint(i32x x, i32x y, i32x z);
    // Minimum corner, then maximum corner.
    CVector *GetSourceBox() { return m_a2_oBox; }
    // Two points or more on every axis and a box of some extent on every axis: the
    // frames and the box units need both.
    bool IsUsable() const;
    void ComputeAxisFrames();
    // p in box units; the normal, when given, is replaced by the deformed one.
    void MapPoint(const CVector &_roPoint, CVector &_roResult, CVector *_poNormal) const;
    // False when the LOD is not a rigid body (more than one frame).
    bool DeformLod(Msh_CAnimationLod *_poAnimationLod, const CMatrix &_roTransform) const;
    void DeformAnimation(Msh_CAnimation *_poAnimation) const;

    i32x m_iNumDivisionX;
    i32x m_iNumDivisionY;
    i32x m_iNumDivisionZ;
    CVector *m_doPoints;
    CVector *m_doFramesX;
    CVector *m_doFramesY;
    CVector *m_doFramesZ;
    CVector m_a2_oBox[2];
    Msh_Scene *m_poScene;

private:
    void m_fn_vRelease();
    i32x m_fn_iIndex(i32x x, i32x y, i32x z) const { return x + (y + z * m_iNumDivisionY) * m_iNumDivisionX; }
};
