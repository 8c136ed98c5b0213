// A draw device for tests: executes lists by the device contract and records every command
// with a copy of the data it carries, owns the buffers that lock commands hand out, and
// answers capability and imposter queries with values the test sets. Before a draw (85) it
// runs the list's buffer hook, as a device that decompresses on demand does.
#pragma once
#include "Draw_MultiAPI/Multi_API.h"
#include <map>
#include <memory>
#include <vector>

struct DLC_SRecordedCommand
{
    i32x m_iType;
    void *m_p_vData;
    CMatrix m_oMatrix;                  // commands 35 to 38
    i32x m_iValue;                      // commands 56 and 61
    ui32x m_uiFlags;                    // triangle-list flags at the time of the command
    std::vector<ui8x> m_oVertexBytes;   // command 85: the vertices the draw reads
    std::vector<ui16x> m_oIndices;      // command 85: the indices the draw reads
    DLC_SMaterialStates m_oMaterial;    // command 66
};

class DLC_CRecordingDevice : public DLC_CMultiAPIDevice
{
public:
    explicit DLC_CRecordingDevice(const DLC_SDeviceCaps &_roCaps);
    ~DLC_CRecordingDevice() override;

    // Every capability a caller may ask for (hardware transform, four stages, all blend modes
    // and texture operations, cube maps, reflection generation, border addressing).
    static DLC_SDeviceCaps s_fn_oFullCaps();
    // A device with one stage, opaque blending, modulation and selection only.
    static DLC_SDeviceCaps s_fn_oPoorCaps();

    i32x m_fn_iGetVertexFormat(i32x _bTransformed, i32x _bNormals, i32x _bDiffuse, i32x _bSpecular, i32x _iTextureSets) override;
    i32x m_fn_iGetVertexSize(i32x _iVertexFormat) override;
    i32x m_fn_iCheckDisplayMode(i32x, i32x, i32x) override { return 1; }
    i32x m_fn_iGetNumAdapters() override { return 1; }
    i32x m_fn_iGetNumDisplayModes(i32x) override { return 1; }
    void m_fn_vSelectAdapter(i32x) override {}
    void m_fn_vGetDeviceCaps(DLC_SDeviceCaps *_poCaps, i32x, i32x, i32x, i32x) override;
    void m_fn_vSetGammaLevel(i32x) override {}
    CMatrix *m_fn_poGetWorldMatrix(CMatrix *_poMatrix) override;
    i32x m_fn_iGetClosingFlag(i32x) override { return m_iClosingFlag; }
    i32x m_fn_iGetImposterSetting(i32x) override { return m_iImposterSetting; }
    i32x m_fn_bInit(void *, i32x, i32x, i32x, i32x, i32x, i32x, i32x, i32x, i32x, void *) override { return 1; }
    void m_fn_vFlip() override {}
    void m_fn_vExecuteDisplayList(DLC_SDisplayCommand *_poHead) override;

    std::vector<i32x> m_fn_oTypes(bool _bWithCallList = false) const;
    void m_fn_vClear() { m_oCommands.clear(); }
    // The buffer handed out for a list's locked vertices or indices (empty when never locked).
    std::vector<ui8x> *m_fn_poVertexBuffer(const DLC_CIndexedTriangleList *_poList);

    std::vector<DLC_SRecordedCommand> m_oCommands;
    i32x m_bHasWorldMatrix = 1; // 0: the query answers null, as the engine device does
    CMatrix m_oWorldMatrix;     // follows command 35
    i32x m_iClosingFlag = 1;
    i32x m_iImposterSetting = 1;
    i32x m_iNextTextureHandle = 1;
    i32x m_bCallBufferHooks = 1; // command 85 runs the list's buffer hook (field 20) first

private:
    void m_fn_vExecute(DLC_SDisplayCommand *_poCommand, i32x _iDepth);
    std::map<const DLC_CIndexedTriangleList *, std::unique_ptr<std::vector<ui8x>>> m_oVertexBuffers;
    std::map<const DLC_CIndexedTriangleList *, std::unique_ptr<std::vector<ui16x>>> m_oIndexBuffers;
    const DLC_CIndexedTriangleList *m_poVertexSource = nullptr;
};
