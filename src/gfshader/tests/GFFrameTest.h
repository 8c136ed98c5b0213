// The fixture of the rendering-process tests: a renderer of a chosen size and profile with the
// content's library, a context read from a "GraphicConfig.xml", and the device log with marks
// of the framework signals the passes fire, so that an order can be read off one list.
#pragma once
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "gfshader/GFRenderingProcess.h"
#include "gfshader/tests/GFBankTest.h"
#include "gfshader/tests/GFFrameScene.h"

class GFFrameTest : public GFBankTest
{
protected:
    void TearDown() override
    {
        GFD3D::SetDebugDisplaySignals(nullptr, nullptr, nullptr);
        m_oSlotTexture.DisconnectAll();
        m_oSlotCircle.DisconnectAll();
        if (!IsSkipped())
        {
            GFPassManager::DeleteInstance();
            GFRTManager::DeleteInstance();
        }
        GFBankTest::TearDown();
    }

    bool Start(const char *_pcProfile, const std::string &_rsConfig, ui32x _uiWidth = 128, ui32x _uiHeight = 96)
    {
        if (!Make(D3D9_fn_roPreset(_pcProfile), _uiWidth, _uiHeight))
            return false;
        GFD3D::ResetDeviceCaps();
        GFD3D::InitDeviceCaps();
        UseContent();
        const std::string sConfig = m_oFolder.m_fn_oPath("GraphicConfig.xml");
        if (!GFFrame::WriteText(sConfig, _rsConfig))
            return false;
        m_oContext.Load(sConfig.c_str());
        m_oContext.ChooseShaderModels();
        GFContext::SetCurrent(&m_oContext);
        m_oSlotTexture.Bind3(this, &GFFrameTest::OnTexture, "AddDebugTexture");
        m_oSlotCircle.Bind3(this, &GFFrameTest::OnCircle, "DrawCircleZ");
        m_oTextures.Connect(&m_oSlotTexture, true);
        m_oCircles.Connect(&m_oSlotCircle, true);
        GFD3D::SetDebugDisplaySignals(&m_oTextures, nullptr, &m_oCircles);
        return true;
    }

public:
    static void Mark(const std::string &_rs)
    {
        if (D3D9_fn_roHooks().m_bLog)
            D3D9_fn_roHooks().m_oLog.push_back("MARK " + _rs);
    }

protected:
    i32x OnTexture(i32x, i32x _iIndex, NiTexture *_pkTexture)
    {
        m_kTextures.emplace_back(_iIndex, _pkTexture);
        Mark("AddDebugTexture " + std::to_string(_iIndex));
        return 0;
    }
    i32x OnCircle(const NiPoint3 *_pkCentre, f32x _fRadius, const NiColorA *)
    {
        m_kCircles.push_back(_pkCentre ? *_pkCentre : NiPoint3(0, 0, 0));
        m_fCircleRadius = _fRadius;
        Mark("DrawCircleZ");
        return 0;
    }

    // The device log reduced to the calls that say where and what is drawn.
    static std::vector<std::string> Drawing()
    {
        std::vector<std::string> k;
        for (const std::string &rs : D3D9_fn_roHooks().m_oLog)
            if (rs == "SetRenderTarget" || rs == "Clear" || rs == "DrawIndexedPrimitive" || rs == "DrawPrimitive" || rs == "StretchRect" ||
                rs.rfind("MARK ", 0) == 0)
                k.push_back(rs);
        return k;
    }

    static const f32x *Global(const char *_pc)
    {
        NiD3DGlobalConstant *pk = NiD3DShaderFactory::GetGlobalShaderConstant(_pc);
        return pk ? static_cast<const f32x *>(pk->GetData()) : nullptr;
    }

    GFAddDebugTextureSignal m_oTextures;
    GFDrawCircleSignal m_oCircles;
    Slot<i32x, i32x, i32x, NiTexture *> m_oSlotTexture;
    Slot<i32x, const NiPoint3 *, f32x, const NiColorA *> m_oSlotCircle;
    std::vector<std::pair<i32x, NiTexture *>> m_kTextures;
    std::vector<NiPoint3> m_kCircles;
    f32x m_fCircleRadius = 0.0f;
};
