// GFBinaryShader: the shader the bank makes for a compiled program pair: the states and texture
// stages of a library shader (its template) with one pass running the generated programs.
// GFFog: a scene's fog and its global constants. GFPerlinNoise: the classic 2D gradient noise.
#pragma once
#include "engine/binaryshader/NiBinaryShader.h"
#include "gfshader/GFShaderBank.h"

class NiCamera;
class NiNode;

class GFBinaryShader : public NiBinaryShader
{
public:
    GFBinaryShader();
    // The template is the library shader the model came from (the model itself, or the model's
    // own template when the model is a generated shader).
    GFBinaryShader(NiShader *_pkModel, GFShaderProgram *_pkPrograms);
    ~GFBinaryShader() override;

    // Ready from construction: the renderer never initialises it again.
    bool IsInitialized() override;
    bool Initialize(NiDX9Renderer *_pkRenderer) override;
    ui32x SetupShaderPrograms(NiGeometry *_pkGeometry, const NiSkinPartition::Partition *_pkPartition, NiGeometryBufferData *_pkBuffData,
                              const NiPropertyState *_pkState, const NiDynamicEffectState *_pkEffects, const NiTransform &_rkWorld,
                              const NiBound &_rkBound) override;

    NiShader *GetTemplate() const { return m_spTemplate; }
    GFShaderProgram *GetPrograms() const { return m_spPrograms; }

    static i32x GetLiveCount() { return ms_iLiveCount; }
    static i32x GetTotalCount() { return ms_iTotalCount; }
    // The maker the stage shader library's class hook calls.
    static NiBinaryShader *CreateForLibrary();

private:
    void TakeTemplate(NiBinaryShader *_pkTemplate);
    void BuildPass(NiBinaryShader *_pkTemplate);

    NiShaderPtr m_spTemplate;
    GFShaderProgramPtr m_spPrograms;
    bool m_bInitializing = false;
    // The template's render-state group, used without owning it.
    bool m_bBorrowedStates = false;

    static i32x ms_iLiveCount;
    static i32x ms_iTotalCount;
};

class GFFog
{
public:
    // Always true; the assertions only report.
    static bool SetFog(NiNode *_pkScene, f32x _fR, f32x _fG, f32x _fB, f32x _fDepth, NiCamera *_pkCamera);
};

class GFPerlinNoise
{
public:
    enum : ui32x
    {
        B = 256,
        N = 0x1000
    };
    // Draws the shared tables from the process-wide generator.
    GFPerlinNoise &Init();
    f32x Noise2D(f32x _fX, f32x _fY) const;

    static i32x p[B + B + 2];
    static f32x g1[B + B + 2];
    static f32x g2[B + B + 2][2];
    static f32x g3[B + B + 2][3];
};
