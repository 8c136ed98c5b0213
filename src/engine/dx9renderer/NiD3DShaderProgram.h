// Vertex and pixel programs: the compiled code and Direct3D shader of one program, which write
// constant values into its registers (assembly and binary programs) or named variables (HLSL
// programs, through their constant table). Programs are shared by name through the program
// factory and made by the program creators.
#pragma once
#include "engine/main/NiPointer.h"
#include "engine/main/NiRefObject.h"
#include "platform/d3d9/D3DX9.h"

// Gives the renderer one interface for setting shader constants, whatever kind of program is
// bound. A caller hands a constant map entry to the virtual setters; the vertex and pixel classes
// each override the pair for their own kind, and the HLSL classes override that pair again. The
// protected helpers in the base come in a register form and a named form, and a flag tells them
// which kind of program they write for. The device, renderer and render-state pointers sit in the
// base, while the Direct3D handles sit in the derived classes, which therefore override the
// destroy and recreate calls.
class NiD3DProgramCreator;
class NiD3DShaderConstantMapEntry;
class NiDX9Renderer;
class NiDX9RenderState;

// Abstract and reference counted. The four constant setters exist here for both kinds, so code
// holding only a base pointer can call them without a cast.
class NiD3DShaderProgram : public NiRefObject
{
public:
    ~NiD3DShaderProgram() override;

    // Null until a name has been set, so check it before using it as a string.
    virtual const char *GetName() const { return m_pcName; }
    virtual void SetName(const char *_pcName);
    virtual const char *GetShaderProgramName() const { return m_pcProgramFile; }
    virtual void SetShaderProgramName(const char *_pcFile);
    virtual ui32x GetCodeSize() const { return m_uiCodeSize; }
    // Points at the program's own buffer, not a copy for the caller. Do not free it or hold it
    // across a SetCode call.
    virtual const void *GetCode() const { return m_pucCode; }
    // Keeps a copy.
    virtual void SetCode(ui32x _uiSize, const void *_pvCode);
    virtual NiD3DProgramCreator *GetCreator() const { return m_pkCreator; }
    // Stores the plain pointer and takes no reference, so this object does not keep the creator
    // alive.
    virtual void SetCreator(NiD3DProgramCreator *_pkCreator) { m_pkCreator = _pkCreator; }
    // Data defaults to the entry's own, the count to its register count. False in the base.
    virtual bool SetVertexShaderConstant(NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData = nullptr, ui32x _uiCount = 0);
    // Element i of the array is element _pusIndices[i] of the data (bone matrices).
    virtual bool SetVertexShaderConstantArray(NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData, ui32x _uiCount,
                                              ui32x _uiRegistersPerElement, const ui16x *_pusIndices);
    // Only the pixel classes override this pair and only the vertex classes override the other. A
    // call for the wrong kind therefore ends in the base version.
    virtual bool SetPixelShaderConstant(NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData = nullptr, ui32x _uiCount = 0);
    // With indices {4, 7} and a count of 2, the shader's element 0 takes data element 4 and its
    // element 1 takes data element 7. The index array must hold at least as many entries as the
    // count.
    virtual bool SetPixelShaderConstantArray(NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData, ui32x _uiCount,
                                             ui32x _uiRegistersPerElement, const ui16x *_pusIndices);
    virtual void DestroyRendererData() {}
    // The base has no Direct3D object to rebuild, hence false. A derived class that holds one must
    // override both this and DestroyRendererData.
    virtual bool RecreateRendererData() { return false; }

    // Tells the two kinds apart, so test it before casting a base pointer down to a vertex or
    // pixel class.
    virtual bool IsVertexProgram() const = 0;
    NiDX9Renderer *GetRenderer() const { return m_pkRenderer; }
    // The program's renderer while the shader system is still linked to it, else null.
    NiDX9Renderer *GetLinkedRenderer() const;

protected:
    // Takes the renderer last given to the program creators.
    NiD3DShaderProgram();
    // Register form: one write when the count is one element, else element by element.
    bool SetRegisters(bool _bVertex, NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData, ui32x _uiCount);
    bool SetRegisterArray(bool _bVertex, NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData, ui32x _uiCount,
                          ui32x _uiRegistersPerElement, const ui16x *_pusIndices);
    // Named form through a constant table.
    bool SetNamed(ID3DXConstantTable *_pkTable, bool _bVertex, NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData, ui32x _uiCount);
    // Takes no registers-per-element argument, unlike SetRegisterArray, because the variable is
    // addressed by name through the table and not by register number.
    bool SetNamedArray(ID3DXConstantTable *_pkTable, bool _bVertex, NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData,
                       ui32x _uiCount, const ui16x *_pusIndices);

    char *m_pcName = nullptr;
    char *m_pcProgramFile = nullptr;
    // Length of m_pucCode in bytes. The two describe one buffer and must change together, which is
    // why SetCode takes both.
    ui32x m_uiCodeSize = 0;
    ui8x *m_pucCode = nullptr;
    NiD3DProgramCreator *m_pkCreator = nullptr;
    IDirect3DDevice9 *m_pkDevice = nullptr;
    // A plain pointer that may outlive its target's link to the shader system. Use
    // GetLinkedRenderer where that link matters.
    NiDX9Renderer *m_pkRenderer = nullptr;
    NiDX9RenderState *m_pkRenderState = nullptr;
};

class NiD3DPixelShader : public NiD3DShaderProgram
{
public:
    NiD3DPixelShader() = default;
    ~NiD3DPixelShader() override;
    bool IsVertexProgram() const override { return false; }
    // Default arguments are chosen by the static type of the pointer, not by the override that
    // runs. Keep them the same as in the base, or one call would behave differently through
    // different pointer types.
    bool SetPixelShaderConstant(NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData = nullptr, ui32x _uiCount = 0) override;
    bool SetPixelShaderConstantArray(NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData, ui32x _uiCount,
                                     ui32x _uiRegistersPerElement, const ui16x *_pusIndices) override;
    // Lends the handle without adding a reference, so the caller must not release it. Null until a
    // handle is set.
    IDirect3DPixelShader9 *GetShaderHandle() const { return m_pkHandle; }
    // Takes over the reference given.
    void SetShaderHandle(IDirect3DPixelShader9 *_pkHandle) { m_pkHandle = _pkHandle; }
    void DestroyRendererData() override;
    // A Direct3D shader belongs to the device that created it, so a new device needs a new handle.
    bool RecreateRendererData() override;

protected:
    IDirect3DPixelShader9 *m_pkHandle = nullptr;
};

// Adds what a program written in HLSL needs beyond its handle. Constants go by variable name, so
// the setters need the constant table as well as the entry.
class NiD3DHLSLPixelShader : public NiD3DPixelShader
{
public:
    ~NiD3DHLSLPixelShader() override;
    bool SetPixelShaderConstant(NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData = nullptr, ui32x _uiCount = 0) override;
    bool SetPixelShaderConstantArray(NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData, ui32x _uiCount,
                                     ui32x _uiRegistersPerElement, const ui16x *_pusIndices) override;
    void DestroyRendererData() override;
    bool RecreateRendererData() override;
    const char *GetEntryPoint() const { return m_pcEntryPoint; }
    void SetEntryPoint(const char *_pc);
    const char *GetShaderTarget() const { return m_pcTarget; }
    void SetShaderTarget(const char *_pc);
    ID3DXConstantTable *GetConstantTable() const { return m_pkTable; }
    void SetConstantTable(ID3DXConstantTable *_pkTable);

private:
    char *m_pcEntryPoint = nullptr;
    char *m_pcTarget = nullptr;
    ID3DXConstantTable *m_pkTable = nullptr;
};

class NiD3DVertexShader : public NiD3DShaderProgram
{
public:
    NiD3DVertexShader() = default;
    ~NiD3DVertexShader() override;
    bool IsVertexProgram() const override { return true; }
    bool SetVertexShaderConstant(NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData = nullptr, ui32x _uiCount = 0) override;
    bool SetVertexShaderConstantArray(NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData, ui32x _uiCount,
                                      ui32x _uiRegistersPerElement, const ui16x *_pusIndices) override;
    ui32x GetUsage() const { return m_uiUsage; }
    void SetUsage(ui32x _ui) { m_uiUsage = _ui; }
    IDirect3DVertexShader9 *GetShaderHandle() const { return m_pkHandle; }
    // Stores the pointer only: no reference is added, and a handle already held is not released
    // here.
    void SetShaderHandle(IDirect3DVertexShader9 *_pkHandle) { m_pkHandle = _pkHandle; }
    IDirect3DVertexDeclaration9 *GetVertexDeclaration() const { return m_pkDeclaration; }
    void SetVertexDeclaration(IDirect3DVertexDeclaration9 *_pk) { m_pkDeclaration = _pk; }
    bool GetSoftwareVertexProcessing() const { return m_bSoftwareVertexProcessing; }
    void SetSoftwareVertexProcessing(bool _b) { m_bSoftwareVertexProcessing = _b; }
    void DestroyRendererData() override;
    bool RecreateRendererData() override;

protected:
    bool m_bSoftwareVertexProcessing = false;
    ui32x m_uiUsage = 0;
    IDirect3DVertexShader9 *m_pkHandle = nullptr;
    IDirect3DVertexDeclaration9 *m_pkDeclaration = nullptr;
};

// Repeats the entry point, target and constant table of the HLSL pixel class, because the two have
// different parents. A change to one usually needs the same change in the other.
class NiD3DHLSLVertexShader : public NiD3DVertexShader
{
public:
    ~NiD3DHLSLVertexShader() override;
    bool SetVertexShaderConstant(NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData = nullptr, ui32x _uiCount = 0) override;
    bool SetVertexShaderConstantArray(NiD3DShaderConstantMapEntry *_pkEntry, const void *_pvData, ui32x _uiCount,
                                      ui32x _uiRegistersPerElement, const ui16x *_pusIndices) override;
    void DestroyRendererData() override;
    bool RecreateRendererData() override;
    const char *GetEntryPoint() const { return m_pcEntryPoint; }
    void SetEntryPoint(const char *_pc);
    const char *GetShaderTarget() const { return m_pcTarget; }
    void SetShaderTarget(const char *_pc);
    ID3DXConstantTable *GetConstantTable() const { return m_pkTable; }
    void SetConstantTable(ID3DXConstantTable *_pkTable);

private:
    char *m_pcEntryPoint = nullptr;
    char *m_pcTarget = nullptr;
    ID3DXConstantTable *m_pkTable = nullptr;
};

// Holds a counted reference to either kind of program.
typedef NiPointer<NiD3DShaderProgram> NiD3DShaderProgramPtr;
typedef NiPointer<NiD3DPixelShader> NiD3DPixelShaderPtr;
typedef NiPointer<NiD3DVertexShader> NiD3DVertexShaderPtr;
