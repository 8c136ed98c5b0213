// One MSH file in memory: every element of the file in tables, the loader, the steps that
// complete a scene after loading, and the conversion of plain meshes into animations.
#pragma once
#include "msh/Msh_Types.h"

class Msh_CReader;
class Msh_Texture;
class Msh_Material;
class Msh_Mesh;
class Msh_CAnimation;
class Msh_CAnimationInstance;
class Msh_CLight;
class Msh_CAttribute;
class Chk_CLoad;
class Msh_Spline;
class Msh_CSplineZone;
class Msh_CCurve;
class Msh_CSet;
class Msh_CActorType;
class Msh_CActorSector;
class Msh_CInstanceGroup;

// Told about loading progress: mode 2 per animation of an animations chunk, mode 1 per
// instance sector of the resolution; other modes hear nothing.
class Msh_CProgressListener
{
public:
    virtual ~Msh_CProgressListener() = default;
    virtual void m_fn_vBegin(i32x _iTotal) = 0;
    virtual void m_fn_vStep() = 0;
    i32x m_iMode = 0;
};

enum
{
    // m_fn_iLoad's own result for a file that opened but is damaged; the chunk reader's
    // open errors stay below it.
    MSH_C_iLoadErrorDamaged = 16
};

class Msh_Scene
{
public:
    explicit Msh_Scene(Mem_CBlock *_poMemoryBlock);
    ~Msh_Scene();
    Msh_Scene(const Msh_Scene &) = delete;
    Msh_Scene &operator=(const Msh_Scene &) = delete;

    // 0, the chunk reader's error code when the file cannot be opened, or
    // MSH_C_iLoadErrorDamaged; after a failure the scene holds only its file name.
    i32x m_fn_iLoad(const char *_szFileName, const char *_szFolder);
    // The same from a buffer; the name labels the scene and gives its directory.
    i32x m_fn_iLoadFromMemory(const char *_szFileName, const void *_pData, ui32x _uiSize);

    Mem_CBlock *GetMemoryBlock() const { return m_poMemoryBlock; }
    const char *GetFileName() const { return m_szFileName; }
    const char *GetDirectory() const { return m_a_cDirectory; }
    void SetDirectoryMode(i32x _iMode) { m_iDirectoryMode = _iMode; }
    void SetFirstLod(i32x _iFirstLod) { m_iFirstLod = _iFirstLod; }
    i32x GetFirstLod() const { return m_iFirstLod; }
    void SetProgressListener(Msh_CProgressListener *_poListener) { m_poProgressListener = _poListener; }
    Msh_CProgressListener *GetProgressListener() const { return m_poProgressListener; }

    // Wedge layout rules (component codes 0 position, 4 normal, 2 colour, 1 uv).
    static i32x GetWedgeSize(ui32x _uiFormat) { return Msh_fn_iGetWedgeSize(_uiFormat); }
    static bool HasWedgeComponent(ui32x _uiFormat, i32x _iComponent);
    static i32x GetWedgeComponentOffset(ui32x _uiFormat, i32x _iComponent) { return Msh_fn_iGetWedgeComponentOffset(_uiFormat, _iComponent); }
    static void *GetWedgeComponentAddress(void *_pWedge, ui32x _uiFormat, i32x _iComponent);

    i32x AddAnimation(const char *_szName);
    i32x AddAnimationInstance();
    i32x AddLight(const char *_szName);
    i32x AddAttribute(const char *_szName);
    i32x AddMaterial(const char *_szName);
    i32x AddTexture(const char *_szName, ui32x _uiUserWord);
    i32x AddInstanceGroup(const char *_szFileName);
    i32x AddCurve(const char *_szName);
    i32x AddSet(const char *_szName);
    i32x AddActorType(const char *_szDescription);
    i32x AddActorSector(const char *_szName);

    void AllocMeshes(i32x _iNumMeshes);
    void SetNumMaterials(i32x _iNumMaterials);
    void SetNumTextures(i32x _iNumTextures);
    void ReserveLights(i32x _iNumLights);
    void ReserveAttributes(i32x _iNumAttributes);
    void ReserveAnimations(i32x _iNumAnimations);
    void ReserveAnimationInstances(i32x _iNumInstances);
    void ReserveInstanceGroups(i32x _iNumGroups);
    void ReserveActorSectors(i32x _iNumSectors);

    i32x FindAnimation(const char *_szName) const;
    i32x FindMaterial(const char *_szName) const;
    i32x FindTexture(const char *_szName) const;

    Msh_CAnimationInstance *GetAnimationInstance(i32x _iAnimationIndex) const;
    Msh_CAnimation *GetAnimation(i32x _iAnimationIndex) const;
    Msh_Mesh *GetMesh(i32x _iMeshIndex) const;
    Msh_Material *GetMaterial(i32x _iMaterialIndex) const;
    Msh_CLight *GetLight(i32x _iLightIndex) const;
    Msh_Texture *GetTexture(i32x _iTextureIndex) const;
    Msh_CAttribute *GetAttribute(i32x _iIndex) const;
    Msh_CActorSector *GetActorSector(i32x _iIndex) const;
    Msh_CInstanceGroup *GetInstanceGroup(i32x _iInstanceGroupIndex) const;
    Msh_CCurve *GetCurve(i32x _iCurveIndex) const;
    Msh_CSet *GetSet(i32x _iSetIndex) const;
    Msh_Spline *GetSpline() const { return m_poSpline; }
    Msh_CSplineZone *GetSplineZone() const { return m_poSplineZone; }
    // Creates the spline zone (the loader and the scene's own tools).
    Msh_CSplineZone *CreateSplineZone();

    i32x GetNumAnimations() const { return m_iNumAnimations; }
    i32x GetNumAnimationInstances() const { return m_iNumAnimationInstance; }
    i32x GetNumLights() const { return m_iNumLights; }
    i32x GetNumMeshes() const { return m_iNumMeshes; }
    i32x GetNumMaterials() const { return m_iNumMaterials; }
    i32x GetNumTextures() const { return m_iNumTextures; }
    i32x GetNumAttributes() const { return m_iNumAttributes; }
    i32x GetNumInstanceGroups() const { return m_iNumInstanceGroups; }

    // True while a scene of this chain of loads is reading that file (a group that names
    // it would load it again, for ever).
    static bool s_fn_bIsBeingLoaded(const char *_szFileName, const char *_szFolder);

    i32x GetMaxElementBytes() const;
    void ReleaseGeometry(bool _bKeepAll, bool _bDropFaces);
    void ConvertMeshesToAnimations();
    void ConvertMeshesToFlipBook(const char *_szAnimationName, const char *_szModuleName, f32x _fFrameTime);

    // Set by the drawing layer.
    i32x m_bDimLight;
    i32x m_bHeightTint;
    f32x m_fTintHeight;

    i32x m_iNumTextures, m_iMaxTextures;
    Msh_Texture **m_dpoTextures;
    i32x m_iNumMaterials, m_iMaxMaterials;
    Msh_Material **m_dpoMaterials;
    i32x m_iNumMeshes;
    Msh_Mesh **m_dpoMeshes;
    i32x m_iNumAnimations, m_iMaxAnimations;
    Msh_CAnimation **m_dpoAnimations;
    i32x m_iNumLights, m_iMaxLights;
    Msh_CLight **m_dpoLights;
    i32x m_iNumAnimationInstance, m_iMaxAnimationInstance;
    Msh_CAnimationInstance **m_dpoAnimationInstances;
    i32x m_iNumAttributes, m_iMaxAttributes;
    Msh_CAttribute **m_dpoAttributes;
    i32x m_iNumSets, m_iMaxSets;
    Msh_CSet **m_dpoSets;
    i32x m_iNumCurves, m_iMaxCurves;
    Msh_CCurve **m_dpoCurves;
    i32x m_iNumActorTypes, m_iMaxActorTypes;
    Msh_CActorType **m_dpoActorTypes;
    i32x m_iNumActorSectors, m_iMaxActorSectors;
    Msh_CActorSector **m_dpoActorSectors;
    i32x m_iNumInstanceGroups, m_iMaxInstanceGroups;
    Msh_CInstanceGroup **m_dpoInstanceGroups;
    Msh_Spline *m_poSpline;
    Msh_CSplineZone *m_poSplineZone;

private:
    i32x m_fn_iLoadWith(Chk_CLoad &_roLoad, const char *_szFileName, const char *_szFolder, const void *_pData, ui32x _uiSize);
    void m_fn_vSetDirectory(const char *_szFileName, const char *_szFolder);
    void m_fn_vReadFile(Msh_CReader &_roReader);
    void m_fn_vReadMeshes(Msh_CReader &_roReader);
    void m_fn_vReadTextures(Msh_CReader &_roReader);
    void m_fn_vReadMaterials(Msh_CReader &_roReader);
    void m_fn_vReadLights(Msh_CReader &_roReader);
    void m_fn_vReadAnimations(Msh_CReader &_roReader);
    void m_fn_vReadAttributes(Msh_CReader &_roReader);
    void m_fn_vReadActorTypes(Msh_CReader &_roReader);
    void m_fn_vReadActorSectors(Msh_CReader &_roReader);
    void m_fn_vReadInstanceGroups(Msh_CReader &_roReader);
    void m_fn_vReadSets(Msh_CReader &_roReader);
    void m_fn_vReadCurves(Msh_CReader &_roReader);
    void m_fn_vReadSplineZone(Msh_CReader &_roReader);
    void m_fn_vResolveInstanceGroups(const Msh_CLight *_poLight);
    bool m_fn_bCheckIndices(const char *&_rszWhy);
    void m_fn_vPostLoad();
    void m_fn_vReleaseContent();
    void m_fn_vReleaseMeshes();

    Mem_CBlock *m_poMemoryBlock;
    Msh_CProgressListener *m_poProgressListener;
    char *m_szFileName;
    i32x m_iDirectoryMode;
    i32x m_iFirstLod;
    char m_a_cDirectory[MSH_DIRECTORY_MAX];
};
