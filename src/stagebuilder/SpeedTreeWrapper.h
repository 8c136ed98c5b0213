// One tree of the tree library as engine geometry: branches, fronds and leaves with one shape
// per level of detail, and a two-image billboard, each part under its own node. A loaded tree
// owns the geometry data; its instances share that data and have their own shapes, nodes and
// alpha properties. Main thread only: the tree library's camera is global.
#pragma once
#include "engine/main/NiNode.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiTriStrips.h"
#include "platform/speedtree/SpeedTreeRT.h"
#include <memory>
#include <vector>

// Same types as the engine's own would be, should it name them.
typedef NiPointer<NiAlphaProperty> NiAlphaPropertyPtr;
typedef NiPointer<NiStencilProperty> NiStencilPropertyPtr;

class SpeedTreeWrapper
{
public:
    explicit SpeedTreeWrapper(bool _bInstance = false);
    ~SpeedTreeWrapper();
    SpeedTreeWrapper(const SpeedTreeWrapper &) = delete;
    SpeedTreeWrapper &operator=(const SpeedTreeWrapper &) = delete;

    // Colour: r, g, b, a given to the billboards. Negative sizes keep the file's own.
    bool fnLoad(const char *_szFile, const f32x *_pfColor, i32x _iSeed, f32x _fSize, f32x _fSizeVariance);
    // Never null; without a library tree when the library could not make the instance.
    std::unique_ptr<SpeedTreeWrapper> fnMakeInstance();
    // Width, depth, height.
    void fnGetSize(f32x &_rfWidth, f32x &_rfDepth, f32x &_rfHeight) const;
    void fnSetPosition(const f32x *_pfPosition, f32x _fScale);
    void fnUpdateLod();

    NiNodePtr fnGetBranchNode() const { return m_spBranchNode; }
    NiNodePtr fnGetFrondNode() const { return m_spFrondNode; }
    NiNodePtr fnGetLeafNode() const { return m_spLeafNode; }
    NiNodePtr fnGetBillboardNode() const { return m_spBillboardNode; }

    // False for an instance the library could not make: such a wrapper must not be shown.
    bool fnHasTree() const { return m_pTree != nullptr; }
    bool fnIsInstance() const { return m_bInstance; }
    CSpeedTreeRT *fnGetTree() const { return m_pTree.get(); }
    const f32x *fnGetBoundingBox() const { return m_a6_fBoundingBox; }

    // Per level; null slots for levels without geometry.
    const std::vector<NiTriStripsPtr> &fnGetBranchShapes() const { return m_vecBranchShapes; }
    const std::vector<NiTriStripsPtr> &fnGetFrondShapes() const { return m_vecFrondShapes; }
    const std::vector<NiTriShapePtr> &fnGetLeafShapes() const { return m_vecLeafShapes; }
    const std::vector<NiAlphaPropertyPtr> &fnGetBranchAlphas() const { return m_vecBranchAlphas; }
    const std::vector<NiAlphaPropertyPtr> &fnGetFrondAlphas() const { return m_vecFrondAlphas; }
    const std::vector<NiAlphaPropertyPtr> &fnGetLeafAlphas() const { return m_vecLeafAlphas; }
    const NiTriShapePtr *fnGetBillboardShapes() const { return m_a2_spBillboardShapes; }
    const NiAlphaPropertyPtr *fnGetBillboardAlphas() const { return m_a2_spBillboardAlphas; }

    bool m_bShowLeaves = true;
    bool m_bShowBranches = true;
    bool m_bShowFronds = true;
    bool m_bShowBillboards = true;

private:
    // Branches and fronds alike.
    struct SStripPart
    {
        ui32x m_uiMask;
        std::vector<NiTriStripsPtr> *m_pvecShapes;
        std::vector<NiAlphaPropertyPtr> *m_pvecAlphas;
        std::vector<NiTriStripsDataPtr> *m_pvecData;
        ui16x m_usConsistency;
    };

    void fnBuildStrips(const SStripPart &_rsPart);
    void fnBuildLeaves();
    void fnBuildBillboards(const f32x *_pfColor);
    void fnBuildNodes();
    void fnWriteLeafPositions();
    void fnUpdateStrips(const SStripPart &_rsPart, i32x _iLevel, bool _bShow);
    SStripPart fnBranchPart();
    SStripPart fnFrondPart();

    std::unique_ptr<CSpeedTreeRT> m_pTree;
    bool m_bInstance;
    f32x m_a6_fBoundingBox[6] = {0, 0, 0, 0, 0, 0};

    NiNodePtr m_spBranchNode;
    std::vector<NiTriStripsPtr> m_vecBranchShapes;
    std::vector<NiTriStripsDataPtr> m_vecBranchData;
    std::vector<NiAlphaPropertyPtr> m_vecBranchAlphas;

    NiNodePtr m_spLeafNode;
    std::vector<NiTriShapePtr> m_vecLeafShapes;
    std::vector<NiTriShapeDataPtr> m_vecLeafData;
    std::vector<NiAlphaPropertyPtr> m_vecLeafAlphas;

    NiNodePtr m_spBillboardNode;
    NiTriShapePtr m_a2_spBillboardShapes[2];
    NiTriShapeDataPtr m_a2_spBillboardData[2];
    NiAlphaPropertyPtr m_a2_spBillboardAlphas[2];

    NiNodePtr m_spFrondNode;
    std::vector<NiTriStripsPtr> m_vecFrondShapes;
    std::vector<NiTriStripsDataPtr> m_vecFrondData;
    std::vector<NiAlphaPropertyPtr> m_vecFrondAlphas;
};
