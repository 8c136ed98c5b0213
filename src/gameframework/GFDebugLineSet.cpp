// The debug display's line set: an NiLines over the line queue with emissive-only vertex colours.
#include "gameframework/GFDebugLineSet.h"
#include "engine/main/NiGeometryData.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiRenderer.h"
#include <algorithm>

namespace
{
// The single line set sits in a function-local static, so it is constructed on first use and not
// at program start. It is handed out by reference because Fill assigns to it and Uninstall clears
// it.
NiLinesPtr &s_rspLines()
{
    static NiLinesPtr s_spLines;
    return s_spLines;
}

NiLines *s_fn_pkCreateLines()
{
    const ui16x usVertices = ui16x(GFDebugLineQueue::MAX_VERTICES);
    ui8x *pucConnections = new ui8x[usVertices];
    // A plain new[] leaves the bytes undefined, so they are zeroed here: a fresh set connects no
    // vertices.
    std::fill(pucConnections, pucConnections + usVertices, ui8x(0));
    NiLines *pkLines = new NiLines(usVertices, new NiPoint3[usVertices], new NiColorA[usVertices], nullptr, 0, 0, pucConnections);
    pkLines->SetName("GFDebug::m_spLines");
    // Rewritten every frame: the renderer re-sends it instead of keeping a static copy.
    pkLines->GetModelData()->SetConsistency(NiGeometryData::VOLATILE);
    // The colours are emitted as they are, unlit, whatever lights the scene has.
    NiVertexColorProperty *pkVertexColour = new NiVertexColorProperty;
    pkVertexColour->SetSourceMode(NiVertexColorProperty::SOURCE_EMISSIVE);
    pkVertexColour->SetLightingMode(NiVertexColorProperty::LIGHTING_E);
    pkLines->AttachProperty(pkVertexColour);
    pkLines->Update(0.0f, true);
    pkLines->RefreshProperties();
    return pkLines;
}
} // namespace

void GFDebugLineSet::Install()
{
    GFDebug::SetLineDrawer(&GFDebugLineSet::Draw);
}

// The drawer is removed only if it is still this one, so a drawer set by someone else afterwards
// stays in place. The line set is released in both cases.
void GFDebugLineSet::Uninstall()
{
    if (GFDebug::GetLineDrawer() == &GFDebugLineSet::Draw)
        GFDebug::SetLineDrawer(nullptr);
    s_rspLines() = nullptr;
}

NiLines *GFDebugLineSet::GetLines()
{
    return s_rspLines();
}

NiLines *GFDebugLineSet::Fill(const GFDebugLineQueue &_rkQueue)
{
    NiLinesPtr &rspLines = s_rspLines();
    if (!rspLines)
        rspLines = s_fn_pkCreateLines();
    auto *pkData = static_cast<NiLinesData *>(rspLines->GetModelData());
    // The smaller of both counts bounds all three copies, so none can run past the geometry's
    // arrays.
    const ui32x uiCount = std::min<ui32x>(_rkQueue.GetCount(), pkData->GetVertexCount());
    std::copy_n(_rkQueue.GetPositions().begin(), uiCount, pkData->GetVertices());
    std::copy_n(_rkQueue.GetColours().begin(), uiCount, pkData->GetColors());
    std::copy_n(_rkQueue.GetConnections().begin(), uiCount, pkData->GetFlags());
    std::fill(pkData->GetFlags() + uiCount, pkData->GetFlags() + pkData->GetVertexCount(), ui8x(0));
    // The bound covers the copied points alone. Positions left from a longer earlier frame stay in
    // the array but must not widen it.
    NiBound kBound;
    kBound.ComputeFromData(uiCount, pkData->GetVertices());
    pkData->SetBound(kBound);
    // The arrays were written directly through their pointers, so the engine has to be told that
    // positions and colours changed.
    pkData->MarkAsChanged(NiGeometryData::VERTEX_MASK | NiGeometryData::COLOR_MASK);
    rspLines->Update(0.0f, false);
    return rspLines;
}

void GFDebugLineSet::Draw(const GFDebugLineQueue &_rkQueue, NiCamera *_pkCamera)
{
    if (!_pkCamera)
        return;
    // The smart pointer holds a reference to the renderer until drawing is over.
    NiRendererPtr spRenderer = _pkCamera->GetRenderer() ? _pkCamera->GetRenderer() : NiRenderer::GetRenderer();
    if (!spRenderer)
        return;
    NiLines *pkLines = Fill(_rkQueue);
    spRenderer->SetCameraData(_pkCamera->GetWorldTranslate(), _pkCamera->GetWorldDirection(), _pkCamera->GetWorldUpVector(),
                              _pkCamera->GetWorldRightVector(), _pkCamera->GetViewVolume(), _pkCamera->GetPortRect());
    spRenderer->BeginFrame();
    pkLines->DrawImmediate(spRenderer);
    spRenderer->EndFrame();
}
