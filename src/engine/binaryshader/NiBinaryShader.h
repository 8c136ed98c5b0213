// NiBinaryShader: the renderable shader built from one implementation of a binary shader file.
// It adds to NiD3DShader the implementation's skinning parameters, the user-defined data of the
// shader, the implementation and each pass, and the loading of each pass's vertex and pixel
// programs when it is initialised for a renderer. The game framework derives its own from it.
#pragma once
#include "engine/binaryshader/NSBConstantMap.h"
#include "engine/dx9renderer/NiD3DShader.h"
#include <string>
#include <vector>

class NiBinaryShader : public NiD3DShader
{
    NiDeclareRTTI;

public:
    NiBinaryShader();
    ~NiBinaryShader() override;

    bool Initialize(NiDX9Renderer *_pkRenderer) override;
    bool SetupGeometry(NiGeometry *_pkGeometry) override;
    ui32x SetupTransformations(NiGeometry *_pkGeometry, const NiSkinPartition::Partition *_pkPartition, NiGeometryBufferData *_pkBuffData,
                               const NiPropertyState *_pkState, const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld,
                               const NiBound &_rkBound) override;
    // A partition with more than four bones per vertex is drawn only by a vertex program with
    // the shader's declaration: without both it is refused (null).
    NiGeometryBufferData *PrepareGeometryForRendering(NiGeometry *_pkGeometry, const NiSkinPartition::Partition *_pkPartition,
                                                      NiGeometryBufferData *_pkBuffData, const NiPropertyState *_pkState) override;
    void SetShaderDecl(NiD3DShaderDeclaration *_pkDecl) override { m_spDecl = _pkDecl; }

    // Leaves the pass without a program when it cannot be made; false only then.
    bool LoadVertexShaderProgram(NiD3DPass *_pkPass);
    bool LoadPixelShaderProgram(NiD3DPass *_pkPass);
    // The file name the program factory gets, and the program's name.
    static std::string GetProgramFileName(const char *_pcStored, const char *_pcDefaultExtension);
    static std::string GetProgramName(const char *_pcStored, const char *_pcEntryPoint);

    bool InsertPass(ui32x _uiIndex, NiD3DPass *_pkPass);

    void SetUserDefinedDataSet(NSBUserDefinedDataSet *_pkSet) { m_spUserData = _pkSet; }
    void SetImplementationUserDefinedDataSet(NSBUserDefinedDataSet *_pkSet) { m_spImplementationUserData = _pkSet; }
    void SetPassUserDefinedDataSet(ui32x _uiPass, NSBUserDefinedDataSet *_pkSet);
    NSBUserDefinedDataSet *GetUserDefinedDataSet() const { return m_spUserData; }
    NSBUserDefinedDataSet *GetImplementationUserDefinedDataSet() const { return m_spImplementationUserData; }
    NSBUserDefinedDataSet *GetPassUserDefinedDataSet(ui32x _uiPass) const
    {
        return _uiPass < m_kPassUserData.size() ? m_kPassUserData[_uiPass] : nullptr;
    }

    void SetBonesPerPartition(ui32x _ui) { m_uiBonesPerPartition = _ui; }
    void SetBoneMatrixRegisters(ui32x _ui) { m_uiBoneMatrixRegisters = _ui; }
    void SetBoneCalcMethod(ui32x _ui) { m_uiBoneCalcMethod = _ui; }
    void SetTenthRequirementWord(ui32x _ui) { m_uiTenthWord = _ui; }
    ui32x GetBonesPerPartition() const { return m_uiBonesPerPartition; }
    ui32x GetBoneMatrixRegisters() const { return m_uiBoneMatrixRegisters; }
    ui32x GetBoneCalcMethod() const { return m_uiBoneCalcMethod; }
    ui32x GetTenthRequirementWord() const { return m_uiTenthWord; }
    bool GetApplyProperties() const { return m_bApplyProperties; }
    bool GetApplyLights() const { return m_bApplyLights; }

protected:
    ui32x m_uiBonesPerPartition = 0;
    ui32x m_uiBoneMatrixRegisters = 0;
    ui32x m_uiBoneCalcMethod = 0;
    ui32x m_uiTenthWord = 0;
    NSBUserDefinedDataSetPtr m_spUserData;
    NSBUserDefinedDataSetPtr m_spImplementationUserData;
    std::vector<NSBUserDefinedDataSetPtr> m_kPassUserData;
};

typedef NiPointer<NiBinaryShader> NiBinaryShaderPtr;
