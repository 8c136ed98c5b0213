// NiD3DShaderConstantManager: CPU copies of the six shader constant files (vertex and pixel
// float, integer and boolean) with a dirty range each, uploaded in one call per file just
// before a draw.
#pragma once
#include "engine/main/NiRefObject.h"
#include "engine/main/NiPointer.h"
#include "platform/d3d9/D3D9.h"
#include <vector>

class NiD3DShaderConstantManager : public NiRefObject
{
public:
    enum File
    {
        VERTEX_FLOAT,
        PIXEL_FLOAT,
        VERTEX_INT,
        PIXEL_INT,
        VERTEX_BOOL,
        PIXEL_BOOL,
        FILE_COUNT
    };

    // Holds a reference on the device. Counts come from the capabilities; a device without
    // hardware vertex processing whose capabilities give no vertex constants gets 8192.
    NiD3DShaderConstantManager(IDirect3DDevice9 *_pkDevice, const D3DCAPS9 &_rkCaps, bool _bHardwareVertexProcessing);
    ~NiD3DShaderConstantManager() override;

    // False when first + count exceeds the file. With save the range's current values go to
    // the file's saved array first.
    bool SetVertexShaderConstantF(ui32x _uiFirst, const f32x *_pfData, ui32x _uiCount, bool _bSave = false);
    bool SetVertexShaderConstantI(ui32x _uiFirst, const i32x *_piData, ui32x _uiCount, bool _bSave = false);
    bool SetVertexShaderConstantB(ui32x _uiFirst, const BOOL *_pbData, ui32x _uiCount, bool _bSave = false);
    bool SetPixelShaderConstantF(ui32x _uiFirst, const f32x *_pfData, ui32x _uiCount, bool _bSave = false);
    bool SetPixelShaderConstantI(ui32x _uiFirst, const i32x *_piData, ui32x _uiCount, bool _bSave = false);
    bool SetPixelShaderConstantB(ui32x _uiFirst, const BOOL *_pbData, ui32x _uiCount, bool _bSave = false);

    // Uploads every dirty range (vertex float, pixel float, vertex boolean, pixel boolean,
    // vertex integer, pixel integer) and empties them. Pending vertex floats of a software-only
    // file are dropped while software vertex processing is off.
    void Commit(bool _bSoftwareVertexProcessing);

    ui32x GetCount(File _eFile) const { return m_akFiles[_eFile].m_uiCount; }
    // The current and saved 32-bit words of one register (4 words for float and integer files).
    const ui32x *GetCurrent(File _eFile, ui32x _uiRegister) const;
    const ui32x *GetSaved(File _eFile, ui32x _uiRegister) const;
    bool IsDirty(File _eFile) const { return m_akFiles[_eFile].m_uiFirst < m_akFiles[_eFile].m_uiEnd; }

private:
    struct ConstantFile
    {
        ui32x m_uiCount = 0;
        ui32x m_uiWords = 4; // per register
        std::vector<ui32x> m_kCurrent;
        std::vector<ui32x> m_kSaved;
        ui32x m_uiFirst = 0; // dirty range [first, end), empty as (count, 0)
        ui32x m_uiEnd = 0;
    };
    bool Set(File _eFile, ui32x _uiFirst, const void *_pvData, ui32x _uiCount, bool _bSave);
    void Upload(File _eFile);

    IDirect3DDevice9 *m_pkDevice;
    ConstantFile m_akFiles[FILE_COUNT];
    bool m_bSoftwareOnlyVertexFloats = false;
};

typedef NiPointer<NiD3DShaderConstantManager> NiD3DShaderConstantManagerPtr;
