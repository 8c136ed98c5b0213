// The texture-coordinate controller: moves and scales one texture-coordinate set of its
// geometry from the four channels of its UV data, just before the geometry is drawn.
//
// Geometry is a library of its own: it installs the NiUVGeometryAccess through which the
// controller recognises a geometry target and reaches its data's texture sets. Without it
// no object is a geometry and the controller writes nothing.
#pragma once
#include "engine/animation/NiKeyData.h"
#include "engine/main/NiPoint2.h"
#include "engine/main/NiTimeController.h"
#include <vector>

class NiUVGeometryAccess
{
public:
    virtual ~NiUVGeometryAccess() = default;
    virtual bool IsGeometry(NiObjectNET *_pkTarget) const = 0;
    // The geometry's data object, or null.
    virtual NiObject *GetData(NiObjectNET *_pkTarget) const = 0;
    // The number of texture-coordinate sets (the low 6 bits of the data's count).
    virtual ui16x GetTextureSetCount(NiObject *_pkData) const = 0;
    virtual ui32x GetVertexCount(NiObject *_pkData) const = 0;
    // The set's vertex-count coordinates; null when the set has none.
    virtual NiPoint2 *GetTextureSet(NiObject *_pkData, ui16x _usSet) const = 0;
    // Tells the renderer the coordinates changed.
    virtual void MarkTexturesChanged(NiObject *_pkData) const = 0;
};

class NiUVController : public NiTimeController
{
    NiDeclareRTTI;

public:
    NiUVController() = default;
    ~NiUVController() override;

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;

    // Only marks the coordinates for the next BeforeDisplay.
    void Update(f32x _fTime) override;
    // Writes the pending update into the texture set.
    void BeforeDisplay() override;
    void SetTarget(NiObjectNET *_pkTarget) override;
    bool AffectsVertices() const override { return true; }
    bool AcceptsTarget(NiObjectNET *_pkTarget) override;

    NiUVData *GetUVData() const { return m_spUVData; }
    // Resets the key indices and recomputes the key range.
    void SetUVData(NiUVData *_pkData);
    ui16x GetTextureSet() const { return m_usTextureSet; }
    void SetTextureSet(ui16x _usSet);

    // The geometry library's accessor (null: none); not owned.
    static void SetGeometryAccess(const NiUVGeometryAccess *_pkAccess);
    static const NiUVGeometryAccess *GetGeometryAccess();

    static NiObject *CreateObject() { return new NiUVController; }

private:
    void ComputeKeyRange();

    ui32x m_auiLastIdx[NiUVData::CHANNELS] = {0, 0, 0, 0};
    ui16x m_usTextureSet = 0;
    NiPointer<NiUVData> m_spUVData;
    bool m_bPending = false;
    // The untouched coordinates every write starts from, taken from the data object they
    // belong to; a new target, data object, set or vertex count takes them again.
    std::vector<NiPoint2> m_kUntouched;
    NiObjectPtr m_spUntouchedData;
};
