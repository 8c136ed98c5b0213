// A renderer for tests: implements NiRenderer, logs every call with the object it was given,
// and lets a test set the back-buffer size, the capability flags and which renderer-data
// creations fail. Nothing is drawn.
#pragma once
#include "engine/main/NiBltSource.h"
#include "engine/main/NiRenderedTexture.h"
#include "engine/main/NiRenderer.h"
#include "engine/main/NiSourceCubeMap.h"
#include <mutex>
#include <string>
#include <vector>

// Stands in for a device renderer in tests: the drawing, purging and frame calls only add their
// name and one object address to m_kCalls. The creation calls that can fail go through Create,
// which logs the attempt and then looks the name up in the list FailCreation fills; on success
// some of them attach renderer data with a size, so code that asks for dimensions gets an answer.
// One mutex guards both the log and the list of failing names, as calls may come from several
// threads.
class RecordingRenderer : public NiRenderer
{
public:
    struct Call
    {
        std::string m_kName;
        // Only an address for comparison; it is not dereferenced here and does not keep the object
        // alive.
        const void *m_pvObject;
        // Two calls are equal when both name and address match, so a test can compare whole logs.
        bool operator==(const Call &) const = default;
    };

    const char *GetDriverInfo() const override { return "Recording renderer"; }
    ui32x GetFlags() const override { return m_uiFlags; }
    // The comma runs Log first and then yields the return value.
    bool DisplayFrame() override { return Log("DisplayFrame", nullptr), true; }
    // Logs the rectangle's address, null included; the second argument is not recorded.
    void ClearBuffer(const NiRendererRect *_pkRect, ui32x) override { Log("ClearBuffer", _pkRect); }
    ui32x GetBackBufferWidth() const override { return m_uiWidth; }
    ui32x GetBackBufferHeight() const override { return m_uiHeight; }
    // Logs the request but has no image to give, so callers get null.
    NiPixelData *TakeScreenShot(const NiRendererRect *_pkRect) override { return Log("TakeScreenShot", _pkRect), nullptr; }
    void CopyBltSource(NiBltSource *_pkSource, const NiRendererRect *, ui32x, ui32x) override { Log("CopyBltSource", _pkSource); }
    bool PurgeAllTextures() override { return Log("PurgeAllTextures", nullptr), true; }
    bool PurgeTexture(NiTexture *_pkTexture) override { return Log("PurgeTexture", _pkTexture), true; }
    void BeginFrame() override { Log("BeginFrame", nullptr); }
    void EndFrame() override { Log("EndFrame", nullptr); }
    // Only the frustum's address is kept; the other camera values leave no trace in the log.
    void SetCameraData(const NiPoint3 &, const NiPoint3 &, const NiPoint3 &, const NiPoint3 &, const NiFrustum &_rkFrustum, const NiRendererRect &) override
    {
        Log("SetCameraData", &_rkFrustum);
    }
    void RenderShape(NiTriShape *_pkShape) override { Log("RenderShape", _pkShape); }
    void RenderTristrips(NiTriStrips *_pkStrips) override { Log("RenderTristrips", _pkStrips); }
    void RenderPoints(NiParticles *_pkParticles) override { Log("RenderPoints", _pkParticles); }
    void RenderLines(NiLines *_pkLines) override { Log("RenderLines", _pkLines); }
    void RenderScreenPolygon(NiScreenPolygon *_pkPolygon) override { Log("RenderScreenPolygon", _pkPolygon); }
    void RenderScreenTexture(NiScreenTexture *_pkTexture) override { Log("RenderScreenTexture", _pkTexture); }
    void PurgeGeometryData(NiGeometryData *_pkData) override { Log("PurgeGeometryData", _pkData); }
    void PurgeMaterial(NiMaterialProperty *_pkMaterial) override { Log("PurgeMaterial", _pkMaterial); }
    void PurgeEffect(NiDynamicEffect *_pkEffect) override { Log("PurgeEffect", _pkEffect); }
    void PurgeScreenTextureRendererData(NiScreenTexture *_pkTexture) override { Log("PurgeScreenTextureRendererData", _pkTexture); }
    void PurgeSkinPartitionRendererData(NiSkinPartition *_pkPartition) override { Log("PurgeSkinPartitionRendererData", _pkPartition); }
    void PurgeSkinInstance(NiSkinInstance *_pkSkin) override { Log("PurgeSkinInstance", _pkSkin); }
    void PurgeScreenPolygonRendererData(NiScreenPolygon *_pkPolygon) override { Log("PurgeScreenPolygonRendererData", _pkPolygon); }
    // Like a device renderer: an image known only by its file is read first; the data has the
    // image's size (0 x 0 when it could not be read).
    bool CreateSourceTextureRendererData(NiSourceTexture *_pkTexture) override
    {
        // A refused creation is still in the log, and returns before any data is attached.
        if (!Create("CreateSourceTextureRendererData", _pkTexture))
            return false;
        // Off by default, so a texture without a readable image still gets data of 0 x 0.
        if (m_bRefuseUnreadableImages)
        {
            _pkTexture->LoadFromFile();
            if (!_pkTexture->GetPixelData())
                return false;
        }
        return AttachTextureData(_pkTexture);
    }
    bool CreateRenderedTextureRendererData(NiRenderedTexture *_pkTexture) override
    {
        if (!Create("CreateRenderedTextureRendererData", _pkTexture))
            return false;
        _pkTexture->SetRendererData(new NiTexture::RendererData(_pkTexture, _pkTexture->GetWidth(), _pkTexture->GetHeight()));
        return true;
    }
    // Logs and can be made to fail, but attaches no renderer data on success.
    bool CreateRenderedCubeMapRendererData(NiRenderedCubeMap *_pkTexture) override { return Create("CreateRenderedCubeMapRendererData", _pkTexture); }
    bool CreateSourceCubeMapRendererData(NiSourceCubeMap *_pkTexture) override
    {
        // The order matters: && keeps a creation set to fail from loading the image and attaching
        // data.
        return Create("CreateSourceCubeMapRendererData", _pkTexture) && AttachTextureData(_pkTexture);
    }
    // Calls Log and not Create, so naming it in FailCreation has no effect.
    void CreatePaletteRendererData(NiPalette *_pkPalette) override { Log("CreatePaletteRendererData", _pkPalette); }
    // A blt source that gets data receives renderer data of its pixel data's size.
    bool CreateBltSourceRendererData(NiBltSource *_pkSource) override
    {
        if (!Create("CreateBltSourceRendererData", _pkSource))
            return false;
        // Data already present is kept, so a repeated creation does not swap it for a new object
        // or follow a changed size.
        if (!_pkSource->GetRendererData())
            _pkSource->SetRendererData(new NiBltSource::RendererData(_pkSource->GetWidth(), _pkSource->GetHeight()));
        return true;
    }

    void SetBackBufferSize(ui32x _uiWidth, ui32x _uiHeight)
    {
        m_uiWidth = _uiWidth;
        m_uiHeight = _uiHeight;
    }
    void SetFlags(ui32x _uiFlags) { m_uiFlags = _uiFlags; }
    // As a device renderer does, refuse a source texture whose image cannot be read.
    void SetRefuseUnreadableImages(bool _b) { m_bRefuseUnreadableImages = _b; }
    // Creations named here (e.g. "CreateSourceTextureRendererData") answer false.
    void FailCreation(const std::string &_kName)
    {
        std::lock_guard<std::mutex> kLock(m_kCallsMutex);
        // Names add up for the life of the renderer and must match the method name exactly,
        // without any class prefix.
        m_kFailing.push_back(_kName);
    }

    // Filled from whichever thread creates renderer data (the loader's too).
    std::vector<Call> m_kCalls;
    // Public like the log, so that a test can hold it while reading m_kCalls if other threads may
    // still be adding to it.
    std::mutex m_kCallsMutex;

private:
    void Log(const char *_pcName, const void *_pvObject)
    {
        std::lock_guard<std::mutex> kLock(m_kCallsMutex);
        m_kCalls.push_back({_pcName, _pvObject});
    }
    bool AttachTextureData(NiSourceTexture *_pkTexture)
    {
        _pkTexture->LoadFromFile();
        NiPixelData *pkPixels = _pkTexture->GetPixelData();
        _pkTexture->SetRendererData(new NiTexture::RendererData(_pkTexture, pkPixels ? pkPixels->GetWidth() : 0,
                                                                 pkPixels ? pkPixels->GetHeight() : 0));
        return true;
    }
    bool Create(const char *_pcName, const void *_pvObject)
    {
        Log(_pcName, _pvObject);
        // Taken only after Log has returned: Log locks the same std::mutex, which one thread must
        // not lock twice.
        std::lock_guard<std::mutex> kLock(m_kCallsMutex);
        for (const std::string &rkName : m_kFailing)
        {
            if (rkName == _pcName)
                return false;
        }
        return true;
    }

    ui32x m_uiWidth = 800;
    ui32x m_uiHeight = 600;
    ui32x m_uiFlags = 0;
    bool m_bRefuseUnreadableImages = false;
    std::vector<std::string> m_kFailing;
};
