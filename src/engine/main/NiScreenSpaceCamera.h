// NiScreenSpaceCamera: an orthographic camera whose frustum is the back buffer in pixels; it
// owns its scene root (depth testing off) and draws that scene through its own back-to-front
// sorter, so overlays need no depth order of their own.
#pragma once
#include "engine/main/NiAccumulators.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiNode.h"

class NiScreenSpaceCamera : public NiCamera
{
    NiDeclareRTTI;

public:
    NiScreenSpaceCamera();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void ProcessClone(NiCloningProcess &_rkCloning) override;
    void ReleaseRendererData(NiRenderer *_pkRenderer) override;
    // Screen y grows downwards: up is the second world column negated.
    void ComputeWorldTransform() override;
    // Puts the camera's sorter on the renderer for the frame and gives the held one back.
    void Click() override;

    // Frustum (0.5, w + 0.5, h - 0.5, -0.5, 1, 10000), and the root at (0, -h, 1).
    void SetFrustumToBackBuffer();
    // The scene root, null when a loaded camera carries a scene of another class.
    NiNode *GetSceneRoot() const { return NiDynamicCast<NiNode>(GetScene()); }
    void DetachScreenObject(NiAVObject *_pkObject);
    NiAccumulator *GetSorter() const { return m_spSorter; }

    static NiObject *CreateObject() { return new NiScreenSpaceCamera; }

protected:
    NiAccumulatorPtr m_spSorter;
};

typedef NiPointer<NiScreenSpaceCamera> NiScreenSpaceCameraPtr;
