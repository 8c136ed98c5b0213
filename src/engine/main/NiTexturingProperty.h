// NiTexturingProperty: which textures a geometry uses and how: an apply mode, six fixed maps
// (base, dark, detail, gloss, glow, bump), decal maps from slot 6 on, and the shader maps of
// the shader system. The property owns its maps; a map holds its texture and owns its
// texture transform.
#pragma once
#include "engine/main/NiProperty.h"
#include "engine/main/NiTArray.h"
#include "engine/main/NiTexture.h"
#include "engine/main/NiTextureTransform.h"

class NiTexturingProperty : public NiProperty
{
    NiDeclareRTTI;

public:
    enum ApplyMode : ui32x
    {
        APPLY_REPLACE = 0,
        APPLY_DECAL = 1,
        APPLY_MODULATE = 2,
    };
    enum ClampMode : ui32x
    {
        CLAMP_S_CLAMP_T = 0,
        CLAMP_S_WRAP_T = 1,
        WRAP_S_CLAMP_T = 2,
        WRAP_S_WRAP_T = 3,
        CLAMP_MAX_MODES = 4,
    };
    enum FilterMode : ui32x
    {
        FILTER_NEAREST = 0,
        FILTER_BILERP = 1,
        FILTER_TRILERP = 2,
        FILTER_NEAREST_MIPNEAREST = 3,
        FILTER_NEAREST_MIPLERP = 4,
        FILTER_BILERP_MIPNEAREST = 5,
        FILTER_MAX_MODES = 6,
    };
    enum MapIndex : ui32x
    {
        BASE_INDEX = 0,
        DARK_INDEX = 1,
        DETAIL_INDEX = 2,
        GLOSS_INDEX = 3,
        GLOW_INDEX = 4,
        BUMP_INDEX = 5,
        DECAL_BASE = 6,
    };

    class Map
    {
    public:
        Map();
        Map(NiTexture *_pkTexture, ui32x _uiTexCoord, ClampMode _eClamp = WRAP_S_WRAP_T, FilterMode _eFilter = FILTER_BILERP,
            NiTextureTransform *_pkTransform = nullptr);
        // Shares the texture, copies the transform.
        Map(const Map &_rkOther);
        Map &operator=(const Map &) = delete;
        virtual ~Map();
        // The texture's link id is queued; the property links it.
        virtual void ReadFromStream(NiStream &_rkStream);
        virtual void WriteToStream(NiStream &_rkStream) const;

        // Textures by IsEqual (or both absent), modes, coordinate set, mipmap parameters and
        // transforms (both absent or equal parts).
        bool IsEqual(const Map &_rkOther) const;

        NiTexture *GetTexture() const { return m_spTexture; }
        void SetTexture(NiTexture *_pkTexture) { m_spTexture = _pkTexture; }
        ClampMode GetClampMode() const { return m_eClamp; }
        void SetClampMode(ClampMode _e) { m_eClamp = _e; }
        FilterMode GetFilterMode() const { return m_eFilter; }
        void SetFilterMode(FilterMode _e) { m_eFilter = _e; }
        ui32x GetTextureIndex() const { return m_uiTexCoord; }
        void SetTextureIndex(ui32x _ui) { m_uiTexCoord = _ui; }
        i16x GetL() const { return m_sL; }
        void SetL(i16x _s) { m_sL = _s; }
        i16x GetK() const { return m_sK; }
        void SetK(i16x _s) { m_sK = _s; }
        NiTextureTransform *GetTextureTransform() const { return m_pkTextureTransform; }
        // The map owns the transform; null removes it.
        void SetTextureTransform(NiTextureTransform *_pkTransform);

    protected:
        NiTexturePtr m_spTexture;
        ClampMode m_eClamp;
        FilterMode m_eFilter;
        ui32x m_uiTexCoord;
        i16x m_sL;
        i16x m_sK;
        NiTextureTransform *m_pkTextureTransform;
    };

    class BumpMap : public Map
    {
    public:
        BumpMap();
        BumpMap(const BumpMap &) = default;
        void ReadFromStream(NiStream &_rkStream) override;
        void WriteToStream(NiStream &_rkStream) const override;
        bool IsEqual(const BumpMap &_rkOther) const;

        f32x GetLumaScale() const { return m_fLumaScale; }
        void SetLumaScale(f32x _f) { m_fLumaScale = _f; }
        f32x GetLumaOffset() const { return m_fLumaOffset; }
        void SetLumaOffset(f32x _f) { m_fLumaOffset = _f; }
        f32x GetBumpMat00() const { return m_fBumpMat00; }
        f32x GetBumpMat01() const { return m_fBumpMat01; }
        f32x GetBumpMat10() const { return m_fBumpMat10; }
        f32x GetBumpMat11() const { return m_fBumpMat11; }
        void SetBumpMat(f32x _f00, f32x _f01, f32x _f10, f32x _f11)
        {
            m_fBumpMat00 = _f00;
            m_fBumpMat01 = _f01;
            m_fBumpMat10 = _f10;
            m_fBumpMat11 = _f11;
        }

    protected:
        f32x m_fLumaScale;
        f32x m_fLumaOffset;
        f32x m_fBumpMat00;
        f32x m_fBumpMat01;
        f32x m_fBumpMat10;
        f32x m_fBumpMat11;
    };

    class ShaderTextureMap : public Map
    {
    public:
        ShaderTextureMap() : m_uiID(0) {}
        ShaderTextureMap(NiTexture *_pkTexture, ui32x _uiTexCoord, ui32x _uiID) : Map(_pkTexture, _uiTexCoord), m_uiID(_uiID) {}
        ShaderTextureMap(const ShaderTextureMap &) = default;
        void ReadFromStream(NiStream &_rkStream) override;
        void WriteToStream(NiStream &_rkStream) const override;
        bool IsEqual(const ShaderTextureMap &_rkOther) const { return Map::IsEqual(_rkOther) && m_uiID == _rkOther.m_uiID; }

        ui32x GetID() const { return m_uiID; }
        void SetID(ui32x _uiID) { m_uiID = _uiID; }

    protected:
        ui32x m_uiID;
    };

    typedef NiTArray<Map *> NiMapArray;
    typedef NiTArray<ShaderTextureMap *> NiShaderMapArray;

    // Seven empty slots, no shader maps, apply mode 2.
    NiTexturingProperty();
    // A base map of a new source texture for the file (default format preferences).
    explicit NiTexturingProperty(const char *_pcFileName);
    ~NiTexturingProperty() override;

    static NiObject *CreateObject();

    NiObject *CreateClone(NiCloningProcess &_rkCloning) override;
    void LoadBinary(NiStream &_rkStream) override;
    void LinkObject(NiStream &_rkStream) override;
    bool RegisterStreamables(NiStream &_rkStream) override;
    void SaveBinary(NiStream &_rkStream) override;
    bool IsEqual(NiObject *_pkObject) override;
    void GetViewerStrings(NiViewerStringsArray *_pkStrings) override;
    i32x Type() const override { return TEXTURING; }

    ApplyMode GetApplyMode() const { return m_eApplyMode; }
    void SetApplyMode(ApplyMode _e) { m_eApplyMode = _e; }
    bool IsMultiTexture() const { return m_bMultiTexture; }
    // Clearing is refused (the flag stays true) while a map other than the base map is present.
    void SetMultiTextureFlag(bool _bMultiTexture);

    const NiMapArray &GetMaps() const { return m_kMaps; }
    // The fixed slots: the property owns a map it is given; the old map is deleted.
    Map *GetBaseMap() const { return m_kMaps.GetAt(BASE_INDEX); }
    void SetBaseMap(Map *_pkMap) { SetFixedMap(BASE_INDEX, _pkMap); }
    Map *GetDarkMap() const { return m_kMaps.GetAt(DARK_INDEX); }
    void SetDarkMap(Map *_pkMap) { SetFixedMap(DARK_INDEX, _pkMap); }
    Map *GetDetailMap() const { return m_kMaps.GetAt(DETAIL_INDEX); }
    void SetDetailMap(Map *_pkMap) { SetFixedMap(DETAIL_INDEX, _pkMap); }
    Map *GetGlossMap() const { return m_kMaps.GetAt(GLOSS_INDEX); }
    void SetGlossMap(Map *_pkMap) { SetFixedMap(GLOSS_INDEX, _pkMap); }
    Map *GetGlowMap() const { return m_kMaps.GetAt(GLOW_INDEX); }
    void SetGlowMap(Map *_pkMap) { SetFixedMap(GLOW_INDEX, _pkMap); }
    BumpMap *GetBumpMap() const { return static_cast<BumpMap *>(m_kMaps.GetAt(BUMP_INDEX)); }
    void SetBumpMap(BumpMap *_pkMap) { SetFixedMap(BUMP_INDEX, _pkMap); }

    NiTexture *GetBaseTexture() const { return GetBaseMap() ? GetBaseMap()->GetTexture() : nullptr; }
    // A default base map is made when there is none; then its texture is replaced.
    void AssignBaseTexture(NiTexture *_pkTexture);
    // The base map's clamp or filter mode; a default base map is made when there is none.
    void SetBaseClampMode(ClampMode _eClamp);
    void SetBaseFilterMode(FilterMode _eFilter);

    ui32x GetDecalMapCount() const { return m_uiDecalCount; }
    Map *GetDecalMap(ui32x _uiDecal) const { return m_kMaps.GetAt(DECAL_BASE + _uiDecal); }
    // Slot 6 + n: the old map is deleted, the array grows as needed.
    void AssignDecalMap(ui32x _uiDecal, Map *_pkMap);

    // Deletes the map of a fixed or decal slot (the slot numbering of GetMaps).
    void RemoveMapAt(ui32x _uiSlot);

    ui32x GetShaderMapCount() const { return m_pkShaderMaps ? m_pkShaderMaps->GetSize() : 0; }
    // Null without shader maps or beyond them.
    ShaderTextureMap *FindShaderMap(ui32x _uiIndex) const;
    // The array is made on first use; the old map is deleted; a null map beyond the array
    // changes nothing.
    void AssignShaderMap(ui32x _uiIndex, ShaderTextureMap *_pkMap);

private:
    void SetFixedMap(ui32x _uiSlot, Map *_pkMap);
    // Grows the slot array so the slot exists, and stores the map (deleting the old one).
    void StoreMap(ui32x _uiSlot, Map *_pkMap);
    void DeleteAllMaps();
    void ComputeDecalCount();
    bool AnyMapAfterBase() const;

    ApplyMode m_eApplyMode;
    bool m_bMultiTexture;
    NiMapArray m_kMaps;
    ui32x m_uiDecalCount;
    NiShaderMapArray *m_pkShaderMaps;
};

typedef NiPointer<NiTexturingProperty> NiTexturingPropertyPtr;

NiTexturingProperty *NiGetDefaultTexturingProperty();
