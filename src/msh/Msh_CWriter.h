// Writes an Msh_Scene as an MSH file through the chunk writer, plain or zlib-compressed:
// every record the scene loader reads, in the order it needs them. The system's own
// tools, tests and sample content make their model files with it.
#pragma once
#include "platform/Types.h"
#include <vector>

class Msh_Scene;
class Msh_Mesh;
class Msh_Texture;
class Msh_Material;
class Msh_CLight;
class Msh_CAnimation;
class Msh_CAnimationLod;
class Msh_CModule;
class Msh_CAttribute;
class Chk_CSave;
class Msh_Spline;
class Msh_CSplineZone;
class Msh_CCurve;
class Msh_CSet;
class Msh_CActorSector;
class Msh_CInstanceGroup;
class Msh_CInstance;

class Msh_CWriter
{
public:
    // 0, or the chunk writer's error code when the file cannot be created.
    static i32x m_fn_iSave(const Msh_Scene *_poScene, const char *_szFileName, bool _bCompress);
    // The file's bytes, built in memory.
    static bool m_fn_bSaveToMemory(const Msh_Scene *_poScene, bool _bCompress, std::vector<ui8x> &_roBytes);

    // Id of the outer chunk (the loader accepts any).
    static const ui32x s_uiOuterId = 0x4D534800;

private:
    explicit Msh_CWriter(Chk_CSave &_roSave) : m_roSave(_roSave) {}
    void m_fn_vWriteScene(const Msh_Scene *_poScene);
    void m_fn_vWriteMesh(const Msh_Mesh *_poMesh);
    void m_fn_vWriteTexture(const Msh_Texture *_poTexture);
    void m_fn_vWriteMaterial(const Msh_Material *_poMaterial);
    void m_fn_vWriteLight(const Msh_CLight *_poLight);
    void m_fn_vWriteAnimation(const Msh_CAnimation *_poAnimation);
    void m_fn_vWriteLod(const Msh_CAnimationLod *_poLod);
    void m_fn_vWriteModule(const Msh_CModule *_poModule);
    void m_fn_vWriteSpline(const Msh_Spline *_poSpline);
    void m_fn_vWriteSplineZone(const Msh_CSplineZone *_poZone);
    void m_fn_vWriteCurve(const Msh_CCurve *_poCurve);
    void m_fn_vWriteSet(const Msh_CSet *_poSet);
    void m_fn_vWriteActorSector(const Msh_CActorSector *_poSector);
    void m_fn_vWriteInstanceGroup(const Msh_CInstanceGroup *_poGroup);
    void m_fn_vWriteInstance(const Msh_CInstance *_poInstance);
    // Forms 224, 225 and 226 where the attribute has no comment and the container lets the
    // chunk's id choose; form 228 otherwise.
    void m_fn_vWriteAttribute(const Msh_CAttribute *_poAttribute, bool _bCompactAllowed);
    void m_fn_vWriteInt(ui32x _uiId, i32x _iValue);
    void m_fn_vWriteFloat(ui32x _uiId, f32x _fValue);
    void m_fn_vWriteFloats(ui32x _uiId, const f32x *_pfValues, i32x _iCount);
    void m_fn_vWriteBytes(ui32x _uiId, const void *_pData, ui32x _uiBytes, ui32x _uiArrayCount);
    void m_fn_vWriteText(ui32x _uiId, const char *_szText);
    void m_fn_vWriteEmpty(ui32x _uiId, const char *_szDescription = nullptr);

    Chk_CSave &m_roSave;
};
