// GFScene: a scene step (an object updated each time a tick signal fires, through its own slot)
// that also carries the framework's operations on engine scene graphs: cloning with unshared
// geometry data and merging small sibling triangle shapes so a built stage draws with fewer calls.
#pragma once
#include "engine/main/NiOptimize.h"
#include "basic/Signal.h"
#include "engine/main/NiNode.h"
#include <vector>

class NiTriShape;

typedef Signal<i32x, f32x> GFSceneSignal;
typedef Slot<i32x, f32x> GFSceneSlot;

class GFScene
{
public:
    GFScene();
    virtual ~GFScene();
    GFScene(const GFScene &) = delete;
    GFScene &operator=(const GFScene &) = delete;

    virtual void SetData(void *_pvData) { m_pvData = _pvData; }
    virtual void Attach() {}
    virtual i32x Update(f32x _fTime);
    virtual void Detach() {}

    // Attach, then the step's slot bound to Update and connected to the signal.
    void AttachToSignal(GFSceneSignal *_poSignal, bool _bAtEnd);
    // Detach, and the step's slot disconnected from every signal.
    void DetachFromSignals();

    void *GetData() const { return m_pvData; }
    GFSceneSlot &GetStepSlot() { return m_oStepSlot; }

    // Scene operations.
    // A clone in which every geometry has its own copy of its geometry data; null (after the
    // assertion) when the clone is not a scene-graph object.
    static NiAVObjectPtr Clone(NiObject *_pkObject);
    static void CloneGeometryData(NiObject *_pkObject);
    static void MergeGeometry(NiNode *_pkNode, bool _bRespectAlpha);
    static void MergeSiblingShapes(NiNode *_pkNode, bool _bRespectAlpha);
    static bool CanMergeShapes(NiTriShape *_pkA, NiTriShape *_pkB);
    // The first shape, now holding the geometry of all of them; left unchanged when the totals
    // would not fit 16-bit counts and indices.
    static NiTriShape *MergeShapes(const std::vector<NiTriShape *> &_rkShapes);

    // A string extra datum of the object contains one of the tags (case-sensitive).
    static bool CheckStringExtraData(NiObjectNET *_pkObject, const std::vector<const char *> &_rkTags);

    // The chunk limit of a merged shape: both totals stay below it.
    static constexpr ui32x MERGE_LIMIT = 32767;

protected:
    void *m_pvData;
    GFSceneSlot m_oStepSlot;

private:
    static void MergeSiblingShapesInNode(NiNode *_pkNode, bool _bRespectAlpha, const NiOptimize::KeepSet &_rkKeep);
};
