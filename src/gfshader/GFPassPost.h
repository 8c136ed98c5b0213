// GFPassPost: the screen-space effects after the illumination pass, heat haze and scene glow,
// each a chain of full-screen quads drawn with the bank's post programs between render targets.
#pragma once
#include "engine/main/NiScreenGeometry.h"
#include "engine/main/NiScreenSpaceCamera.h"
#include "engine/main/NiTexturingProperty.h"
#include "gfshader/GFPass.h"
#include "gfshader/GFRenderTarget.h"
#include <string>
#include <vector>

struct GFPostShaderDesc
{
    GFPostShaderDesc(const char *_pcPixel, const char *_pcVertex);
    explicit GFPostShaderDesc(const char *_pcPixel);
    std::string m_sName;
    std::string m_sPixel;
    std::string m_sVertex;
};

// Exactly seven entries: 0 the quad's base texture, 1-3 shader maps 0-2, 4-6 unused.
typedef std::vector<NiTexturePtr> GFPostInputs;
GFPostInputs GFMakePostInputs(GFRenderTarget *_pk0, GFRenderTarget *_pk1 = nullptr, GFRenderTarget *_pk2 = nullptr,
                              GFRenderTarget *_pk3 = nullptr);

class GFPassPost : public GFPass
{
public:
    GFPassPost();
    ~GFPassPost() override;

    bool Init(GFContext *_pkContext) override;
    void PrepareFrame(GFContext *_pkContext) override;
    bool Render(NiCamera *_pkCamera, GFContext *_pkContext) override;
    bool CollectObject(NiGeometry *_pkGeometry) override;

    void BuildQuad();
    void DrawQuad(const GFPostShaderDesc &_rkDesc);
    bool ProcessPostPass(const GFPostInputs &_rkInputs, const GFPostShaderDesc &_rkDesc, GFRenderTarget *_pkOutput, ui32x _uiFilter,
                         ui32x _uiClamp);
    bool Blur(GFRenderTarget *_pkA, GFRenderTarget *_pkB);
    bool KawaseFilter(GFRenderTarget *_pkA, GFRenderTarget *_pkB);
    bool RenderHeatHaze(NiCamera *_pkCamera, GFContext *_pkContext);
    bool RenderGlareBlur(NiCamera *_pkCamera, GFContext *_pkContext);
    bool RenderGlareKawase(NiCamera *_pkCamera, GFContext *_pkContext);

    // The live glare values of the two variants and the shared blur width.
    struct GlareTuning
    {
        f32x m_fBrightLimit = 0.4f;
        f32x m_fGlareAmount = 1.0f;
    };
    static GlareTuning &BlurTuning();
    static GlareTuning &KawaseTuning();
    static f32x &BlurWidth();

    NiPointer<NiScreenGeometry> m_spQuad;
    NiScreenSpaceCameraPtr m_spScreenCamera;
    NiPointer<NiTexturingProperty> m_spQuadTexturing;
    f32x m_afHDRParams[4] = {0.7599899768829346f, 0.0f, 0.0f, 0.0f};

private:
    bool Glare(NiCamera *_pkCamera, GFContext *_pkContext, bool _bKawase);
    void TuneGlare(bool _bKawase);
};

typedef NiPointer<GFPassPost> GFPassPostPtr;
