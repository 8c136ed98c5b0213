// D3DX's vertex helper: the size of a flexible-vertex-format vertex, from the same layout the
// device draws with, so the two never disagree.
#include "platform/d3d9/D3D9_Internal.h"
#include "platform/d3d9/D3DX9.h"

UINT D3DXGetFVFVertexSize(DWORD FVF)
{
    std::vector<D3DVERTEXELEMENT9> oElements;
    ui32x uiStride = 0;
    return D3D9_fn_bFvfToElements(FVF, oElements, &uiStride) ? uiStride : 0;
}
