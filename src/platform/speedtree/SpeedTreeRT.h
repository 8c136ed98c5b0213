// Tree library stand-in: procedural trees from a small text file of our own (the format is
// documented in SpeedTreeRT.cpp), answering the calls the forests make of the tree library.
// Trees stand with z up. Levels of detail run from 1 (nearest) to 0 (farthest, where a tree
// drops to its billboard). Wind and lighting settings are accepted and change nothing.
// Main thread only: the camera is global to the library, as are the last error text and the
// test hook.
#pragma once
#include "platform/Types.h"
#include <memory>

class CSpeedTreeRT
{
public:
    // What a geometry query answers. Pointers stay valid until the next query of the same
    // tree model (an instance shares its model's arrays) or the model's destruction.
    struct SGeometry
    {
        // Branches or fronds: the vertices shared by every level, then the queried level.
        struct SIndexed
        {
            i32x m_iVertexCount = 0;
            const f32x *m_pCoords = nullptr;    // three per vertex
            const f32x *m_pTexCoords = nullptr; // two per vertex
            const ui32x *m_pColors = nullptr;   // 0xAABBGGRR per vertex
            i32x m_iLevel = -1;                 // the level the strips below belong to; -1 none
            i32x m_iStripCount = 0;
            const i32x *m_pStripLengths = nullptr;
            const ui16x *const *m_ppStrips = nullptr;
            f32x m_fAlphaTestValue = 84.0f;
        };
        // One leaf level: cards around centres.
        struct SLeaves
        {
            bool m_bIsActive = false;
            i32x m_iLevel = -1;
            f32x m_fAlphaTestValue = 255.0f;
            i32x m_iLeafCount = 0;
            const f32x *m_pCenters = nullptr;   // three per leaf
            const ui32x *m_pColors = nullptr;   // one per leaf
            const f32x *m_pTexCoords = nullptr; // eight per leaf (four pairs)
            const f32x *m_pCorners = nullptr;   // twelve per leaf (four offsets from the centre)
        };
        struct SBillboard
        {
            bool m_bIsActive = false;
            f32x m_fAlphaTestValue = 255.0f;
            const f32x *m_pTexCoords = nullptr; // eight (four pairs)
        };

        SIndexed m_sBranches;
        SIndexed m_sFronds;
        SLeaves m_asLeaves[2];
        const f32x *m_pBillboardCoords = nullptr; // twelve (four corners), null without images
        SBillboard m_asBillboards[2];
    };

    enum EGeometryMask
    {
        BRANCH_GEOMETRY = 1,
        FROND_GEOMETRY = 2,
        LEAF_GEOMETRY = 4,
        BILLBOARD_GEOMETRY = 8
    };

    CSpeedTreeRT();
    ~CSpeedTreeRT();
    CSpeedTreeRT(const CSpeedTreeRT &) = delete;
    CSpeedTreeRT &operator=(const CSpeedTreeRT &) = delete;

    // Library-wide settings.
    static void SetLightAttributes(ui32x _uiLight, const f32x *_pfAttributes);
    static void SetLightState(ui32x _uiLight, bool _bOn);
    static void SetTextureFlip(bool _bFlip);
    static void SetDropToBillboard(bool _bDrop);
    static void SetCamera(const f32x *_pfPosition, const f32x *_pfDirection);
    static const char *GetCurrentError();

    void SetWindStrength(f32x _fStrength, f32x _fLeaderStrength, f32x _fFollowerStrength);
    void SetLocalMatrices(ui32x _uiStart, ui32x _uiCount);
    bool LoadTree(const char *_szFile);
    // The same from text already in memory.
    bool LoadTreeFromText(const char *_szText, size_t _uiLength);
    void SetBranchLightingMethod(i32x _iMethod);
    void SetLeafLightingMethod(i32x _iMethod);
    void SetFrondLightingMethod(i32x _iMethod);
    void SetStaticLightingStyle(i32x _iStyle);
    void SetBranchWindMethod(i32x _iMethod);
    void SetLeafWindMethod(i32x _iMethod);
    void SetFrondWindMethod(i32x _iMethod);
    void SetTreeSize(f32x _fSize, f32x _fVariance);
    // Thirteen values: diffuse, ambient, specular, emissive (three each), shininess.
    const f32x *GetBranchMaterial() const;
    void SetBranchMaterial(const f32x *_pfMaterial);
    const f32x *GetLeafMaterial() const;
    const f32x *GetFrondMaterial() const;
    void SetNumLeafRockingGroups(ui32x _uiGroups);
    void SetLeafRockingState(bool _bRocking);
    // Builds the tree from the loaded description and the seed; false before a load.
    bool Compute(const f32x *_pfTransform, ui32x _uiSeed, bool _bCompositeStrips);
    // Min x, y, z then max x, y, z.
    void GetBoundingBox(f32x *_pfBox) const;
    void SetLodLimits(f32x _fNear, f32x _fFar);
    // A tree sharing this one's model, placed and levelled on its own; null before Compute.
    CSpeedTreeRT *MakeInstance();

    void SetTreePosition(f32x _fX, f32x _fY, f32x _fZ);
    void ComputeLodLevel();
    f32x GetLodLevel() const;
    void SetLodLevel(f32x _fLod);
    // The level drawn at a level of detail (the current one for -1), or -1 when none is.
    i32x GetDiscreteBranchLodLevel(f32x _fLod = -1.0f) const;
    i32x GetDiscreteFrondLodLevel(f32x _fLod = -1.0f) const;
    i32x GetNumBranchLodLevels() const;
    i32x GetNumFrondLodLevels() const;
    i32x GetNumLeafLodLevels() const;

    // Levels of -1 mean the current ones.
    void GetGeometry(SGeometry &_rsGeometry, ui32x _uiMask, i16x _sBranchLevel = -1, i16x _sFrondLevel = -1,
                     i16x _sLeafLevel = -1);

    // Tests: leaf centres of later computes come out not finite, as a damaged library would give.
    static void TestHook_SetNonFiniteLeaves(bool _bOn);
    // Tests: branch queries of this level (-1: none) answer no strips, as a level of a tree
    // whose thin branches all dropped out would.
    static void TestHook_SetBranchLevelWithoutStrips(i32x _iLevel);

    struct SModel;

private:
    struct SDescription;
    std::unique_ptr<SDescription> m_pDescription;
    std::shared_ptr<SModel> m_pModel;
    f32x m_a3_fPosition[3] = {0, 0, 0};
    f32x m_fLod = 1.0f;
    f32x m_fNear = 50.0f, m_fFar = 300.0f;
    f32x m_fSize = -1.0f, m_fVariance = 0.0f;
    f32x m_a13_fBranchMaterial[13];
};
