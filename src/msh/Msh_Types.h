// Shared pieces of the MSH model module: wedge formats and their layout, limits, and the
// allocation helpers through which every table and text comes from the scene's memory block.
#pragma once
#include "platform/Types.h"
#include "basic2/Basic3D.h"
#include <new>
#include <utility>

class Mem_CBlock;
class Msh_Scene;

enum
{
    MSH_WEDGE_UV = 1,
    MSH_WEDGE_COLOUR = 2,
    MSH_WEDGE_NORMAL = 4,
    MSH_WEDGE_NUM_FORMATS = 8,
    MSH_WEDGE_DEFAULT_FORMAT = MSH_WEDGE_UV | MSH_WEDGE_COLOUR,
    MSH_WEDGE_POSITION = 0, // component code of the position
    MSH_MESH_NUM_MAX_LIGHTS = 2,
    MSH_NUM_MATERIAL_STAGES = 3,
    MSH_MAX_STRING_BYTES = 1024, // a stored text of the file stays below this
    MSH_DIRECTORY_MAX = 1024
};

enum Msh_EFrameType
{
    Msh_EFrameType_NULL = 0,
    Msh_EFrameType_MESH = 1,
    Msh_EFrameType_MATRIX = 2
};

struct Msh_SBoundingBox
{
    f32x m_a6_fValue[6]; // min x, y, z, max x, y, z
};

// Bytes of one wedge of the format (12 to 36).
i32x Msh_fn_iGetWedgeSize(ui32x _uiFormat);
// Offset of a component (codes 0 position, 4 normal, 2 colour, 1 uv); any other code gives
// the end of the uv, or of the colour when there is no uv.
i32x Msh_fn_iGetWedgeComponentOffset(ui32x _uiFormat, i32x _iComponent);

void Msh_fn_vSetIdentity(CMatrix &_roMatrix);

// Zeroed memory from the block; null for a size the block cannot express or refuses.
void *Msh_fn_pAlloc(Mem_CBlock *_poBlock, size_t _uiBytes);
void Msh_fn_vFree(Mem_CBlock *_poBlock, void *_pData);
// A copy of the text in the block (null for null).
char *Msh_fn_szCopy(Mem_CBlock *_poBlock, const char *_szText);
// Exact, case-sensitive comparison of the text's tail.
bool Msh_fn_bEndsWith(const char *_szText, const char *_szTail);
// Replaces an owned text by a copy of another.
void Msh_fn_vReplaceText(Mem_CBlock *_poBlock, char *&_rszText, const char *_szNew);
// The other text's bytes up to the given length, terminated.
char *Msh_fn_szCopyBytes(Mem_CBlock *_poBlock, const char *_szText, size_t _uiLength);

template <class T, class... A> T *Msh_fn_poNew(Mem_CBlock *_poBlock, A &&..._roArgs)
{
    void *p = Msh_fn_pAlloc(_poBlock, sizeof(T));
    return p ? new (p) T(std::forward<A>(_roArgs)...) : nullptr;
}

template <class T> void Msh_fn_vDelete(Mem_CBlock *_poBlock, T *_poObject)
{
    if (!_poObject)
        return;
    _poObject->~T();
    Msh_fn_vFree(_poBlock, _poObject);
}

// Grows a table of element pointers so that it holds _iNeeded entries: twice the old
// capacity, at least 32, new slots cleared. False when the memory is refused.
bool Msh_fn_bGrowTable(Mem_CBlock *_poBlock, void **&_rdpTable, i32x &_riCapacity, i32x _iCount, i32x _iNeeded);
// Resizes a table of element pointers to exactly _iCapacity (never below _iCount).
bool Msh_fn_bReserveTable(Mem_CBlock *_poBlock, void **&_rdpTable, i32x &_riCapacity, i32x _iCount, i32x _iCapacity);
