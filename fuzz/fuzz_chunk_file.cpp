// Fuzz target: the chunk-file reader over arbitrary bytes, plain or compressed, walked the
// way the loaders walk it (peek, open, read, arrays, nested chunks, close).
#include "data/ChunkFile.h"
#include <cstdint>
#include <cstddef>
#include <cstring>

static void s_fn_vWalk(Chk_CLoad &_roLoad, int _iDepth, int &_riBudget)
{
    while (_riBudget-- > 0 && !_roLoad.bNoMoreChunk())
    {
        _roLoad.vOpenChunk(0);
        const char *szDescription = _roLoad.szGetCurrentChunkDesc();
        if (szDescription)
            (void)strlen(szDescription);
        ui32x uiWord = 0;
        _roLoad.vRead(&uiWord, 4);
        if (uiWord & 1)
        {
            ui32x uiCount = 0;
            _roLoad.vOpenArray(&uiCount);
            for (ui32x i = 0; i < uiCount && i < 16 && _riBudget > 0; ++i)
                s_fn_vWalk(_roLoad, _iDepth + 1, _riBudget);
            _roLoad.vCloseArray();
        }
        else if (_iDepth < 16)
            s_fn_vWalk(_roLoad, _iDepth + 1, _riBudget);
        _roLoad.vCloseChunk(0);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    Chk_CLoad oLoad;
    if (oLoad.vOpenFile("fuzz", nullptr, _pData ? _pData : (const uint8_t *)"", (ui32x)_uiSize) != 0)
        return 0;
    int iBudget = 4096;
    s_fn_vWalk(oLoad, 0, iBudget);
    oLoad.vCloseFile();
    return 0;
}
