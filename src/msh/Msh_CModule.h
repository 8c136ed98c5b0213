// The geometry unit of an MSH scene: one mesh per frame (vertex animation) or one mesh
// moved by one matrix per frame, its sub-chunks in a file, and the packed wedge records.
#pragma once
#include "msh/Msh_Types.h"
#include "msh/Msh_Frame.h"

class Msh_CReader;
class Msh_Mesh;
class Msh_CLight;

class Msh_CModule
{
public:
    explicit Msh_CModule(Msh_Scene *_poScene);
    ~Msh_CModule();
    Msh_CModule(const Msh_CModule &) = delete;
    Msh_CModule &operator=(const Msh_CModule &) = delete;

    void Release();

    void SetName(const char *_szName);
    const char *GetName() const { return m_szName; }
    void SetNumElements(i32x _iNumElements);
    i32x GetNumElements() const { return m_iNumElements; }
    void SetFrameType(Msh_EFrameType _eFrameType);
    Msh_EFrameType GetFrameType() const { return (Msh_EFrameType)m_eFrameType; }
    void SetNumFrames(i32x _iNumFrames);
    i32x GetNumFrames() const { return m_iNumFrames; }
    void SetNumFaces(i32x _iNumFaces);
    void SetWedgeBytes(i32x _iBytes);
    void AllocCompressionWedges(i32x _iBytes);
    void SetNumLights(i32x _iNumLights);
    i32x GetNumLights() const { return m_iNumLights; }
    i32x GetLightIndex(i32x _iLocalIndex) const;
    void SetLightIndex(i32x _iLocalIndex, i32x _iLightIndex);
    void SetMaterial(i32x _iElement, i32x _iMaterial, bool _bNoAssert = false);
    i32x GetMaterial(i32x _iElement) const;
    bool HasNormals(i32x _iElement) const;
    ui32x GetWedgeFormat(i32x _iElement) const;
    void SetWedgeFormat(i32x _iElement, ui32x _uiFormat);
    // Tables of GetNumMesh() x elements entries, mesh-major, allocated on first use.
    i32x *GetFaceCounts();
    i32x *GetWedgeCounts();
    Msh_CFrame *GetFrame(i32x _iFrameIndex);
    CMatrix *GetFrameMatrix(i32x _iFrameIndex);
    i32x GetNumMesh() const;
    i32x GetMaxElementBytes() const;
    // Bytes of one packed wedge record with the current compression fields.
    i32x GetCompressionRecordBytes() const;
    i32x GetNumWedgesTotal() const;
    // Meshes the two count tables hold rows for.
    i32x GetCountRows() const { return m_iCountRows; }

    // The body of a module chunk; false when the module's tables contradict each other.
    bool Load(Msh_CReader &_roReader);
    // Indices against the scene and faces against their wedges, once the whole file is read.
    bool CheckIndices(const char *&_rszWhy);

    void InitMeshFrames();
    i32x AddMesh(Msh_Mesh *_poMesh, i32x _iMeshIndex);
    i32x AddFrame(Msh_Mesh *_poMesh, const CMatrix *_poMatrix);
    void CopyFrom(Msh_CModule *_poOther);
    void InitAsMesh();
    void AddCounts(const Msh_CModule *_poOther);
    void Append(const Msh_CModule *_poOther);
    void SortElements();
    void ComputeBoundingBox();
    void ComputeLighting(const Msh_CLight *_poLight);
    void StripNormals();
    void Compress(i32x _iXYZPrecision, i32x _iUVPrecision, i32x _iColourBits);
    void Decompress(i32x _iMeshIndex, i32x _iElement, void *_pDestination);
    void ReleaseGeometry(bool _bIgnoreTransparency, bool _bDropFaces);

    Msh_Scene *m_poScene;
    char *m_szName;
    i32x m_iNumLights;
    i32x m_aiLightIndex[MSH_MESH_NUM_MAX_LIGHTS];
    Msh_SBoundingBox m_oBoundingBox;
    i32x m_iNumFrames;
    i32x m_iNumAllocatedFrames;
    i32x m_eFrameType;
    Msh_CFrame *m_doFrames;
    i32x *m_diFaceCounts;
    i32x *m_diWedgeCounts;
    ui16x **m_dpFaceStarts;
    ui8x **m_dpWedgeStarts;
    i32x m_iNumElements;
    i32x *m_diMaterials;
    ui32x *m_diWedgeFormats;
    i32x m_iNumFaces;
    ui16x *m_doFaces;
    i32x m_iAllocatedWedges;
    ui8x *m_doWedges;
    CMatrix *m_doFrameMatrices;
    i32x m_bCompression;
    i32x m_bGreyColours;
    i32x m_bAlphaColours;
    i32x m_iXYZIntBits;
    i32x m_iXYZFloatPrecision;
    i32x m_iUVIntBits;
    i32x m_iUVFloatPrecision;
    i32x m_iColourBits;
    f32x m_afCompressionMin[5];
    ui8x *m_pcCompressionWedges;
    i32x m_iCompressionBytes; // bytes of the records (the buffer holds 4 more)

private:
    Mem_CBlock *m_fn_poBlock() const;
    // Rows (meshes) the count tables hold, and the capacities left by InitAsMesh.
    void m_fn_vEnsureCountRows(i32x _iRows);
    void m_fn_vFreeStarts();
    void m_fn_vReadPosition(i32x _iWedge, ui32x _uiFormat, const ui8x *_pRaw, f32x *_pfPosition) const;
    bool m_fn_bCheckTables(const char *&_rszWhy);
    i32x m_fn_iCountsFor(i32x _iMesh, i32x _iElement, bool _bWedges) const;

    i32x m_iCountRows;
    i32x m_iStartEntries;
    i64x *m_dllFirstWedge; // per (mesh, element): wedges before it, so that unpacking skips none by hand
    i32x m_iFrameRecords;
    i32x m_iFaceCapacity;
    i32x m_iWedgeCapacity;
    i32x m_iElementCapacity;
};
