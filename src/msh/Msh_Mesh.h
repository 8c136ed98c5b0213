// The plain geometry of an MSH file (meshes of elements, each an indexed triangle list with
// one material) and the scene's lights.
#pragma once
#include "msh/Msh_Types.h"

// Declares the containers that carry indexed triangles and lights from the file to the code that
// uses them. Faces index the wedges of their own element, and the layout of a wedge depends on the
// element's format bits. Elements and meshes own their buffers through raw pointers, so copying is
// disabled to keep two objects from freeing the same memory. The fields are public, so code that
// writes them directly must keep counts and buffers in agreement.
class Msh_CReader;

// The record an element's wedge is written from.
struct Msh_SWorkingWedge
{
    f32x m_a3_fPosition[3];
    f32x m_a3_fNormal[3];
    ui8x m_a4_ui8Colour[4]; // blue, green, red, alpha
    f32x m_a2_fUV[2];
    // Must be called before use if not all fields are set: the struct has no constructor and
    // starts undefined.
    void Clear();
};

// One triangle list with one material. Its faces hold 16-bit indices, so they can reach wedges 0
// to 65535 at most.
class Msh_Element
{
public:
    explicit Msh_Element(Msh_Scene *_poScene);
    ~Msh_Element();
    Msh_Element(const Msh_Element &) = delete;
    Msh_Element &operator=(const Msh_Element &) = delete;

    i32x GetWedgeSize() const { return Msh_fn_iGetWedgeSize(m_uiWedgeFormat); }
    bool HasNormals() const { return (m_uiWedgeFormat & MSH_WEDGE_NORMAL) != 0; }
    // Changes only the format, not wedges already stored, so it belongs before AllocWedges.
    // Afterwards HasWholeWedges may turn false.
    void SetNormals() { m_uiWedgeFormat |= MSH_WEDGE_NORMAL; }
    void AllocFaces(i32x _iNumFaces);
    void AllocWedges(i32x _iNumWedges);
    ui16x *GetFace(i32x _iFaceIndex);
    // Null beyond the wedges the buffer really holds.
    ui8x *GetWedge(i32x _iWedgeIndex);
    void SetWedge(i32x _iWedgeIndex, const Msh_SWorkingWedge &_roWedge);
    void SetMaterialIndex(i32x _iMaterial) { m_iMaterialIndex = _iMaterial; }
    i32x GetMaterialIndex() const { return m_iMaterialIndex; }
    // True when the wedge buffer holds every wedge in the current format.
    bool HasWholeWedges() const;

    Msh_Scene *m_poScene;
    // Starts at 0 and is stored unchecked, so a user must hold it against the scene's number of
    // materials.
    i32x m_iMaterialIndex;
    ui32x m_uiWedgeFormat;
    i32x m_iNumFaces;
    ui16x *m_doFaces; // three indices per face
    i32x m_iNumWedges;
    // Packed bytes without a fixed struct; step through them with GetWedgeSize.
    ui8x *m_doWedges;
    i32x m_iWedgeBytes; // bytes the wedge buffer holds
};

// Owns its name and elements. Lights are referred to by index only, so releasing a mesh leaves
// them alone.
class Msh_Mesh
{
public:
    explicit Msh_Mesh(Msh_Scene *_poScene);
    ~Msh_Mesh();
    Msh_Mesh(const Msh_Mesh &) = delete;
    Msh_Mesh &operator=(const Msh_Mesh &) = delete;

    void SetName(const char *_szName);
    const char *GetName() const { return m_szName; }
    void AllocElements(i32x _iNumElements);
    i32x GetNumElements() const { return m_iNumElements; }
    Msh_Element *GetElement(i32x _iElementIndex);
    const Msh_Element *GetElement(i32x _iElementIndex) const;
    void SetNumLights(i32x _iNumLights);
    i32x GetNumLights() const { return m_iNumLights; }
    i32x GetLightIndex(i32x _iLocalIndex) const;
    void SetLightIndex(i32x _iLocalIndex, i32x _iLightIndex);
    void Read(Msh_CReader &_roReader);

    Msh_Scene *m_poScene;
    char *m_szName;
    // The number asked for in AllocElements; m_iNumElements is the number really made and the one
    // to loop over.
    i32x m_iMaxElements;
    i32x m_iNumElements;
    Msh_Element **m_dpoElements;
    i32x m_iNumLights;
    // Only the first m_iNumLights entries count.
    i32x m_aiLightIndex[MSH_MESH_NUM_MAX_LIGHTS];
    ui32x m_a3_uiLocator[3];
    f32x m_a3_fBoxMin[3];
    f32x m_a3_fBoxMax[3];

private:
    void m_fn_vReleaseElements();
    void m_fn_vReadElement(Msh_CReader &_roReader, i32x _iIndex);
};

// A record of plain values; only the name is owned memory.
class Msh_CLight
{
public:
    explicit Msh_CLight(Msh_Scene *_poScene);
    ~Msh_CLight();
    Msh_CLight(const Msh_CLight &) = delete;
    Msh_CLight &operator=(const Msh_CLight &) = delete;

    void SetName(const char *_szName);
    const char *GetName() const { return m_szName; }
    i32x GetType() const { return m_iType; }
    void SetType(i32x _iType) { m_iType = _iType; }
    // This and the getters below give the light's own three floats, so writing through the pointer
    // changes the light, and the pointer ends with it.
    f32x *GetAmbient() { return m_a3_fAmbient; }
    f32x *GetDiffuse() { return m_a3_fDiffuse; }
    f32x *GetExtraColour() { return m_a3_fExtra; }
    f32x *GetPosition() { return m_a3_fPosition; }
    f32x *GetDirection() { return m_a3_fDirection; }
    void SetAmbient(f32x _fR, f32x _fG, f32x _fB);
    void SetDiffuse(f32x _fR, f32x _fG, f32x _fB);
    void SetDirection(f32x _fX, f32x _fY, f32x _fZ);
    void Read(Msh_CReader &_roReader);

    Msh_Scene *m_poScene;
    char *m_szName;
    i32x m_iType;
    f32x m_a3_fAmbient[3];
    f32x m_a3_fDiffuse[3];
    f32x m_a3_fExtra[3];
    f32x m_a3_fPosition[3];
    f32x m_a3_fDirection[3];
};
