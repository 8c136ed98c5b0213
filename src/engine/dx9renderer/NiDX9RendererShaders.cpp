// The renderer's list of the Direct3D shaders it has handed renderer data to.
#include "engine/dx9renderer/NiD3DShaderInterface.h"
#include "engine/dx9renderer/NiD3DShaderProgram.h"
#include "engine/dx9renderer/NiD3DShaderConstantMap.h"
#include "engine/dx9renderer/NiDX9Renderer.h"
#include <algorithm>
#include <cstring>

// Keeps the list of shaders that hold data for this renderer, drops that data, and loads the model
// and bone matrices for drawing. Registering adds a shader to m_kD3DShaders; releasing unlinks and
// unlists it, while purging destroys its renderer data first and then releases it. The transform
// methods feed both the render state and the device, and the skinned one builds on the plain one.
// Null shaders are refused on entry, which the purge loop depends on.
void NiDX9Renderer::RegisterD3DShader(NiD3DShaderInterface *_pkShader)
{
    // Listed once: a shader restored after a reset registers again.
    if (_pkShader && std::find(m_kD3DShaders.begin(), m_kD3DShaders.end(), _pkShader) == m_kD3DShaders.end())
        m_kD3DShaders.push_back(_pkShader);
}

void NiDX9Renderer::ReleaseD3DShader(NiD3DShaderInterface *_pkShader)
{
    if (!_pkShader)
        return;
    // A shader that now belongs to another renderer keeps that link; it is still taken off this
    // list.
    if (_pkShader->GetD3DRenderer() == this)
        _pkShader->ForgetRenderer();
    m_kD3DShaders.remove(_pkShader);
}

void NiDX9Renderer::PurgeD3DShader(NiD3DShaderInterface *_pkShader)
{
    if (!_pkShader)
        return;
    // Destroyed before the release, while the shader still has its link to the renderer and its
    // place in the list.
    _pkShader->DestroyRendererData();
    ReleaseD3DShader(_pkShader);
}

void NiDX9Renderer::PurgeAllD3DShaders()
{
    // Ends because each purge unlists the front entry. A null entry would make it spin, since
    // PurgeD3DShader returns early on null.
    while (!m_kD3DShaders.empty())
        PurgeD3DShader(m_kD3DShaders.front());
}

void NiDX9Renderer::PurgeVertexShader(NiD3DVertexShader *_pkProgram)
{
    if (!_pkProgram || !_pkProgram->GetShaderHandle())
        return;
    // The render state is told while the handle is still held, before the reference is given up.
    if (m_spRenderState)
        m_spRenderState->ClearVertexShader(_pkProgram->GetShaderHandle());
    _pkProgram->GetShaderHandle()->Release();
    // With the handle cleared, a second purge returns at the top instead of releasing twice.
    _pkProgram->SetShaderHandle(nullptr);
}

void NiDX9Renderer::PurgePixelShader(NiD3DPixelShader *_pkProgram)
{
    if (!_pkProgram || !_pkProgram->GetShaderHandle())
        return;
    if (m_spRenderState)
        m_spRenderState->ClearPixelShader(_pkProgram->GetShaderHandle());
    _pkProgram->GetShaderHandle()->Release();
    _pkProgram->SetShaderHandle(nullptr);
}

void NiDX9Renderer::SetModelTransform(const NiTransform &_rkWorld, bool _bPush)
{
    // The render state gets the transform on each call; the device gets it only when _bPush is
    // set.
    if (m_spRenderState)
        m_spRenderState->SetModelTransform(_rkWorld);
    if (_bPush && m_pkDevice)
    {
        D3DMATRIX kWorld = NiD3DMatrixFromTransform(_rkWorld);
        m_pkDevice->SetTransform(D3DTS_WORLD, &kWorld);
    }
    // Through the transposed rotation, then scaled; the particle path divides the scale out.
    m_kModelRight = (m_kCamRight * _rkWorld.m_Rotate) * _rkWorld.m_fScale;
    // Both axes depend on m_kCamRight and m_kCamUp, so the camera must be set first. With no
    // rotation and scale 2, a camera up of (0, 0, 1) becomes (0, 0, 2).
    m_kModelUp = (m_kCamUp * _rkWorld.m_Rotate) * _rkWorld.m_fScale;
}

void NiDX9Renderer::SetSkinnedModelTransforms(const NiSkinInstance *_pkSkin, const NiSkinPartition::Partition *_pkPartition,
                                              const NiTransform &_rkWorld)
{
    // D3DTS_WORLD is the same slot as D3DTS_WORLDMATRIX(0), so the partition's first bone replaces
    // this matrix below.
    SetModelTransform(_rkWorld, true);
    if (!_pkSkin || !_pkPartition || !m_pkDevice || !_pkSkin->GetSkinData())
        return;
    const NiSkinData *pkSkinData = _pkSkin->GetSkinData();
    // This frame's matrices when they were computed in the device's own layout.
    const f32x *pfComputed = nullptr;
    // The stored matrices fit only if they are from this frame, have four untransposed rows and
    // already include the root; otherwise each bone is worked out below.
    if (m_pkVBManager && _pkSkin->GetFrameID() == m_pkVBManager->GetFrame() && _pkSkin->GetBoneMatrixRows() == 4 &&
        !_pkSkin->GetBoneMatricesTransposed() && !_pkSkin->GetRootSeparate())
        pfComputed = _pkSkin->GetBoneMatrices();
    NiTransform kRootWorld;
    if (_pkSkin->GetRootParent())
        kRootWorld = _pkSkin->GetRootParent()->GetWorldTransform();
    // Read from right to left: world space into the root parent's space, then the skin's, then out
    // through the geometry's world transform.
    NiTransform kToSkin = _rkWorld * pkSkinData->GetRootParentToSkin() * kRootWorld.Invert();
    // Only the partition's own bones: a partition of fewer than four has no further indices.
    ui32x uiBones = std::min<ui32x>(_pkPartition->m_pusBones ? _pkPartition->m_usBones : 0u, 4u);
    for (ui32x ui = 0; ui < uiBones; ui++)
    {
        ui32x uiBone = _pkPartition->m_pusBones[ui];
        if (uiBone >= _pkSkin->GetBoneCount() || uiBone >= pkSkinData->GetBoneCount() || !_pkSkin->GetBones()[uiBone])
            continue;
        D3DMATRIX kMatrix;
        // The stored array is indexed by the skin's bone number, 16 floats each: bone 5 starts at
        // float 80.
        if (pfComputed && uiBone < _pkSkin->GetBoneMatrixCount())
            std::memcpy(&kMatrix, pfComputed + 16 * size_t(uiBone), 64);
        else
            kMatrix = NiD3DMatrixFromTransform(kToSkin * _pkSkin->GetBones()[uiBone]->GetWorldTransform() *
                                               pkSkinData->GetBoneData()[uiBone].m_kSkinToBone);
        // The slot is the position in the partition, not the bone number: with bones {7, 2}, bone
        // 7 goes to slot 0 and bone 2 to slot 1.
        m_pkDevice->SetTransform(D3DTS_WORLDMATRIX(ui), &kMatrix);
    }
}
