// The program factory, the creator registry and the three program creators.
#include "engine/dx9renderer/NiD3DProgramFactory.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include "platform/Plat_Path.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace
{
// The cast to an unsigned byte matters because tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string fn_kLower(const std::string &_rk)
{
    std::string k = _rk;
    for (char &c : k)
        c = char(std::tolower(ui8x(c)));
    return k;
}

bool fn_bIsFile(const char *_pcPath)
{
    // Null and empty names are sorted out before the platform calls see them, and a directory of
    // the same name does not count as a file.
    return _pcPath && *_pcPath && Plat_fn_bFileExists(_pcPath) && !Plat_fn_bIsDirectory(_pcPath);
}

// The device reads a program up to its end token: code from a file must hold one.
bool fn_bHasEndToken(const std::vector<ui8x> &_rkCode)
{
    // Tokens are four bytes wide, so the scan moves in steps of four and ignores a shorter tail:
    // in 10 bytes it looks at offsets 0 and 4. The copy through memcpy avoids relying on the
    // alignment of the byte vector.
    for (size_t u = 0; u + 4 <= _rkCode.size(); u += 4)
    {
        ui32x uiToken;
        std::memcpy(&uiToken, _rkCode.data() + u, 4);
        if (uiToken == 0x0000FFFFu)
            return true;
    }
    return false;
}

// The bytes are copied, so the caller can release the D3DX buffer straight afterwards.
std::vector<ui8x> fn_kFromBuffer(ID3DXBuffer *_pkBuffer)
{
    const ui8x *puc = static_cast<const ui8x *>(_pkBuffer->GetBufferPointer());
    return std::vector<ui8x>(puc, puc + _pkBuffer->GetBufferSize());
}

// Error texts from D3DX are not always terminated.
std::string fn_kErrorString(ID3DXBuffer *_pkErrors)
{
    // No buffer and an empty buffer both give an empty string, which the callers turn into their
    // "NONE REPORTED" message.
    if (!_pkErrors || !_pkErrors->GetBufferSize())
        return std::string();
    const char *pc = static_cast<const char *>(_pkErrors->GetBufferPointer());
    // The search for the terminator stops at the buffer's size, so an unterminated text is taken
    // whole and not read past its end.
    size_t uLength = strnlen(pc, _pkErrors->GetBufferSize());
    return std::string(pc, uLength);
}

void fn_vRelease(IUnknown *_pk)
{
    if (_pk)
        _pk->Release();
}
} // namespace

// ---- renderer link and registry ----

void NiD3DProgramCreator::SetD3DRenderer(NiDX9Renderer *_pkRenderer)
{
    // The device is shared by all creators through static members. As the new one is counted
    // before the old one is released, passing the current renderer again keeps the device alive.
    IDirect3DDevice9 *pkDevice = _pkRenderer ? _pkRenderer->GetD3DDevice() : nullptr;
    if (pkDevice)
        pkDevice->AddRef();
    if (ms_pkDevice)
        ms_pkDevice->Release();
    ms_pkDevice = pkDevice;
    ms_pkRenderer = _pkRenderer;
    ms_pkRenderState = _pkRenderer ? _pkRenderer->GetRenderState() : nullptr;
}

// The map is made on first use, so a creator can register without an earlier set-up call. Calling
// this again keeps the entries already there.
void NiD3DProgramCreator::CreateRegistry()
{
    if (!ms_pkRegistry)
        ms_pkRegistry = new std::map<std::string, NiD3DProgramCreator *>;
}

// Just the map goes; the creators it points to are not deleted. With the pointer cleared, lookups
// return null and a later registration starts a new map.
void NiD3DProgramCreator::DestroyRegistry()
{
    delete ms_pkRegistry;
    ms_pkRegistry = nullptr;
}

bool NiD3DProgramCreator::RegisterProgramCreator(const char *_pcExtension, NiD3DProgramCreator *_pkCreator)
{
    // Extensions are given without the dot, "hlsl" and not ".hlsl", because GetProgramCreator
    // searches with the text after the dot. Anything containing a dot is refused.
    if (!_pcExtension || std::strchr(_pcExtension, '.'))
        return false;
    CreateRegistry();
    // At most 256 characters are read. The key is stored in lower case to make lookups ignore
    // case, and registering an extension again replaces its creator.
    std::string kExtension(_pcExtension, strnlen(_pcExtension, 256));
    (*ms_pkRegistry)[fn_kLower(kExtension)] = _pkCreator;
    return true;
}

void NiD3DProgramCreator::UnregisterProgramCreator(NiD3DProgramCreator *_pkCreator)
{
    // One creator may serve several extensions, so all entries that point to it are removed.
    if (ms_pkRegistry)
        std::erase_if(*ms_pkRegistry, [_pkCreator](const auto &rk) { return rk.second == _pkCreator; });
}

NiD3DProgramCreator *NiD3DProgramCreator::GetProgramCreator(const char *_pcFile)
{
    if (!ms_pkRegistry || !_pcFile)
        return nullptr;
    // The text after the last dot decides: "sky.v2.HLSL" looks up "hlsl". A name without a dot is
    // itself taken as the extension, so a bare "hlsl" finds the same creator.
    const char *pcDot = std::strrchr(_pcFile, '.');
    std::string kExtension = fn_kLower(pcDot ? pcDot + 1 : _pcFile);
    auto kIt = ms_pkRegistry->find(kExtension);
    return kIt == ms_pkRegistry->end() ? nullptr : kIt->second;
}

// ---- creation from code ----

NiD3DVertexShader *NiD3DProgramCreator::MakeVertexShader(NiD3DVertexShader *_pkProgram, const std::vector<ui8x> &_rkCode,
                                                         const char *_pcName, const char *_pcFile, IDirect3DVertexDeclaration9 *_pkDecl,
                                                         ui32x _uiUsage, bool _bSoftwareVP)
{
    IDirect3DVertexShader9 *pkHandle = nullptr;
    // The order of the tests matters: the device must exist before it is used, and the end token
    // must be found before the device walks through the code. A call that succeeds but gives no
    // handle counts as a failure too.
    if (!ms_pkDevice || !fn_bHasEndToken(_rkCode) ||
        FAILED(ms_pkDevice->CreateVertexShader(reinterpret_cast<const DWORD *>(_rkCode.data()), &pkHandle)) || !pkHandle)
    {
        NiShaderFactory::ReportError(1, false, "Failed CreateVertexShader call on %s\n", _pcName ? _pcName : "");
        // The program passed in belongs to this method until it is returned, so on failure it is
        // deleted here and callers must not touch it again.
        delete _pkProgram;
        return nullptr;
    }
    _pkProgram->SetName(_pcName);
    _pkProgram->SetShaderProgramName(_pcFile);
    // The code is stored with the program because RecreateVertexShader builds a new handle from it
    // without going back to the file.
    _pkProgram->SetCode(ui32x(_rkCode.size()), _rkCode.data());
    // The factory asks this creator when the program has to be made again, which lets an HLSL
    // program also renew its constant table.
    _pkProgram->SetCreator(this);
    _pkProgram->SetShaderHandle(pkHandle);
    _pkProgram->SetVertexDeclaration(_pkDecl);
    _pkProgram->SetUsage(_uiUsage);
    _pkProgram->SetSoftwareVertexProcessing(_bSoftwareVP);
    return _pkProgram;
}

// Works as MakeVertexShader does, including the deletion of _pkProgram on failure. A pixel program
// has no declaration, usage or software-processing setting to store.
NiD3DPixelShader *NiD3DProgramCreator::MakePixelShader(NiD3DPixelShader *_pkProgram, const std::vector<ui8x> &_rkCode, const char *_pcName,
                                                       const char *_pcFile)
{
    IDirect3DPixelShader9 *pkHandle = nullptr;
    if (!ms_pkDevice || !fn_bHasEndToken(_rkCode) ||
        FAILED(ms_pkDevice->CreatePixelShader(reinterpret_cast<const DWORD *>(_rkCode.data()), &pkHandle)) || !pkHandle)
    {
        NiShaderFactory::ReportError(1, false, "Failed CreatePixelShader call on %s\n", _pcName ? _pcName : "");
        delete _pkProgram;
        return nullptr;
    }
    _pkProgram->SetName(_pcName);
    _pkProgram->SetShaderProgramName(_pcFile);
    _pkProgram->SetCode(ui32x(_rkCode.size()), _rkCode.data());
    _pkProgram->SetCreator(this);
    _pkProgram->SetShaderHandle(pkHandle);
    return _pkProgram;
}

// A program made again on the device from its stored code (after a reset).
template <class THandle, class TProgram, class TCreate>
static bool fn_bRecreateFromCode(TProgram *_pkProgram, bool _bDevice, TCreate _fnCreate)
{
    // A program without stored code cannot be rebuilt. The device test comes in as a flag and is
    // made before _fnCreate runs, since the callbacks use the device without checking it.
    if (!_pkProgram || !_bDevice || !_pkProgram->GetCode())
        return false;
    // The stored bytes are copied into a vector because the end-token check works on one.
    std::vector<ui8x> kCode(static_cast<const ui8x *>(_pkProgram->GetCode()),
                            static_cast<const ui8x *>(_pkProgram->GetCode()) + _pkProgram->GetCodeSize());
    THandle *pkHandle = nullptr;
    if (!fn_bHasEndToken(kCode) || FAILED(_fnCreate(reinterpret_cast<const DWORD *>(kCode.data()), &pkHandle)))
        return false;
    // The handle is replaced after a successful creation; the earlier returns leave the program as
    // it was.
    _pkProgram->SetShaderHandle(pkHandle);
    return true;
}

bool NiD3DProgramCreator::RecreateVertexShader(NiD3DVertexShader *_pkProgram)
{
    // The callback needs no capture because the device is a static member. It supplies the one
    // step that differs between vertex and pixel programs.
    return fn_bRecreateFromCode<IDirect3DVertexShader9>(
        _pkProgram, ms_pkDevice != nullptr,
        [](const DWORD *_pdwCode, IDirect3DVertexShader9 **_ppkHandle) { return ms_pkDevice->CreateVertexShader(_pdwCode, _ppkHandle); });
}

bool NiD3DProgramCreator::RecreatePixelShader(NiD3DPixelShader *_pkProgram)
{
    return fn_bRecreateFromCode<IDirect3DPixelShader9>(
        _pkProgram, ms_pkDevice != nullptr,
        [](const DWORD *_pdwCode, IDirect3DPixelShader9 **_ppkHandle) { return ms_pkDevice->CreatePixelShader(_pdwCode, _ppkHandle); });
}

// ---- HLSL ----

bool NiD3DHLSLProgramCreator::Compile(bool _bVertex, const char *_pcFile, const void *_pvBuffer, ui32x _uiSize, const char *&_rpcEntryPoint,
                                      const char *&_rpcTarget, std::vector<ui8x> &_rkCode, ID3DXConstantTable *&_rpkTable)
{
    // Entry point and target are references to the caller's pointers, so the defaults filled in
    // here are also what the caller later records in the program.
    if (!_rpcEntryPoint || !*_rpcEntryPoint)
        _rpcEntryPoint = "main";
    // Without a requested target the profile is asked from the device, so the code fits the
    // hardware in use. With no device the target becomes null and D3DX receives an empty string.
    if (!_rpcTarget || !*_rpcTarget)
        _rpcTarget = ms_pkDevice ? (_bVertex ? D3DXGetVertexShaderProfile(ms_pkDevice) : D3DXGetPixelShaderProfile(ms_pkDevice)) : nullptr;
    ID3DXBuffer *pkCode = nullptr, *pkErrors = nullptr;
    // Cleared first so that the early returns below leave the caller with null and not an old
    // pointer.
    _rpkTable = nullptr;
    HRESULT hr;
    std::string kPath;
    // A null file name selects the memory buffer as the source. The file-based callers therefore
    // turn a null name into an empty one, which ends in the file name error below and not in the
    // buffer branch.
    if (_pcFile)
    {
        if (!*_pcFile)
        {
            NiShaderFactory::ReportError(1, false, "Invalid shader file name\n");
            return false;
        }
        // The search gives the full path used for compiling, while messages keep the name the
        // caller asked for.
        if (!NiD3DProgramFactory::FindProgramFile(_pcFile, kPath))
        {
            NiShaderFactory::ReportError(1, false, "Failed to find shader program file %s\n", _pcFile);
            return false;
        }
        hr = D3DXCompileShaderFromFileA(kPath.c_str(), nullptr, nullptr, _rpcEntryPoint, _rpcTarget ? _rpcTarget : "", m_uiFlags, &pkCode,
                                        &pkErrors, &_rpkTable);
    }
    else
    {
        if (!_pvBuffer || !_uiSize)
        {
            NiShaderFactory::ReportError(1, false, "Invalid shader buffer\n");
            return false;
        }
        hr = D3DXCompileShader(static_cast<const char *>(_pvBuffer), _uiSize, nullptr, nullptr, _rpcEntryPoint, _rpcTarget ? _rpcTarget : "",
                               m_uiFlags, &pkCode, &pkErrors, &_rpkTable);
    }
    // Missing code is treated like a failed call, because the copy further down reads the buffer.
    if (FAILED(hr) || !pkCode)
    {
        std::string kError = fn_kErrorString(pkErrors);
        if (_pcFile)
            NiShaderFactory::ReportError(1, false, kError.empty() ? "Failed to compile shader %s in file %s\nError: NONE REPORTED\n"
                                                                  : "Failed to compile shader %s in file %s\nError: %s\n",
                                         _rpcEntryPoint, _pcFile, kError.c_str());
        else
            NiShaderFactory::ReportError(1, false, kError.empty() ? "Failed to assemble shader %s from memory\nError: NONE REPORTED\n"
                                                                  : "Failed to assemble shader %s from memory\nError: %s\n",
                                         _rpcEntryPoint, kError.c_str());
        // Each output may or may not have been filled by a failed call, so all three go through
        // the null-checking release. The table pointer is then reset, as the caller still holds
        // it.
        fn_vRelease(pkCode);
        fn_vRelease(pkErrors);
        fn_vRelease(_rpkTable);
        _rpkTable = nullptr;
        return false;
    }
    // From here on the code lives in the caller's vector, and the constant table is the one D3DX
    // object that remains for the caller to release.
    _rkCode = fn_kFromBuffer(pkCode);
    fn_vRelease(pkCode);
    // A successful compile can also deliver a message buffer, for instance with warnings, so it is
    // released on this path as well.
    fn_vRelease(pkErrors);
    return true;
}

NiD3DVertexShader *NiD3DHLSLProgramCreator::CreateVertexShaderFromFile(const char *_pcFile, const char *_pcName, const char *_pcEntryPoint,
                                                                       const char *_pcTarget, IDirect3DVertexDeclaration9 *_pkDecl,
                                                                       ui32x _uiUsage, bool _bSoftwareVP)
{
    std::vector<ui8x> kCode;
    ID3DXConstantTable *pkTable = nullptr;
    // Compile may change the entry point and target pointers, which is why the parameters
    // themselves are passed and used again below.
    if (!Compile(true, _pcFile ? _pcFile : "", nullptr, 0, _pcEntryPoint, _pcTarget, kCode, pkTable))
        return nullptr;
    // The downcast holds because MakeVertexShader returns the very object passed to it, or null.
    NiD3DHLSLVertexShader *pkProgram = static_cast<NiD3DHLSLVertexShader *>(
        MakeVertexShader(new NiD3DHLSLVertexShader, kCode, _pcName, _pcFile, _pkDecl, _uiUsage, _bSoftwareVP));
    if (pkProgram)
    {
        // Entry point and target are stored as Compile left them, so an omitted entry point is
        // recorded as "main".
        pkProgram->SetEntryPoint(_pcEntryPoint);
        pkProgram->SetShaderTarget(_pcTarget);
        pkProgram->SetConstantTable(pkTable);
    }
    // This method's reference to the table is dropped on both paths. When MakeVertexShader failed,
    // no program has received the table and this release is what keeps it from leaking.
    fn_vRelease(pkTable);
    return pkProgram;
}

NiD3DVertexShader *NiD3DHLSLProgramCreator::CreateVertexShaderFromBuffer(const void *_pvBuffer, ui32x _uiSize, const char *_pcName,
                                                                         const char *_pcEntryPoint, const char *_pcTarget,
                                                                         IDirect3DVertexDeclaration9 *_pkDecl, ui32x _uiUsage,
                                                                         bool _bSoftwareVP)
{
    std::vector<ui8x> kCode;
    ID3DXConstantTable *pkTable = nullptr;
    // The null file name makes Compile read the buffer. The program is likewise stored without a
    // file name.
    if (!Compile(true, nullptr, _pvBuffer, _uiSize, _pcEntryPoint, _pcTarget, kCode, pkTable))
        return nullptr;
    NiD3DHLSLVertexShader *pkProgram = static_cast<NiD3DHLSLVertexShader *>(
        MakeVertexShader(new NiD3DHLSLVertexShader, kCode, _pcName, nullptr, _pkDecl, _uiUsage, _bSoftwareVP));
    if (pkProgram)
    {
        pkProgram->SetEntryPoint(_pcEntryPoint);
        pkProgram->SetShaderTarget(_pcTarget);
        pkProgram->SetConstantTable(pkTable);
    }
    fn_vRelease(pkTable);
    return pkProgram;
}

// Takes the same path as the vertex version: compile, create the device shader, then attach the
// compile results. The false passed to Compile selects a pixel profile as the default target.
NiD3DPixelShader *NiD3DHLSLProgramCreator::CreatePixelShaderFromFile(const char *_pcFile, const char *_pcName, const char *_pcEntryPoint,
                                                                     const char *_pcTarget)
{
    std::vector<ui8x> kCode;
    ID3DXConstantTable *pkTable = nullptr;
    if (!Compile(false, _pcFile ? _pcFile : "", nullptr, 0, _pcEntryPoint, _pcTarget, kCode, pkTable))
        return nullptr;
    NiD3DHLSLPixelShader *pkProgram =
        static_cast<NiD3DHLSLPixelShader *>(MakePixelShader(new NiD3DHLSLPixelShader, kCode, _pcName, _pcFile));
    if (pkProgram)
    {
        pkProgram->SetEntryPoint(_pcEntryPoint);
        pkProgram->SetShaderTarget(_pcTarget);
        pkProgram->SetConstantTable(pkTable);
    }
    fn_vRelease(pkTable);
    return pkProgram;
}

// The memory variant of the pixel path; _uiSize counts bytes, and a null or empty buffer is
// refused by Compile before D3DX sees it.
NiD3DPixelShader *NiD3DHLSLProgramCreator::CreatePixelShaderFromBuffer(const void *_pvBuffer, ui32x _uiSize, const char *_pcName,
                                                                       const char *_pcEntryPoint, const char *_pcTarget)
{
    std::vector<ui8x> kCode;
    ID3DXConstantTable *pkTable = nullptr;
    if (!Compile(false, nullptr, _pvBuffer, _uiSize, _pcEntryPoint, _pcTarget, kCode, pkTable))
        return nullptr;
    NiD3DHLSLPixelShader *pkProgram =
        static_cast<NiD3DHLSLPixelShader *>(MakePixelShader(new NiD3DHLSLPixelShader, kCode, _pcName, nullptr));
    if (pkProgram)
    {
        pkProgram->SetEntryPoint(_pcEntryPoint);
        pkProgram->SetShaderTarget(_pcTarget);
        pkProgram->SetConstantTable(pkTable);
    }
    fn_vRelease(pkTable);
    return pkProgram;
}

// A recreated HLSL program gets a new constant table read from its stored code.
template <class THLSL, class TProgram> static void fn_vRenewConstantTable(TProgram *_pkProgram)
{
    ID3DXConstantTable *pkTable = nullptr;
    // The table is read out of the compiled code itself, so no source file is needed. If that
    // fails, the program keeps the table it had.
    if (SUCCEEDED(D3DXGetShaderConstantTable(static_cast<const DWORD *>(_pkProgram->GetCode()), &pkTable)))
    {
        // The creator works on the general program type, and just an HLSL program has a place for
        // the table. For another type the cast gives null and the table is released unused.
        if (auto *pkHLSL = dynamic_cast<THLSL *>(_pkProgram))
            pkHLSL->SetConstantTable(pkTable);
    }
    fn_vRelease(pkTable);
}

bool NiD3DHLSLProgramCreator::RecreateVertexShader(NiD3DVertexShader *_pkProgram)
{
    // The shader handle is made first, and without it the table is not touched. That call has also
    // checked the program and its code for null, which the table renewal relies on.
    if (!NiD3DProgramCreator::RecreateVertexShader(_pkProgram))
        return false;
    fn_vRenewConstantTable<NiD3DHLSLVertexShader>(_pkProgram);
    return true;
}

bool NiD3DHLSLProgramCreator::RecreatePixelShader(NiD3DPixelShader *_pkProgram)
{
    // The base call must succeed before the table is read, as in the vertex version.
    if (!NiD3DProgramCreator::RecreatePixelShader(_pkProgram))
        return false;
    fn_vRenewConstantTable<NiD3DHLSLPixelShader>(_pkProgram);
    return true;
}

// ---- assembly and binary ----

NiD3DVertexShader *NiD3DCodeProgramCreator::CreateVertexShaderFromFile(const char *_pcFile, const char *_pcName, const char *, const char *,
                                                                       IDirect3DVertexDeclaration9 *_pkDecl, ui32x _uiUsage, bool _bSoftwareVP)
{
    std::vector<ui8x> kCode;
    // Loading is the step that differs between the assembly and binary creators: one assembles
    // source text, the other takes the bytes as they are. Both report through the vector, and the
    // rest of the creation is common.
    if (!LoadShaderCodeFromFile(_pcFile, kCode))
        return nullptr;
    return MakeVertexShader(new NiD3DVertexShader, kCode, _pcName, _pcFile, _pkDecl, _uiUsage, _bSoftwareVP);
}

// Entry point and target are accepted for the shared signature but have no meaning for ready token
// code, so they stay unnamed.
NiD3DVertexShader *NiD3DCodeProgramCreator::CreateVertexShaderFromBuffer(const void *_pvBuffer, ui32x _uiSize, const char *_pcName,
                                                                         const char *, const char *, IDirect3DVertexDeclaration9 *_pkDecl,
                                                                         ui32x _uiUsage, bool _bSoftwareVP)
{
    std::vector<ui8x> kCode;
    if (!LoadShaderCodeFromBuffer(_pvBuffer, _uiSize, kCode))
        return nullptr;
    return MakeVertexShader(new NiD3DVertexShader, kCode, _pcName, nullptr, _pkDecl, _uiUsage, _bSoftwareVP);
}

// A failed load returns before the program object is allocated, so there is nothing to clean up.
NiD3DPixelShader *NiD3DCodeProgramCreator::CreatePixelShaderFromFile(const char *_pcFile, const char *_pcName, const char *, const char *)
{
    std::vector<ui8x> kCode;
    if (!LoadShaderCodeFromFile(_pcFile, kCode))
        return nullptr;
    return MakePixelShader(new NiD3DPixelShader, kCode, _pcName, _pcFile);
}

NiD3DPixelShader *NiD3DCodeProgramCreator::CreatePixelShaderFromBuffer(const void *_pvBuffer, ui32x _uiSize, const char *_pcName,
                                                                       const char *, const char *)
{
    std::vector<ui8x> kCode;
    if (!LoadShaderCodeFromBuffer(_pvBuffer, _uiSize, kCode))
        return nullptr;
    // Code from memory has no file to record, so the file name is null.
    return MakePixelShader(new NiD3DPixelShader, kCode, _pcName, nullptr);
}

bool NiD3DAsmProgramCreator::LoadShaderCodeFromFile(const char *_pcFile, std::vector<ui8x> &_rkCode)
{
    // Checked here because the name also goes into the messages below, which expect a real string.
    if (!_pcFile || !*_pcFile)
    {
        NiShaderFactory::ReportError(1, false, "Invalid shader file name\n");
        return false;
    }
    std::string kPath;
    if (!NiD3DProgramFactory::FindProgramFile(_pcFile, kPath))
    {
        NiShaderFactory::ReportError(1, false, "Failed to find shader program file %s\n", _pcFile);
        return false;
    }
    ID3DXBuffer *pkCode = nullptr, *pkErrors = nullptr;
    // Just the two lowest flag bits reach the assembler: flags of 6 arrive as 2. The HLSL
    // compiler, in contrast, gets the flags whole.
    HRESULT hr = D3DXAssembleShaderFromFileA(kPath.c_str(), nullptr, nullptr, m_uiFlags & 3, &pkCode, &pkErrors);
    if (FAILED(hr) || !pkCode)
    {
        std::string kError = fn_kErrorString(pkErrors);
        NiShaderFactory::ReportError(1, false, kError.empty() ? "Failed to assemble shader %s\nError: NONE REPORTED\n"
                                                              : "Failed to assemble shader %s\nError: %s\n",
                                     _pcFile, kError.c_str());
        fn_vRelease(pkCode);
        fn_vRelease(pkErrors);
        return false;
    }
    // The vector is written after success alone, so on failure the caller's code stays as it was
    // passed in.
    _rkCode = fn_kFromBuffer(pkCode);
    fn_vRelease(pkCode);
    fn_vRelease(pkErrors);
    return true;
}

// Differs from the file version in its source and messages. The text needs no terminator, since
// its length is passed to D3DX along with it.
bool NiD3DAsmProgramCreator::LoadShaderCodeFromBuffer(const void *_pvBuffer, ui32x _uiSize, std::vector<ui8x> &_rkCode)
{
    if (!_pvBuffer || !_uiSize)
    {
        NiShaderFactory::ReportError(1, false, "Invalid shader buffer\n");
        return false;
    }
    ID3DXBuffer *pkCode = nullptr, *pkErrors = nullptr;
    HRESULT hr = D3DXAssembleShader(static_cast<const char *>(_pvBuffer), _uiSize, nullptr, nullptr, m_uiFlags & 3, &pkCode, &pkErrors);
    if (FAILED(hr) || !pkCode)
    {
        std::string kError = fn_kErrorString(pkErrors);
        NiShaderFactory::ReportError(1, false, kError.empty() ? "Failed to assemble shader from memory\nError: NONE REPORTED\n"
                                                              : "Failed to assemble shader from memory\nError: %s\n",
                                     kError.c_str());
        fn_vRelease(pkCode);
        fn_vRelease(pkErrors);
        return false;
    }
    _rkCode = fn_kFromBuffer(pkCode);
    fn_vRelease(pkCode);
    fn_vRelease(pkErrors);
    return true;
}

bool NiD3DBinaryProgramCreator::LoadShaderCodeFromFile(const char *_pcFile, std::vector<ui8x> &_rkCode)
{
    std::string kPath;
    // The tests run from left to right, so the search is made with a non-empty name. All three
    // failures share one message, which is why a null name is replaced there.
    if (!_pcFile || !*_pcFile || !NiD3DProgramFactory::FindProgramFile(_pcFile, kPath))
    {
        NiShaderFactory::ReportError(1, false, "Invalid shader file %s\n", _pcFile ? _pcFile : "");
        return false;
    }
    // Binary mode is essential, as text mode on Windows would alter line-end bytes and stop at a
    // 0x1A byte inside the code.
    FILE *pf = Plat_fn_pfOpen(kPath.c_str(), "rb");
    if (!pf)
    {
        NiShaderFactory::ReportError(1, false, "Invalid shader file %s\n", _pcFile);
        return false;
    }
    i64x llSize = Plat_fn_llGetFileSize(kPath.c_str());
    // Accepts 1 byte up to one byte less than 1 GiB. This rules out an empty file and a negative
    // size, and keeps the later conversion of the size to ui32x from overflowing.
    bool bOk = llSize > 0 && llSize < (i64x(1) << 30);
    if (bOk)
    {
        _rkCode.assign(size_t(llSize), 0);
        // A short read counts as a failure, since the rest of the vector would still hold the
        // zeros it was filled with.
        bOk = std::fread(_rkCode.data(), 1, _rkCode.size(), pf) == _rkCode.size();
    }
    std::fclose(pf);
    // A partly read program is thrown away so that the caller cannot mistake it for code.
    if (!bOk)
        _rkCode.clear();
    return bOk;
}

bool NiD3DBinaryProgramCreator::LoadShaderCodeFromBuffer(const void *_pvBuffer, ui32x _uiSize, std::vector<ui8x> &_rkCode)
{
    if (!_pvBuffer || !_uiSize)
    {
        NiShaderFactory::ReportError(1, false, "Invalid shader buffer\n");
        return false;
    }
    const ui8x *puc = static_cast<const ui8x *>(_pvBuffer);
    // The bytes are copied, so the caller may free its buffer after the call. Their content is not
    // looked at here; the end-token check follows when the shader is made.
    _rkCode.assign(puc, puc + _uiSize);
    return true;
}

// ---- the factory ----

NiD3DProgramFactory *NiD3DProgramFactory::Create()
{
    // One factory serves the whole program, and a repeated call returns the existing one without
    // counting it again.
    if (!ms_pkFactory)
    {
        ms_pkFactory = new NiD3DProgramFactory;
        // This reference belongs to the static pointer and is the one Destroy gives back. A caller
        // that keeps the factory has to add its own.
        ms_pkFactory->AddReference();
    }
    return ms_pkFactory;
}

void NiD3DProgramFactory::Destroy()
{
    if (NiD3DProgramFactory *pk = ms_pkFactory)
    {
        // The static pointer is cleared before the reference is dropped, so code running during
        // the destruction finds no factory and not a half-destroyed one. If others still hold
        // references, the object lives on but the static methods no longer use it.
        ms_pkFactory = nullptr;
        pk->DropReference();
    }
}

NiD3DProgramFactory::~NiD3DProgramFactory()
{
    // Covers a factory whose last reference is dropped elsewhere than in Destroy. The comparison
    // protects a newer factory that may have taken its place by then.
    if (ms_pkFactory == this)
        ms_pkFactory = nullptr;
}

void NiD3DProgramFactory::SetProgramDirectory(const char *_pcDirectory)
{
    if (!_pcDirectory || !*_pcDirectory)
        return;
    std::string kDirectory = _pcDirectory;
    // Slashes are unified before the comparison, so "Data/Shaders" and "data\shaders" count as the
    // same directory. A trailing backslash is not removed and makes a separate entry.
    std::replace(kDirectory.begin(), kDirectory.end(), '/', '\\');
    std::string kLower = fn_kLower(kDirectory);
    for (const std::string &rk : m_kDirectories)
    {
        if (fn_kLower(rk) == kLower)
            return;
    }
    // Directories are searched from the front, so the latest addition takes precedence. One that
    // is already listed keeps its place, because the loop above returns first.
    m_kDirectories.push_front(kDirectory);
}

bool NiD3DProgramFactory::FindProgramFile(const char *_pcFile, std::string &_rkPath)
{
    if (!_pcFile || !*_pcFile)
        return false;
    // The name is tried as given before the directories, so a full path or one relative to the
    // working directory wins. It also works without a factory.
    if (fn_bIsFile(_pcFile))
    {
        _rkPath = _pcFile;
        return true;
    }
    if (!ms_pkFactory)
    {
        NiShaderFactory::ReportError(1, false, "No valid shader program factory\n");
        return false;
    }
    std::string kDrive, kDirectory, kFile, kExtension;
    // Just file name and extension are carried over to the search. With the directory
    // "Data\Shaders", the name "Fx\sky.vsh" is looked for as "Data\Shaders\sky.vsh".
    NiD3DShaderFactory::SplitPath(_pcFile, kDrive, kDirectory, kFile, kExtension);
    for (const std::string &rkDirectory : ms_pkFactory->m_kDirectories)
    {
        if (rkDirectory.empty())
        {
            NiShaderFactory::ReportError(1, false, "Invalid or no shader program directory\n");
            continue;
        }
        char cLast = rkDirectory.back();
        // A separator is added when the directory does not end in one. The extension is joined
        // directly, so SplitPath has to deliver it with its dot.
        std::string kPath = rkDirectory + (cLast == '/' || cLast == '\\' ? "" : "\\") + kFile + kExtension;
        if (fn_bIsFile(kPath.c_str()))
        {
            _rkPath = kPath;
            return true;
        }
        // A miss in one directory does not end the search, and the report passes true where the
        // final errors pass false. The overall failure is left to the caller to report.
        NiShaderFactory::ReportError(1, true, "Shader program file not found %s in directory %s\n", _pcFile, rkDirectory.c_str());
    }
    return false;
}

NiD3DVertexShader *NiD3DProgramFactory::CreateVertexShader(const char *_pcFile, const char *_pcName, const char *_pcEntryPoint,
                                                           const char *_pcTarget, IDirect3DVertexDeclaration9 *_pkDecl, ui32x _uiUsage,
                                                           bool _bSoftwareVP)
{
    if (!ms_pkFactory || !_pcFile || !*_pcFile)
        return nullptr;
    // The name is the key under which the program is shared, and the file name stands in when none
    // is given.
    const char *pcName = _pcName && *_pcName ? _pcName : _pcFile;
    // A program found by name is returned as it is; file, entry point, target and declaration are
    // not compared. Two entry points of one file therefore need different names, or the second
    // request gets the first program.
    if (NiD3DVertexShader *pkFound = ms_pkFactory->FindVertexShader(pcName))
        return pkFound;
    NiD3DProgramCreator *pkCreator = NiD3DProgramCreator::GetProgramCreator(_pcFile);
    // An extension without a registered creator gives null without a message, so creators have to
    // be registered before programs are requested.
    if (!pkCreator)
        return nullptr;
    NiD3DVertexShader *pkProgram = pkCreator->CreateVertexShaderFromFile(_pcFile, pcName, _pcEntryPoint, _pcTarget, _pkDecl, _uiUsage, _bSoftwareVP);
    // Just a finished program is entered, so a failed one is tried again on the next request.
    if (pkProgram && ms_pkFactory)
    {
        ms_pkFactory->m_kVertexShaders[pcName] = pkProgram;
        ms_pkFactory->AddProgramFile(_pcFile);
    }
    return pkProgram;
}

// Follows the same steps as CreateVertexShader but with its own map, so a vertex and a pixel
// program may share a name. Their file is then listed once, as AddProgramFile skips duplicates.
NiD3DPixelShader *NiD3DProgramFactory::CreatePixelShader(const char *_pcFile, const char *_pcName, const char *_pcEntryPoint,
                                                         const char *_pcTarget)
{
    if (!ms_pkFactory || !_pcFile || !*_pcFile)
        return nullptr;
    const char *pcName = _pcName && *_pcName ? _pcName : _pcFile;
    if (NiD3DPixelShader *pkFound = ms_pkFactory->FindPixelShader(pcName))
        return pkFound;
    NiD3DProgramCreator *pkCreator = NiD3DProgramCreator::GetProgramCreator(_pcFile);
    if (!pkCreator)
        return nullptr;
    NiD3DPixelShader *pkProgram = pkCreator->CreatePixelShaderFromFile(_pcFile, pcName, _pcEntryPoint, _pcTarget);
    if (pkProgram && ms_pkFactory)
    {
        ms_pkFactory->m_kPixelShaders[pcName] = pkProgram;
        ms_pkFactory->AddProgramFile(_pcFile);
    }
    return pkProgram;
}

NiD3DVertexShader *NiD3DProgramFactory::FindVertexShader(const char *_pcName) const
{
    // A null name is searched as an empty string. The names are compared exactly, with case,
    // unlike extensions and directories.
    auto kIt = m_kVertexShaders.find(_pcName ? _pcName : "");
    return kIt == m_kVertexShaders.end() ? nullptr : kIt->second;
}

NiD3DPixelShader *NiD3DProgramFactory::FindPixelShader(const char *_pcName) const
{
    auto kIt = m_kPixelShaders.find(_pcName ? _pcName : "");
    return kIt == m_kPixelShaders.end() ? nullptr : kIt->second;
}

void NiD3DProgramFactory::RemoveVertexShader(NiD3DShaderProgram *_pkProgram)
{
    // Entries are matched by the program's address, so the removal does not depend on the name,
    // and it takes out all names that lead to the program.
    std::erase_if(m_kVertexShaders, [_pkProgram](const auto &rk) { return rk.second == _pkProgram; });
}

void NiD3DProgramFactory::RemovePixelShader(NiD3DShaderProgram *_pkProgram)
{
    std::erase_if(m_kPixelShaders, [_pkProgram](const auto &rk) { return rk.second == _pkProgram; });
}

bool NiD3DProgramFactory::RecreateVertexShader(NiD3DVertexShader *_pkProgram)
{
    if (!ms_pkFactory || !_pkProgram)
        return false;
    // A program that still has its handle is left alone and reported as good. For a real rebuild
    // the handle must have been cleared beforehand, as is needed when the device is reset.
    if (_pkProgram->GetShaderHandle())
        return true;
    // The work goes to the creator stored by MakeVertexShader. A program without one cannot be
    // rebuilt and gives false.
    return _pkProgram->GetCreator() && _pkProgram->GetCreator()->RecreateVertexShader(_pkProgram);
}

bool NiD3DProgramFactory::RecreatePixelShader(NiD3DPixelShader *_pkProgram)
{
    if (!ms_pkFactory || !_pkProgram)
        return false;
    if (_pkProgram->GetShaderHandle())
        return true;
    // The creator decides what a rebuild includes: the HLSL one also renews the constant table,
    // the others just the handle.
    return _pkProgram->GetCreator() && _pkProgram->GetCreator()->RecreatePixelShader(_pkProgram);
}

const char *NiD3DProgramFactory::GetFirstProgramFile()
{
    // Starts a walk that GetNextProgramFile continues. The cursor is a member, so two walks at the
    // same time would disturb each other, and the returned text belongs to the list and may become
    // invalid when the list changes.
    m_uiFileCursor = 0;
    return m_kProgramFiles.empty() ? nullptr : m_kProgramFiles[0].c_str();
}

const char *NiD3DProgramFactory::GetNextProgramFile()
{
    // Adding 1 before comparing also covers an empty list. With three files the cursor goes from 0
    // to 1 to 2, then 3 >= 3 gives null; the cursor stays there, so further calls return null as
    // well.
    if (m_uiFileCursor + 1 >= m_kProgramFiles.size())
        return nullptr;
    return m_kProgramFiles[++m_uiFileCursor].c_str();
}

void NiD3DProgramFactory::AddProgramFile(const char *_pcName)
{
    if (!_pcName || !*_pcName)
        return;
    // At most 259 characters of the name are kept. RemoveProgramFile cuts at the same length and
    // unifies the slashes in the same way, as otherwise a long name could not be found again.
    std::string kName(_pcName, strnlen(_pcName, 259));
    std::replace(kName.begin(), kName.end(), '/', '\\');
    for (const std::string &rk : m_kProgramFiles)
    {
        // Names differing just in case or slash direction count as one file, and the spelling of
        // the first one added is kept.
        if (fn_kLower(rk) == fn_kLower(kName))
            return;
    }
    m_kProgramFiles.push_back(kName);
}

void NiD3DProgramFactory::RemoveProgramFile(const char *_pcName)
{
    if (!_pcName || !*_pcName)
        return;
    std::string kName(_pcName, strnlen(_pcName, 259));
    std::replace(kName.begin(), kName.end(), '/', '\\');
    std::string kLower = fn_kLower(kName);
    for (auto kIt = m_kProgramFiles.begin(); kIt != m_kProgramFiles.end(); ++kIt)
    {
        if (fn_kLower(*kIt) == kLower)
        {
            m_kProgramFiles.erase(kIt);
            // Returning at once is needed because the erase has invalidated the iterator. It is
            // also enough, since AddProgramFile lets a name in just once.
            return;
        }
    }
}
