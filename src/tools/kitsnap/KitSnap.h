// KitSnap: renders the rider bust wearing each jersey of "kit_snap_input.txt" into a
// 256 x 256 target and writes it as a TGA file with the background keyed out.
#pragma once
#include "engine/main/NiPixelData.h"
#include "engine/main/NiRenderedTexture.h"
#include "tools/kitsnap/AppFrame.h"
#include <string>

class JerseyPairList
{
public:
    enum
    {
        MAX_PAIRS = 100,
        MAX_TOKEN = 2047,
    };
    // False (with a log line) once the list is full.
    bool AddJerseyPair(const char *_pcSource, const char *_pcDestination);
    // The list file's text: white-space tokens "source:destination[:...]".
    void Parse(const char *_pcText, size_t _uiSize);

    i32x m_iCount = 0;
    std::string m_aszSource[MAX_PAIRS];
    std::string m_aszDestination[MAX_PAIRS];
};

void StripTexturingProperties(NiAVObject *_pkObject);
void SetupBustCamera(NiCamera *_pkCamera, NiRenderer *_pkRenderer, ui32x _uiWidth, ui32x _uiHeight);
// Both 32 bits per pixel, the destination at least 2 x 2; false otherwise.
bool ScaleImageNearest(const NiPixelData *_pkSource, NiPixelData *_pkDestination);
// The 1024 x 512 image a jersey is scaled into: the previous one while the pixel format stays the
// same, else a new one of the jersey's format.
void PrepareScaledImage(const NiPixelData *_pkJersey, NiPixelDataPtr &_rspScaled);
ui32x ReplaceColorKey(NiPixelData *_pkImage, ui32x _uiKey, ui32x _uiValue);

class KitSnapApplication : public AppFrame
{
public:
    KitSnapApplication();
    ~KitSnapApplication() override;

    bool BuildScene() override { return RenderJerseyBatch(); }
    void Shutdown() override;
    void HandleInput() override {}

    bool RenderJerseyBatch();
    void ApplyJerseyTexture(NiTexture *_pkTexture);

    NiNodePtr m_spBustRoot;
    NiCameraPtr m_spBustCamera;
    NiPointer<NiRenderedTexture> m_spTarget;
    JerseyPairList m_kPairs;

private:
    // One pair's steps from the opened source to the written destination.
    void RenderPair(i32x _iPair, NiPixelDataPtr &_rspScaled);
};

AppFrame *KitSnap_fn_pkCreate();
