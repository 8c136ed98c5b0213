// Fuzz target: bytes read as a tree file of the tree library stand-in; what loads is
// computed, instanced and queried part by part at every level and a few distances.
#include "platform/speedtree/SpeedTreeRT.h"
#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
// Each strip index must name an existing vertex, and reading them all also shows whether the
// strips are as long as stated. Geometry without strips passes.
void fn_vCheckIndexed(const CSpeedTreeRT::SGeometry::SIndexed &_rs)
{
    for (int s = 0; s < _rs.m_iStripCount; s++)
        for (int i = 0; i < _rs.m_pStripLengths[s]; i++)
            if (_rs.m_ppStrips[s][i] >= _rs.m_iVertexCount)
                __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    CSpeedTreeRT oTree;
    // The input's size is the seed, so the same bytes grow the same tree on each run and a crash
    // can be repeated.
    if (!oTree.LoadTreeFromText((const char *)_pData, _uiSize) || !oTree.Compute(nullptr, (ui32x)_uiSize, true))
        return 0;
    // Declared after the tree, so the instance is deleted before the tree it was made from.
    std::unique_ptr<CSpeedTreeRT> poInstance(oTree.MakeInstance());
    CSpeedTreeRT::SGeometry sGeometry;
    for (int l = 0; l < oTree.GetNumBranchLodLevels(); l++)
    {
        oTree.GetGeometry(sGeometry, CSpeedTreeRT::BRANCH_GEOMETRY, (i16x)l);
        fn_vCheckIndexed(sGeometry.m_sBranches);
    }
    for (int l = 0; l < oTree.GetNumFrondLodLevels(); l++)
    {
        // A level of -1 stands in for the part that is not asked for here.
        oTree.GetGeometry(sGeometry, CSpeedTreeRT::FROND_GEOMETRY, -1, (i16x)l);
        fn_vCheckIndexed(sGeometry.m_sFronds);
    }
    for (int l = 0; l < oTree.GetNumLeafLodLevels(); l++)
        oTree.GetGeometry(sGeometry, CSpeedTreeRT::LEAF_GEOMETRY, -1, -1, (i16x)l);
    f32x a6_fBox[6];
    oTree.GetBoundingBox(a6_fBox);
    // The box holds the lowest corner and then the highest, so 5 and 2 are the two z values.
    f32x fHeight = a6_fBox[5] - a6_fBox[2];
    oTree.SetLodLimits(fHeight * 5.0f, fHeight * 18.0f);
    // For a height of 10 the limits are 50 and 180 and the distances 0, 60, 120 and 300: one
    // nearer than both limits, two between them and one beyond.
    for (f32x fDistance : {0.0f, fHeight * 6.0f, fHeight * 12.0f, fHeight * 30.0f})
    {
        const f32x a3_fPosition[3] = {fDistance, 0, 0}, a3_fDirection[3] = {-1, 0, 0};
        // The camera is shared by all trees and has to be set before either level is computed.
        CSpeedTreeRT::SetCamera(a3_fPosition, a3_fDirection);
        oTree.ComputeLodLevel();
        oTree.GetGeometry(sGeometry, 15);
        // The checks come before the instance fills the same structure again.
        fn_vCheckIndexed(sGeometry.m_sBranches);
        fn_vCheckIndexed(sGeometry.m_sFronds);
        poInstance->ComputeLodLevel();
        poInstance->GetGeometry(sGeometry, 15);
    }
    return 0;
}
