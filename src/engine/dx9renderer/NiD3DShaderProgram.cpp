// Shader programs: code, Direct3D handles and the two ways of setting constants.
#include "engine/dx9renderer/NiD3DShaderProgram.h"
#include "engine/dx9renderer/NiD3DProgramFactory.h"
#include "engine/dx9renderer/NiD3DShaderConstantMapEntry.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include <algorithm>
#include <cstring>

namespace
{
// The engine's debug-output hook: nothing shows these texts.
void fn_vDebugOutput(const char *, ...) {}

// Bone-matrix mappings go to the program transposed.
bool fn_bIsBoneMapping(const NiD3DShaderConstantMapEntry *_pkEntry)
{
    // Both ends of the range count: a defined entry with mapping 33 or 36 qualifies, one with 32
    // or 37 does not, and an undefined entry never does.
    ui32x uiMapping = _pkEntry->GetShaderMapping();
    return _pkEntry->IsDefined() && uiMapping >= 33 && uiMapping <= 36;
}
} // namespace

// Device, renderer and render state are read from the program creator once, at construction. A
// program made while the creator has none keeps the nulls, and its constant setters then return
// false.
NiD3DShaderProgram::NiD3DShaderProgram()
    : m_pkDevice(NiD3DProgramCreator::GetD3DDevice()), m_pkRenderer(NiD3DProgramCreator::GetD3DRenderer()),
      m_pkRenderState(NiD3DProgramCreator::GetD3DRenderState())
{
    // Only the device is counted; this reference is the one the destructor gives back.
    if (m_pkDevice)
        m_pkDevice->AddRef();
}

// Derived destructors have run by now and dealt with the Direct3D handle and constant table, so
// the device reference is the last thing to go.
NiD3DShaderProgram::~NiD3DShaderProgram()
{
    delete[] m_pcName;
    delete[] m_pcProgramFile;
    delete[] m_pucCode;
    if (m_pkDevice)
        m_pkDevice->Release();
}

// The stored renderer is uncounted and may have been replaced or destroyed since construction. It
// is therefore only compared with the creator's current renderer, never dereferenced, and null
// tells the caller to release its handle itself.
NiDX9Renderer *NiD3DShaderProgram::GetLinkedRenderer() const
{
    return m_pkRenderer && m_pkRenderer == NiD3DProgramCreator::GetD3DRenderer() ? m_pkRenderer : nullptr;
}

void NiD3DShaderProgram::SetName(const char *_pcName)
{
    NiD3DShaderFactory::SetOwnedString(m_pcName, _pcName);
}

void NiD3DShaderProgram::SetShaderProgramName(const char *_pcFile)
{
    NiD3DShaderFactory::SetOwnedString(m_pcProgramFile, _pcFile);
}

// Takes a private copy of the code. The old buffer is freed before the copy, so the source must
// not point into the program's present code.
void NiD3DShaderProgram::SetCode(ui32x _uiSize, const void *_pvCode)
{
    delete[] m_pucCode;
    // Pointer and size are reset together before the early return, so null or zero-sized input
    // leaves a program with no code rather than a dangling pointer.
    m_pucCode = nullptr;
    m_uiCodeSize = 0;
    if (!_pvCode || !_uiSize)
        return;
    m_pucCode = new ui8x[_uiSize];
    std::memcpy(m_pucCode, _pvCode, _uiSize);
    m_uiCodeSize = _uiSize;
}

// The four setters here refuse. A pixel program overrides only the pixel pair and a vertex program
// only the vertex pair, so setting a constant of the wrong kind returns false.
bool NiD3DShaderProgram::SetVertexShaderConstant(NiD3DShaderConstantMapEntry *, const void *, ui32x)
{
    return false;
}

bool NiD3DShaderProgram::SetVertexShaderConstantArray(NiD3DShaderConstantMapEntry *, const void *, ui32x, ui32x, const ui16x *)
{
    return false;
}

bool NiD3DShaderProgram::SetPixelShaderConstant(NiD3DShaderConstantMapEntry *, const void *, ui32x)
{
    return false;
}

bool NiD3DShaderProgram::SetPixelShaderConstantArray(NiD3DShaderConstantMapEntry *, const void *, ui32x, ui32x, const ui16x *)
{
    return false;
}

// Sets constants by register number through the render state's constant manager. The count is in
// registers, not in elements or bytes.
bool NiD3DShaderProgram::SetRegisters(bool _bVertex, NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData, ui32x _uiCount)
{
    // A negative register means there is nowhere to write. It has to be caught here, because the
    // cast to unsigned below would turn it into a huge register number.
    if (!_pkEntry || !m_pkRenderState || _pkEntry->GetShaderRegister() < 0)
        return false;
    // Data from the caller wins; without it the entry's own value is used.
    const void *pvData = _pvData ? _pvData : _pkEntry->GetDataSource();
    if (!pvData)
        return false;
    // A count of zero means the entry's own register count, and at least one register.
    ui32x uiCount = _uiCount ? _uiCount : std::max(1u, _pkEntry->GetRegisterCount());
    ui32x uiType = _pkEntry->GetValueType();
    ui32x uiPer = NiD3DShaderConstantMapEntry::GetRegistersPerElement(uiType);
    NiD3DShaderConstantManager *pkManager = m_pkRenderState->GetConstantManager();
    ui32x uiRegister = ui32x(_pkEntry->GetShaderRegister());
    // A bool register is one word, the others four.
    ui32x uiWordsPerRegister = uiType == NiD3DShaderConstantMapEntry::VT_BOOL ? 1 : 4;
    // Chooses among the six manager calls by value type and program kind. The words are only
    // reinterpreted, not converted, so unsigned-int entries must hold integer bits and float
    // entries float bits.
    auto fnWrite = [&](ui32x _uiFirst, const ui32x *_puiWords, ui32x _uiRegisters) {
        if (uiType == NiD3DShaderConstantMapEntry::VT_BOOL)
            return _bVertex ? pkManager->SetVertexShaderConstantB(_uiFirst, reinterpret_cast<const BOOL *>(_puiWords), _uiRegisters)
                            : pkManager->SetPixelShaderConstantB(_uiFirst, reinterpret_cast<const BOOL *>(_puiWords), _uiRegisters);
        if (uiType == NiD3DShaderConstantMapEntry::VT_UNSIGNEDINT)
            return _bVertex ? pkManager->SetVertexShaderConstantI(_uiFirst, reinterpret_cast<const i32x *>(_puiWords), _uiRegisters)
                            : pkManager->SetPixelShaderConstantI(_uiFirst, reinterpret_cast<const i32x *>(_puiWords), _uiRegisters);
        return _bVertex ? pkManager->SetVertexShaderConstantF(_uiFirst, reinterpret_cast<const f32x *>(_puiWords), _uiRegisters)
                        : pkManager->SetPixelShaderConstantF(_uiFirst, reinterpret_cast<const f32x *>(_puiWords), _uiRegisters);
    };
    const ui32x *puiWords = static_cast<const ui32x *>(pvData);
    // Exactly one element goes out in a single call, without the loop.
    if (uiCount == uiPer)
        return fnWrite(uiRegister, puiWords, uiCount);
    // Other counts are written element by element, the last write possibly shorter. With 4
    // registers per element, a count of 10 and first register 20, the writes are 4 registers at
    // 20, 4 at 24 and 2 at 28, read from words 0, 16 and 32.
    for (ui32x uiDone = 0; uiDone < uiCount; uiDone += uiPer)
    {
        ui32x uiNow = std::min(uiPer, uiCount - uiDone);
        // The first refused write ends the loop; the registers written before it keep their new
        // values.
        if (!fnWrite(uiRegister + uiDone, puiWords + uiDone * uiWordsPerRegister, uiNow))
            return false;
    }
    return true;
}

// Writes a run of matrices to consecutive registers, optionally picking them from the data by
// index. Here the count is in matrices, while SetRegisters counts registers.
bool NiD3DShaderProgram::SetRegisterArray(bool _bVertex, NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData, ui32x _uiCount,
                                          ui32x _uiRegistersPerElement, const ui16x *_pusIndices)
{
    // There is no fallback to the entry's own data here: the caller has to supply the array.
    if (!_pkEntry || !_pvData || !m_pkRenderState || _pkEntry->GetShaderRegister() < 0)
        return false;
    ui32x uiType = _pkEntry->GetValueType();
    if (uiType != NiD3DShaderConstantMapEntry::VT_MATRIX3 && uiType != NiD3DShaderConstantMapEntry::VT_MATRIX4)
        return false;
    // A non-zero value from the caller replaces the type's own size. It serves both as the stride
    // in the source and as the number of registers written for each matrix.
    ui32x uiPer = _uiRegistersPerElement ? _uiRegistersPerElement : NiD3DShaderConstantMapEntry::GetRegistersPerElement(uiType);
    NiD3DShaderConstantManager *pkManager = m_pkRenderState->GetConstantManager();
    const f32x *pfData = static_cast<const f32x *>(_pvData);
    ui32x uiRegister = ui32x(_pkEntry->GetShaderRegister());
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        ui32x uiElement = _pusIndices ? _pusIndices[ui] : ui;
        // Indices choose the source while destinations stay packed. With indices 5 and 2, 3
        // registers per matrix and first register 10, matrix 5 is read from float 60 into
        // registers 10 to 12, and matrix 2 from float 24 into 13 to 15.
        const f32x *pfElement = pfData + size_t(uiElement) * uiPer * 4;
        bool bOk = _bVertex ? pkManager->SetVertexShaderConstantF(uiRegister + ui * uiPer, pfElement, uiPer)
                            : pkManager->SetPixelShaderConstantF(uiRegister + ui * uiPer, pfElement, uiPer);
        if (!bOk)
            return false;
    }
    return true;
}

// Sets a constant by variable name through the D3DX constant table, which finds the registers
// itself, so the entry's register number is not consulted.
bool NiD3DShaderProgram::SetNamed(ID3DXConstantTable *_pkTable, bool _bVertex, NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData,
                                  ui32x _uiCount)
{
    if (!_pkTable || !m_pkDevice || !_pkEntry)
        return false;
    // An entry without a variable name is looked up under its key. If that is missing too, the
    // handle stays null and the call fails like an unknown variable.
    const char *pcVariable = _pkEntry->GetVariableName() ? _pkEntry->GetVariableName() : _pkEntry->GetKey();
    D3DXHANDLE hConstant = pcVariable ? _pkTable->GetConstantByName(nullptr, pcVariable) : nullptr;
    if (!hConstant)
    {
        fn_vDebugOutput(_bVertex ? "NiD3DHLSLVertexShader::SetVertexShaderConstant - %s - variable %s not found\n"
                                 : "NiD3DHLSLPixelShader::SetPixelShaderConstant - %s - variable %s not found\n",
                        GetName(), pcVariable);
        return false;
    }
    const void *pvData = _pvData ? _pvData : _pkEntry->GetDataSource();
    if (!pvData)
        return false;
    // Values handed in are in register form (16 bytes a register); an entry's own data may be
    // shorter: never read past it.
    ui32x uiRegisters = _uiCount ? _uiCount : std::max(1u, _pkEntry->GetRegisterCount());
    // Caller data is taken to be 16 bytes for each register: a count of 4 promises 64 readable
    // bytes. The entry's own data is limited by its recorded size.
    ui32x uiAvailable = _pvData ? uiRegisters * 16 : _pkEntry->GetDataSize();
    // Zeroing first gives missing bytes a defined value: a 12-byte entry value copied into a
    // 16-byte vector leaves the last component 0.
    auto fnCopy = [&](void *_pvOut, ui32x _uiBytes) {
        std::memset(_pvOut, 0, _uiBytes);
        std::memcpy(_pvOut, pvData, std::min(_uiBytes, uiAvailable));
    };
    HRESULT hr;
    switch (_pkEntry->GetValueType())
    {
    case NiD3DShaderConstantMapEntry::VT_MATRIX3:
    case NiD3DShaderConstantMapEntry::VT_MATRIX4:
    {
        D3DXMATRIX kMatrix;
        // A three-register matrix supplies 48 bytes, three rows of four floats; a full one
        // supplies 64.
        fnCopy(&kMatrix, _pkEntry->GetValueType() == NiD3DShaderConstantMapEntry::VT_MATRIX3 ? 48 : 64);
        // Only vertex programs transpose bone matrices; the same mapping on a pixel program is set
        // as it stands.
        hr = _bVertex && fn_bIsBoneMapping(_pkEntry) ? _pkTable->SetMatrixTranspose(m_pkDevice, hConstant, &kMatrix)
                                                     : _pkTable->SetMatrix(m_pkDevice, hConstant, &kMatrix);
        break;
    }
    // These types all travel as one four-float vector, so caller data must fill a whole register
    // of 16 bytes even for a two-component point.
    case NiD3DShaderConstantMapEntry::VT_POINT2:
    case NiD3DShaderConstantMapEntry::VT_POINT3:
    case NiD3DShaderConstantMapEntry::VT_POINT4:
    case NiD3DShaderConstantMapEntry::VT_COLOR:
    {
        D3DXVECTOR4 kVector;
        fnCopy(&kVector, 16);
        hr = _pkTable->SetVector(m_pkDevice, hConstant, &kVector);
        break;
    }
    case NiD3DShaderConstantMapEntry::VT_FLOAT:
    {
        f32x f;
        fnCopy(&f, 4);
        hr = _pkTable->SetFloat(m_pkDevice, hConstant, f);
        break;
    }
    // The four bytes are taken as a signed integer, since the table's SetInt is the call used for
    // unsigned values as well.
    case NiD3DShaderConstantMapEntry::VT_UNSIGNEDINT:
    {
        i32x i;
        fnCopy(&i, 4);
        hr = _pkTable->SetInt(m_pkDevice, hConstant, i);
        break;
    }
    case NiD3DShaderConstantMapEntry::VT_BOOL:
    {
        BOOL b;
        fnCopy(&b, 4);
        hr = _pkTable->SetBool(m_pkDevice, hConstant, b);
        break;
    }
    default:
        return false;
    }
    return SUCCEEDED(hr);
}

// Array form of SetNamed for matrices. The whole array goes to the table in one call, so unlike
// SetRegisterArray it has no loop that can stop half way.
bool NiD3DShaderProgram::SetNamedArray(ID3DXConstantTable *_pkTable, bool _bVertex, NiD3DShaderConstantMapEntry *_pkEntry,
                                       const void *_pvData, ui32x _uiCount, const ui16x *_pusIndices)
{
    if (!_pkTable || !m_pkDevice || !_pkEntry || !_pvData)
        return false;
    ui32x uiType = _pkEntry->GetValueType();
    if (uiType != NiD3DShaderConstantMapEntry::VT_MATRIX3 && uiType != NiD3DShaderConstantMapEntry::VT_MATRIX4)
        return false;
    const char *pcVariable = _pkEntry->GetVariableName() ? _pkEntry->GetVariableName() : _pkEntry->GetKey();
    D3DXHANDLE hConstant = pcVariable ? _pkTable->GetConstantByName(nullptr, pcVariable) : nullptr;
    if (!hConstant)
    {
        fn_vDebugOutput(_bVertex ? "NiD3DHLSLVertexShader::SetVertexShaderConstantArray - %s - variable %s not found\n"
                                 : "NiD3DHLSLPixelShader::SetPixelShaderConstantArray - %s - variable %s not found\n",
                        GetName(), pcVariable);
        return false;
    }
    bool bTranspose = _bVertex && fn_bIsBoneMapping(_pkEntry);
    // The source stride comes from the value type alone; the HLSL overrides ignore the
    // registers-per-element argument of their callers.
    ui32x uiPer = NiD3DShaderConstantMapEntry::GetRegistersPerElement(uiType);
    const f32x *pfData = static_cast<const f32x *>(_pvData);
    auto fnMatrix = [&](ui32x _uiElement) {
        // Starts from zero because a three-register matrix fills only 48 of the 64 bytes, leaving
        // the fourth row 0.
        D3DXMATRIX kMatrix = {};
        std::memcpy(&kMatrix, pfData + size_t(_uiElement) * uiPer * 4, uiPer * 16);
        return kMatrix;
    };
    // Element i of the variable takes element indices[i] of the data: gathered, then one array
    // call sets them all.
    std::vector<D3DXMATRIX> kMatrices(_uiCount);
    // With indices 4 and 1, matrix 4 of the data becomes element 0 of the variable and matrix 1
    // becomes element 1. Without indices the data is taken in order.
    for (ui32x ui = 0; ui < _uiCount; ui++)
        kMatrices[ui] = fnMatrix(_pusIndices ? _pusIndices[ui] : ui);
    // The transpose choice is made once for the array, since all its elements belong to the same
    // entry.
    HRESULT hr = bTranspose ? _pkTable->SetMatrixTransposeArray(m_pkDevice, hConstant, kMatrices.data(), _uiCount)
                            : _pkTable->SetMatrixArray(m_pkDevice, hConstant, kMatrices.data(), _uiCount);
    return SUCCEEDED(hr);
}

// ---- pixel programs ----

NiD3DPixelShader::~NiD3DPixelShader()
{
    // The program leaves the factory's registry before its handle goes. The factory itself may
    // already be gone at shutdown, hence the null check.
    if (NiD3DProgramFactory *pkFactory = NiD3DProgramFactory::GetInstance())
        pkFactory->RemovePixelShader(this);
    if (m_pkHandle)
    {
        // A renderer that is still current gets to purge the handle itself; otherwise the
        // reference is released directly.
        if (NiDX9Renderer *pkRenderer = GetLinkedRenderer())
            pkRenderer->PurgePixelShader(this);
        else
            m_pkHandle->Release();
    }
    m_pkHandle = nullptr;
}

bool NiD3DPixelShader::SetPixelShaderConstant(NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData, ui32x _uiCount)
{
    return SetRegisters(false, _pkEntry, _pvData, _uiCount);
}

bool NiD3DPixelShader::SetPixelShaderConstantArray(NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData, ui32x _uiCount,
                                                   ui32x _uiRegistersPerElement, const ui16x *_pusIndices)
{
    return SetRegisterArray(false, _pkEntry, _pvData, _uiCount, _uiRegistersPerElement, _pusIndices);
}

// Gives up the Direct3D handle but keeps the program object, its names and its code, so that
// RecreateRendererData can be called later. Without a handle there is nothing to do.
void NiD3DPixelShader::DestroyRendererData()
{
    if (!m_pkHandle)
        return;
    if (NiDX9Renderer *pkRenderer = GetLinkedRenderer())
    {
        pkRenderer->PurgePixelShader(this);
    }
    else
    {
        // With no linked renderer to purge it, the handle is released here and cleared, so that
        // the destructor does not release it again.
        m_pkHandle->Release();
        m_pkHandle = nullptr;
    }
}

bool NiD3DPixelShader::RecreateRendererData()
{
    return NiD3DProgramFactory::RecreatePixelShader(this);
}

NiD3DHLSLPixelShader::~NiD3DHLSLPixelShader()
{
    delete[] m_pcEntryPoint;
    delete[] m_pcTarget;
    // Releases the table reference; the base destructor runs after this and deals with the handle.
    SetConstantTable(nullptr);
}

bool NiD3DHLSLPixelShader::SetPixelShaderConstant(NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData, ui32x _uiCount)
{
    return SetNamed(m_pkTable, false, _pkEntry, _pvData, _uiCount);
}

// The registers-per-element argument is left unnamed because SetNamedArray works out the stride
// from the entry's type.
bool NiD3DHLSLPixelShader::SetPixelShaderConstantArray(NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData, ui32x _uiCount, ui32x,
                                                       const ui16x *_pusIndices)
{
    return SetNamedArray(m_pkTable, false, _pkEntry, _pvData, _uiCount, _pusIndices);
}

// The table goes together with the handle. Until a new table is set, both constant setters of this
// class return false.
void NiD3DHLSLPixelShader::DestroyRendererData()
{
    SetConstantTable(nullptr);
    NiD3DPixelShader::DestroyRendererData();
}

bool NiD3DHLSLPixelShader::RecreateRendererData()
{
    return NiD3DProgramFactory::RecreatePixelShader(this);
}

void NiD3DHLSLPixelShader::SetEntryPoint(const char *_pc)
{
    NiD3DShaderFactory::SetOwnedString(m_pcEntryPoint, _pc);
}

void NiD3DHLSLPixelShader::SetShaderTarget(const char *_pc)
{
    NiD3DShaderFactory::SetOwnedString(m_pcTarget, _pc);
}

// The program holds one counted reference to its table; null just drops the current one.
void NiD3DHLSLPixelShader::SetConstantTable(ID3DXConstantTable *_pkTable)
{
    // Adding the new reference first keeps the table alive when the same one is set again.
    if (_pkTable)
        _pkTable->AddRef();
    if (m_pkTable)
        m_pkTable->Release();
    m_pkTable = _pkTable;
}

// ---- vertex programs ----

NiD3DVertexShader::~NiD3DVertexShader()
{
    // Same order as for pixel programs: out of the registry first, then the handle, through the
    // renderer if it is still the current one.
    if (NiD3DProgramFactory *pkFactory = NiD3DProgramFactory::GetInstance())
        pkFactory->RemoveVertexShader(this);
    if (m_pkHandle)
    {
        if (NiDX9Renderer *pkRenderer = GetLinkedRenderer())
            pkRenderer->PurgeVertexShader(this);
        else
            m_pkHandle->Release();
    }
    m_pkHandle = nullptr;
}

// Register form for vertex programs; the true flag selects the vertex calls of the constant
// manager.
bool NiD3DVertexShader::SetVertexShaderConstant(NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData, ui32x _uiCount)
{
    return SetRegisters(true, _pkEntry, _pvData, _uiCount);
}

bool NiD3DVertexShader::SetVertexShaderConstantArray(NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData, ui32x _uiCount,
                                                     ui32x _uiRegistersPerElement, const ui16x *_pusIndices)
{
    return SetRegisterArray(true, _pkEntry, _pvData, _uiCount, _uiRegistersPerElement, _pusIndices);
}

// Does nothing without a handle, so repeated calls are harmless once it has been cleared.
void NiD3DVertexShader::DestroyRendererData()
{
    if (!m_pkHandle)
        return;
    if (NiDX9Renderer *pkRenderer = GetLinkedRenderer())
    {
        pkRenderer->PurgeVertexShader(this);
    }
    else
    {
        m_pkHandle->Release();
        m_pkHandle = nullptr;
    }
}

bool NiD3DVertexShader::RecreateRendererData()
{
    return NiD3DProgramFactory::RecreateVertexShader(this);
}

NiD3DHLSLVertexShader::~NiD3DHLSLVertexShader()
{
    delete[] m_pcEntryPoint;
    delete[] m_pcTarget;
    // Must happen here, as the base destructor knows nothing of the table.
    SetConstantTable(nullptr);
}

// Goes by variable name instead of by register, and passes true so that bone matrices are
// transposed.
bool NiD3DHLSLVertexShader::SetVertexShaderConstant(NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData, ui32x _uiCount)
{
    return SetNamed(m_pkTable, true, _pkEntry, _pvData, _uiCount);
}

bool NiD3DHLSLVertexShader::SetVertexShaderConstantArray(NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData, ui32x _uiCount,
                                                         ui32x, const ui16x *_pusIndices)
{
    return SetNamedArray(m_pkTable, true, _pkEntry, _pvData, _uiCount, _pusIndices);
}

// Drops the table before the base class gives up the handle; constants cannot be set by name again
// until SetConstantTable supplies another.
void NiD3DHLSLVertexShader::DestroyRendererData()
{
    SetConstantTable(nullptr);
    NiD3DVertexShader::DestroyRendererData();
}

bool NiD3DHLSLVertexShader::RecreateRendererData()
{
    return NiD3DProgramFactory::RecreateVertexShader(this);
}

void NiD3DHLSLVertexShader::SetEntryPoint(const char *_pc)
{
    NiD3DShaderFactory::SetOwnedString(m_pcEntryPoint, _pc);
}

void NiD3DHLSLVertexShader::SetShaderTarget(const char *_pc)
{
    NiD3DShaderFactory::SetOwnedString(m_pcTarget, _pc);
}

// Counted like its pixel counterpart: the new table gains a reference before the old one loses its
// own, so setting the same table twice is harmless.
void NiD3DHLSLVertexShader::SetConstantTable(ID3DXConstantTable *_pkTable)
{
    if (_pkTable)
        _pkTable->AddRef();
    if (m_pkTable)
        m_pkTable->Release();
    m_pkTable = _pkTable;
}
