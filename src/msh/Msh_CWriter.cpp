// MSH file writer: scene, meshes, textures, materials, lights, animations, LODs, modules
// and attributes, each as the loader's records.
#include "msh/Msh_CWriter.h"
#include "msh/Msh_Scene.h"
#include "msh/Msh_Animation.h"
#include "msh/Msh_CModule.h"
#include "msh/Msh_Material.h"
#include "msh/Msh_Mesh.h"
#include "msh/Msh_Types.h"
#include "msh/Msh_Actor.h"
#include "msh/Msh_Instance.h"
#include "msh/Msh_Lattice.h"
#include "msh/Msh_Spline.h"
#include "data/ChunkFile.h"
#include "data/File.h"
#include <algorithm>
#include <cstring>

// Turns a scene into nested, numbered chunks by walking its objects and appending to one Chk_CSave
// that the writer methods share. The two entry points open the save, run m_fn_vWriteScene and
// close it; the scene walk hands each object to its own writer, and those end in a few small
// helpers for integers, floats, arrays and texts. An id has meaning only inside its parent: 16 is
// a mesh under 1 but an instance group under 9. A chunk or array is closed before its parent is,
// with the id it was opened with. The order inside an object is part of the format wherever a
// later chunk is read with the help of an earlier one.
i32x Msh_CWriter::m_fn_iSave(const Msh_Scene *_poScene, const char *_szFileName, bool _bCompress)
{
    Chk_CSave oSave;
    i32x iResult = oSave.vOpenFile(_szFileName, _bCompress, false);
    // The code of a failed open goes back to the caller unchanged, before a writer exists or a
    // chunk is started.
    if (iResult != C_File_eError_OK)
        return iResult;
    Msh_CWriter oWriter(oSave);
    oWriter.m_fn_vWriteScene(_poScene);
    oSave.vCloseFile();
    return 0;
}

// Same walk as the file save, but the bytes end up in the caller's vector. If the open fails the
// vector keeps its old content; otherwise assign replaces whatever it held.
bool Msh_CWriter::m_fn_bSaveToMemory(const Msh_Scene *_poScene, bool _bCompress, std::vector<ui8x> &_roBytes)
{
    Chk_CSave oSave;
    if (oSave.vOpenFile("scene.msh", _bCompress, true) != C_File_eError_OK)
        return false;
    Msh_CWriter oWriter(oSave);
    oWriter.m_fn_vWriteScene(_poScene);
    // Compression has to come after the whole scene is written and before the buffer pointer and
    // size are taken, since both must describe the final bytes.
    if (_bCompress)
        oSave.vCompress();
    const ui8x *p = (const ui8x *)oSave.pGetMemoryBuffer();
    // The bytes are copied while the save is still open, so the vector owns its data and does not
    // depend on the save's buffer after vCloseFile.
    _roBytes.assign(p, p + oSave.uiGetSize());
    oSave.vCloseFile();
    return p != nullptr;
}

// The payload is the four bytes of the value as they lie in memory, with no array header. Callers
// also pass unsigned values through a cast, which keeps the bit pattern.
void Msh_CWriter::m_fn_vWriteInt(ui32x _uiId, i32x _iValue)
{
    m_roSave.vOpenChunk(_uiId);
    m_roSave.vWrite(&_iValue, 4);
    m_roSave.vCloseChunk(_uiId);
}

void Msh_CWriter::m_fn_vWriteFloat(ui32x _uiId, f32x _fValue)
{
    m_fn_vWriteFloats(_uiId, &_fValue, 1);
}

// No count is stored with the floats, so the number for a given id is fixed by the format: 3 for a
// position, 6 for a bounding box, 16 for a matrix. Changing a count here changes the format.
void Msh_CWriter::m_fn_vWriteFloats(ui32x _uiId, const f32x *_pfValues, i32x _iCount)
{
    m_roSave.vOpenChunk(_uiId);
    m_roSave.vWrite(_pfValues, (ui32x)_iCount * 4);
    m_roSave.vCloseChunk(_uiId);
}

// The byte size and the array count are separate because the count is in entries: 10 faces of 6
// bytes are passed as 60 and 10. With zero bytes the chunk and its empty array are still written
// and _pData is not touched, so it may be null then.
void Msh_CWriter::m_fn_vWriteBytes(ui32x _uiId, const void *_pData, ui32x _uiBytes, ui32x _uiArrayCount)
{
    m_roSave.vOpenChunk(_uiId);
    m_roSave.vOpenArray(_uiArrayCount);
    if (_uiBytes > 0)
        m_roSave.vWrite(_pData, _uiBytes);
    m_roSave.vCloseArray();
    m_roSave.vCloseChunk(_uiId);
}

void Msh_CWriter::m_fn_vWriteText(ui32x _uiId, const char *_szText)
{
    // The terminator is part of the stored text, and the array count is in bytes: "abc" gives 4
    // bytes and a count of 4. The text must not be null, as strlen reads it.
    ui32x uiBytes = (ui32x)strlen(_szText) + 1;
    m_fn_vWriteBytes(_uiId, _szText, uiBytes, uiBytes);
}

// The chunk has no payload: either its presence is the information, as with the normal flag of a
// mesh element, or the description carries the text, as with set members and actor types.
void Msh_CWriter::m_fn_vWriteEmpty(ui32x _uiId, const char *_szDescription)
{
    m_roSave.vOpenChunk(_uiId, _szDescription);
    m_roSave.vCloseChunk(_uiId);
}

// Each list becomes one section chunk holding an array, whose count is written before the items.
// An empty list writes no section at all. The sections do not follow their ids: 12 comes before
// the spline's 4, and 7 and 8 come before 5.
void Msh_CWriter::m_fn_vWriteScene(const Msh_Scene *_poScene)
{
    m_roSave.vOpenChunk(s_uiOuterId);
    if (_poScene->m_iNumMeshes > 0)
    {
        m_roSave.vOpenChunk(1);
        m_roSave.vOpenArray((ui32x)_poScene->m_iNumMeshes);
        for (i32x i = 0; i < _poScene->m_iNumMeshes; ++i)
            m_fn_vWriteMesh(_poScene->m_dpoMeshes[i]);
        m_roSave.vCloseArray();
        m_roSave.vCloseChunk(1);
    }
    if (_poScene->m_iNumTextures > 0)
    {
        m_roSave.vOpenChunk(2);
        m_roSave.vOpenArray((ui32x)_poScene->m_iNumTextures);
        for (i32x i = 0; i < _poScene->m_iNumTextures; ++i)
            m_fn_vWriteTexture(_poScene->m_dpoTextures[i]);
        m_roSave.vCloseArray();
        m_roSave.vCloseChunk(2);
    }
    if (_poScene->m_iNumMaterials > 0)
    {
        m_roSave.vOpenChunk(3);
        m_roSave.vOpenArray((ui32x)_poScene->m_iNumMaterials);
        for (i32x i = 0; i < _poScene->m_iNumMaterials; ++i)
            m_fn_vWriteMaterial(_poScene->m_dpoMaterials[i]);
        m_roSave.vCloseArray();
        m_roSave.vCloseChunk(3);
    }
    if (_poScene->m_iNumLights > 0)
    {
        m_roSave.vOpenChunk(7);
        m_roSave.vOpenArray((ui32x)_poScene->m_iNumLights);
        for (i32x i = 0; i < _poScene->m_iNumLights; ++i)
            m_fn_vWriteLight(_poScene->m_dpoLights[i]);
        m_roSave.vCloseArray();
        m_roSave.vCloseChunk(7);
    }
    if (_poScene->m_iNumAnimations > 0)
    {
        m_roSave.vOpenChunk(8);
        m_roSave.vOpenArray((ui32x)_poScene->m_iNumAnimations);
        for (i32x i = 0; i < _poScene->m_iNumAnimations; ++i)
            m_fn_vWriteAnimation(_poScene->m_dpoAnimations[i]);
        m_roSave.vCloseArray();
        m_roSave.vCloseChunk(8);
    }
    // Scene attributes are written with the compact form switched off, so each becomes a full 228
    // record; only animations allow the short chunks.
    if (_poScene->m_iNumAttributes > 0)
    {
        m_roSave.vOpenChunk(12);
        m_roSave.vOpenArray((ui32x)_poScene->m_iNumAttributes);
        for (i32x i = 0; i < _poScene->m_iNumAttributes; ++i)
            m_fn_vWriteAttribute(_poScene->m_dpoAttributes[i], false);
        m_roSave.vCloseArray();
        m_roSave.vCloseChunk(12);
    }
    // A spline object that exists but has no length, points, locators or zones is treated like a
    // missing one, and chunk 4 is left out. One non-zero field is enough to write it.
    const Msh_Spline *poSpline = _poScene->GetSpline();
    if (poSpline && (poSpline->m_fLength != 0.0f || poSpline->m_iNumPoints > 0 || poSpline->m_iNumLocators > 0 ||
                     poSpline->m_iNumTypeLocators > 0 || poSpline->m_iNumZones > 0))
        m_fn_vWriteSpline(poSpline);
    if (_poScene->m_iNumActorTypes > 0)
    {
        m_roSave.vOpenChunk(5);
        m_roSave.vOpenArray((ui32x)_poScene->m_iNumActorTypes);
        for (i32x i = 0; i < _poScene->m_iNumActorTypes; ++i)
            m_fn_vWriteEmpty(128, _poScene->m_dpoActorTypes[i]->GetDescription());
        m_roSave.vCloseArray();
        m_roSave.vCloseChunk(5);
    }
    if (_poScene->m_iNumActorSectors > 0)
    {
        m_roSave.vOpenChunk(6);
        m_roSave.vOpenArray((ui32x)_poScene->m_iNumActorSectors);
        for (i32x i = 0; i < _poScene->m_iNumActorSectors; ++i)
            m_fn_vWriteActorSector(_poScene->m_dpoActorSectors[i]);
        m_roSave.vCloseArray();
        m_roSave.vCloseChunk(6);
    }
    if (_poScene->m_iNumInstanceGroups > 0)
    {
        m_roSave.vOpenChunk(9);
        m_roSave.vOpenArray((ui32x)_poScene->m_iNumInstanceGroups);
        for (i32x i = 0; i < _poScene->m_iNumInstanceGroups; ++i)
            m_fn_vWriteInstanceGroup(_poScene->m_dpoInstanceGroups[i]);
        m_roSave.vCloseArray();
        m_roSave.vCloseChunk(9);
    }
    if (_poScene->m_iNumSets > 0)
    {
        m_roSave.vOpenChunk(10);
        m_roSave.vOpenArray((ui32x)_poScene->m_iNumSets);
        for (i32x i = 0; i < _poScene->m_iNumSets; ++i)
            m_fn_vWriteSet(_poScene->m_dpoSets[i]);
        m_roSave.vCloseArray();
        m_roSave.vCloseChunk(10);
    }
    if (_poScene->m_iNumCurves > 0)
    {
        m_roSave.vOpenChunk(11);
        m_roSave.vOpenArray((ui32x)_poScene->m_iNumCurves);
        for (i32x i = 0; i < _poScene->m_iNumCurves; ++i)
            m_fn_vWriteCurve(_poScene->m_dpoCurves[i]);
        m_roSave.vCloseArray();
        m_roSave.vCloseChunk(11);
    }
    if (_poScene->GetSplineZone())
        m_fn_vWriteSplineZone(_poScene->GetSplineZone());
    m_roSave.vCloseChunk(s_uiOuterId);
}

void Msh_CWriter::m_fn_vWriteSpline(const Msh_Spline *_poSpline)
{
    m_roSave.vOpenChunk(4);
    m_fn_vWriteFloat(81, _poSpline->m_fLength);
    // Maps the position in m_a6_doTables to a chunk id, and the mapping is not in sequence: table
    // 0 is chunk 85, table 3 is chunk 84. Reordering either side alone would swap tables in the
    // file.
    static const ui32x s_a6_uiTableIds[6] = {85, 87, 89, 84, 86, 88};
    // The point count sits in the loop condition, so a spline without points writes none of the
    // six chunks. Otherwise all six tables are taken to hold m_iNumPoints vectors each.
    for (i32x t = 0; t < 6 && _poSpline->m_iNumPoints > 0; ++t)
        m_fn_vWriteBytes(s_a6_uiTableIds[t], _poSpline->m_a6_doTables[t], (ui32x)_poSpline->m_iNumPoints * sizeof(CVector),
                         (ui32x)_poSpline->m_iNumPoints);
    if (_poSpline->m_iNumLocators > 0)
        m_fn_vWriteBytes(90, _poSpline->m_dfLocators, (ui32x)_poSpline->m_iNumLocators * 4, (ui32x)_poSpline->m_iNumLocators);
    if (_poSpline->m_iNumTypeLocators > 0)
    {
        m_roSave.vOpenChunk(96);
        m_roSave.vOpenArray((ui32x)_poSpline->m_iNumTypeLocators);
        for (i32x i = 0; i < _poSpline->m_iNumTypeLocators; ++i)
        {
            const Msh_CTypeLocator *po = _poSpline->m_dpoTypeLocators[i];
            // The type text travels as the chunk's description and the payload is just the
            // four-byte value.
            m_roSave.vOpenChunk(224, po->m_szType);
            m_roSave.vWrite(&po->m_iValue, 4);
            m_roSave.vCloseChunk(224);
        }
        m_roSave.vCloseArray();
        m_roSave.vCloseChunk(96);
    }
    if (_poSpline->m_iNumZones > 0)
    {
        m_roSave.vOpenChunk(97);
        m_roSave.vOpenArray((ui32x)_poSpline->m_iNumZones);
        for (i32x i = 0; i < _poSpline->m_iNumZones; ++i)
        {
            const Msh_CZone *poZone = _poSpline->m_dpoZones[i];
            // Ids 1 and 2 are used again here for a zone and its entry list. They do not clash
            // with the scene's mesh and texture sections because they are nested inside 97.
            m_roSave.vOpenChunk(1, poZone->m_szName);
            m_roSave.vOpenChunk(2);
            m_roSave.vOpenArray((ui32x)poZone->m_iNumZone);
            for (i32x k = 0; k < poZone->m_iNumZone; ++k)
            {
                const Msh_CZoneEntry *poEntry = poZone->m_dpoEntries[k];
                m_roSave.vOpenChunk(16, poEntry->m_szName);
                m_fn_vWriteFloat(17, poEntry->m_fStart);
                m_fn_vWriteFloat(18, poEntry->m_fEnd);
                m_roSave.vCloseChunk(16);
            }
            m_roSave.vCloseArray();
            m_roSave.vCloseChunk(2);
            m_roSave.vCloseChunk(1);
        }
        m_roSave.vCloseArray();
        m_roSave.vCloseChunk(97);
    }
    m_roSave.vCloseChunk(4);
}

// Both arrays must hold m_iNumMarkers four-byte entries: 3 markers give 12 bytes and a count of 3
// in each chunk. With no markers both chunks are still written, as empty arrays.
void Msh_CWriter::m_fn_vWriteSplineZone(const Msh_CSplineZone *_poZone)
{
    m_roSave.vOpenChunk(240);
    // Positions first: they set the marker count that the values are held to.
    ui32x uiMarkers = (ui32x)_poZone->m_iNumMarkers;
    m_fn_vWriteBytes(241, _poZone->m_duiPositions, uiMarkers * 4, uiMarkers);
    m_fn_vWriteBytes(242, _poZone->m_duiValues, uiMarkers * 4, uiMarkers);
    m_roSave.vCloseChunk(240);
}

// Unlike the scene's sections, the control vertex and attribute arrays are written even when they
// are empty, so a curve chunk has the same children whatever its content.
void Msh_CWriter::m_fn_vWriteCurve(const Msh_CCurve *_poCurve)
{
    m_roSave.vOpenChunk(64, _poCurve->m_szName);
    m_fn_vWriteInt(65, _poCurve->m_iKind);
    m_fn_vWriteBytes(66, _poCurve->m_doControlVertices, (ui32x)_poCurve->m_iNumControlVertices * sizeof(CVector),
                     (ui32x)_poCurve->m_iNumControlVertices);
    m_roSave.vOpenChunk(67);
    m_roSave.vOpenArray((ui32x)_poCurve->m_iNumAttributes);
    for (i32x i = 0; i < _poCurve->m_iNumAttributes; ++i)
        m_fn_vWriteAttribute(_poCurve->m_dpoAttributes[i], false);
    m_roSave.vCloseArray();
    m_roSave.vCloseChunk(67);
    m_roSave.vCloseChunk(64);
}

// The members go straight into the array of chunk 48, without a chunk of their own around the
// list. Each member pointer must be non-null, since its first character is read to detect an empty
// text.
void Msh_CWriter::m_fn_vWriteSet(const Msh_CSet *_poSet)
{
    m_roSave.vOpenChunk(48, _poSet->m_szName);
    m_roSave.vOpenArray((ui32x)_poSet->m_iNumMembers);
    for (i32x i = 0; i < _poSet->m_iNumMembers; ++i)
        // An empty member is read back from a chunk without a description.
        m_fn_vWriteEmpty(49, _poSet->m_dszMembers[i][0] ? _poSet->m_dszMembers[i] : nullptr);
    m_roSave.vCloseArray();
    m_roSave.vCloseChunk(48);
}

void Msh_CWriter::m_fn_vWriteActorSector(const Msh_CActorSector *_poSector)
{
    m_roSave.vOpenChunk(96, _poSector->m_szName);
    // Three floats are read starting at the address of m_fX, here and for the actors below. This
    // relies on CVector keeping its other two components directly after the first.
    m_fn_vWriteFloats(97, &_poSector->m_oPosition.m_fX, 3);
    m_fn_vWriteInt(98, (i32x)_poSector->m_uiValue);
    m_roSave.vOpenChunk(99);
    m_roSave.vOpenArray((ui32x)_poSector->m_iNumActors);
    for (i32x i = 0; i < _poSector->m_iNumActors; ++i)
    {
        const Msh_CActor *poActor = _poSector->m_dpoActors[i];
        m_roSave.vOpenChunk(112);
        m_fn_vWriteInt(113, poActor->m_iTypeIndex);
        m_fn_vWriteFloats(114, &poActor->m_oPosition.m_fX, 3);
        m_fn_vWriteInt(115, (i32x)poActor->m_uiValue);
        m_roSave.vCloseChunk(112);
    }
    m_roSave.vCloseArray();
    m_roSave.vCloseChunk(99);
    m_roSave.vCloseChunk(96);
}

// The instance type is not stored as a number; it shows in which chunk is present, 33 for a matrix
// or 34 for a lattice. A lattice instance without a lattice or without points gets neither, and no
// box either.
void Msh_CWriter::m_fn_vWriteInstance(const Msh_CInstance *_poInstance)
{
    m_roSave.vOpenChunk(32);
    // The type first: the lattice box needs the lattice.
    if (_poInstance->GetType() == Msh_EInstanceType_MATRIX)
        m_fn_vWriteFloats(33, _poInstance->m_oMatrix.m_a16_fData, 16);
    const Msh_CLattice *poLattice = _poInstance->GetLattice();
    if (_poInstance->GetType() == Msh_EInstanceType_LATTICE && poLattice && poLattice->m_doPoints)
    {
        // The three divisions go first because they give the number of points behind them: 2, 3
        // and 4 mean 12 bytes of divisions followed by 24 vectors. There is no array header to
        // carry that count.
        i32x a3_i[3] = {poLattice->m_iNumDivisionX, poLattice->m_iNumDivisionY, poLattice->m_iNumDivisionZ};
        m_roSave.vOpenChunk(34);
        m_roSave.vWrite(a3_i, 12);
        m_roSave.vWrite(poLattice->m_doPoints, (ui32x)(a3_i[0] * a3_i[1] * a3_i[2]) * sizeof(CVector));
        m_roSave.vCloseChunk(34);
        m_fn_vWriteFloats(36, &poLattice->m_a2_oBox[0].m_fX, 3);
        m_fn_vWriteFloats(37, &poLattice->m_a2_oBox[1].m_fX, 3);
    }
    m_fn_vWriteInt(35, _poInstance->m_iReferenceIndex);
    m_fn_vWriteInt(38, _poInstance->m_iLevel);
    m_roSave.vCloseChunk(32);
}

// Instances, references and sectors are three arrays in a fixed order, each written even when
// empty. A reference is stored by name only, while a sector is stored as a name with a list of
// four-byte entries.
void Msh_CWriter::m_fn_vWriteInstanceGroup(const Msh_CInstanceGroup *_poGroup)
{
    m_roSave.vOpenChunk(16, _poGroup->m_szFilename);
    m_roSave.vOpenChunk(17);
    m_roSave.vOpenArray((ui32x)_poGroup->m_iNumInstances);
    for (i32x i = 0; i < _poGroup->m_iNumInstances; ++i)
        m_fn_vWriteInstance(_poGroup->m_dpoInstances[i]);
    m_roSave.vCloseArray();
    m_roSave.vCloseChunk(17);
    m_roSave.vOpenChunk(18);
    m_roSave.vOpenArray((ui32x)_poGroup->m_iNumReferences);
    for (i32x i = 0; i < _poGroup->m_iNumReferences; ++i)
        m_fn_vWriteEmpty(48, _poGroup->m_dpoReferences[i]->m_szName);
    m_roSave.vCloseArray();
    m_roSave.vCloseChunk(18);
    m_roSave.vOpenChunk(19);
    m_roSave.vOpenArray((ui32x)_poGroup->m_iNumSectors);
    for (i32x i = 0; i < _poGroup->m_iNumSectors; ++i)
    {
        const Msh_CInstanceSector *poSector = _poGroup->m_dpoSectors[i];
        m_roSave.vOpenChunk(48, poSector->m_szName);
        m_fn_vWriteBytes(49, poSector->m_diInstances, (ui32x)poSector->m_iNumInstance * 4, (ui32x)poSector->m_iNumInstance);
        m_roSave.vCloseChunk(48);
    }
    m_roSave.vCloseArray();
    m_roSave.vCloseChunk(19);
    m_roSave.vCloseChunk(16);
}

// Elements are written whatever their number, so a mesh without any still has an empty chunk 20.
// The light chunk is different: it appears only when there is at least one light.
void Msh_CWriter::m_fn_vWriteMesh(const Msh_Mesh *_poMesh)
{
    m_roSave.vOpenChunk(16, _poMesh->GetName());
    m_roSave.vOpenChunk(17);
    m_roSave.vWrite(_poMesh->m_a3_uiLocator, 12);
    m_roSave.vCloseChunk(17);
    m_fn_vWriteFloats(18, _poMesh->m_a3_fBoxMin, 3);
    m_fn_vWriteFloats(19, _poMesh->m_a3_fBoxMax, 3);
    m_roSave.vOpenChunk(20);
    m_roSave.vOpenArray((ui32x)_poMesh->m_iNumElements);
    for (i32x i = 0; i < _poMesh->m_iNumElements; ++i)
    {
        const Msh_Element *poElement = _poMesh->m_dpoElements[i];
        m_roSave.vOpenChunk(32);
        // The wedge size is taken when the wedges are read: the normal flag goes first.
        if (poElement->HasNormals())
            m_fn_vWriteEmpty(36);
        m_fn_vWriteInt(35, poElement->m_iMaterialIndex);
        m_fn_vWriteBytes(33, poElement->m_doFaces, (ui32x)poElement->m_iNumFaces * 6, (ui32x)poElement->m_iNumFaces);
        // An element whose wedges are not whole is written with a wedge count of zero. Its chunk
        // 34 stays in place as an empty array, and the material and faces are still kept.
        i32x iWedges = poElement->HasWholeWedges() ? poElement->m_iNumWedges : 0;
        m_fn_vWriteBytes(34, poElement->m_doWedges, (ui32x)iWedges * (ui32x)poElement->GetWedgeSize(), (ui32x)iWedges);
        m_roSave.vCloseChunk(32);
    }
    m_roSave.vCloseArray();
    m_roSave.vCloseChunk(20);
    if (_poMesh->m_iNumLights > 0)
    {
        // The limited number is used for both the byte size and the array count, so the two agree
        // even if the mesh's own count is above the maximum.
        i32x iLights = std::min<i32x>(_poMesh->m_iNumLights, MSH_MESH_NUM_MAX_LIGHTS);
        m_fn_vWriteBytes(21, _poMesh->m_aiLightIndex, (ui32x)iLights * 4, (ui32x)iLights);
    }
    m_roSave.vCloseChunk(16);
}

void Msh_CWriter::m_fn_vWriteTexture(const Msh_Texture *_poTexture)
{
    // An unnamed texture of one plain file is the short form.
    if (!_poTexture->m_szName && _poTexture->m_iNumFiles == 1 && !_poTexture->m_bSpecial &&
        _poTexture->m_dszStoredNames[0] && !_poTexture->IsRelativeFile(0))
    {
        // This form has room for one text and nothing else. A texture name, the special flag, a
        // second file or the relative marking would be lost in it, which is why the test above
        // rules out each of them.
        m_roSave.vOpenChunk(64);
        const char *sz = _poTexture->m_dszStoredNames[0];
        ui32x uiBytes = (ui32x)strlen(sz) + 1;
        m_roSave.vOpenArray(uiBytes);
        m_roSave.vWrite(sz, uiBytes);
        m_roSave.vCloseArray();
        m_roSave.vCloseChunk(64);
        return;
    }
    m_roSave.vOpenChunk(65, _poTexture->m_szName);
    m_roSave.vOpenArray((ui32x)_poTexture->m_iNumFiles);
    for (i32x i = 0; i < _poTexture->m_iNumFiles; ++i)
    {
        // A file without a stored name still gets its own chunk 66, so the number of children
        // matches the array count and the files after it keep their positions.
        m_roSave.vOpenChunk(66);
        if (_poTexture->m_dszStoredNames[i])
        {
            // A relative file is written relative again, so that it follows the scene.
            if (_poTexture->IsRelativeFile(i))
                m_fn_vWriteText(69, _poTexture->m_dszDisplayNames[i]);
            else
                m_fn_vWriteText(67, _poTexture->m_dszStoredNames[i]);
        }
        // The special flag belongs to the whole texture, yet it is repeated inside each file's
        // chunk, as the long form has no place for it at texture level.
        if (_poTexture->m_bSpecial)
            m_fn_vWriteEmpty(68);
        m_roSave.vCloseChunk(66);
    }
    m_roSave.vCloseArray();
    m_roSave.vCloseChunk(65);
}

void Msh_CWriter::m_fn_vWriteMaterial(const Msh_Material *_poMaterial)
{
    m_roSave.vOpenChunk(48, _poMaterial->m_szName);
    m_fn_vWriteInt(49, _poMaterial->m_iBlendingMode);
    m_roSave.vOpenChunk(53);
    m_roSave.vOpenArray((ui32x)_poMaterial->m_iNumStages);
    for (i32x i = 0; i < _poMaterial->m_iNumStages && i < MSH_NUM_MATERIAL_STAGES; ++i)
    {
        const Msh_SMaterialStage &ro = _poMaterial->m_aoStages[i];
        m_roSave.vOpenChunk(144);
        m_fn_vWriteInt(145, ro.m_iTextureIndex);
        // The three flags are packed into bits 0, 1 and 2, using just the lowest bit of each:
        // flags 1, 0, 1 give 1 + 0 + 4 = 5. A flag value of 2 would count as off.
        m_fn_vWriteInt(146, (ro.m_a3_iFlag[0] & 1) | ((ro.m_a3_iFlag[1] & 1) << 1) | ((ro.m_a3_iFlag[2] & 1) << 2));
        // These four settings are cut to one byte each, so a value has to lie between 0 and 255 to
        // survive. Their order in the array is the order in the file.
        ui8x a4_ui8[4] = {(ui8x)ro.m_iAddressMode1, (ui8x)ro.m_iAddressMode2, (ui8x)ro.m_iShadingMode, (ui8x)ro.m_iTexCoordGen};
        m_roSave.vOpenChunk(147);
        m_roSave.vWrite(a4_ui8, 4);
        m_roSave.vCloseChunk(147);
        m_roSave.vCloseChunk(144);
    }
    m_roSave.vCloseArray();
    m_roSave.vCloseChunk(53);
    m_roSave.vCloseChunk(48);
}

// The fields are written for a light of any m_iType, used by that type or not, so the chunk layout
// does not vary with it.
void Msh_CWriter::m_fn_vWriteLight(const Msh_CLight *_poLight)
{
    m_roSave.vOpenChunk(160, _poLight->m_szName);
    m_fn_vWriteInt(161, _poLight->m_iType);
    m_fn_vWriteFloats(162, _poLight->m_a3_fPosition, 3);
    m_fn_vWriteFloats(163, _poLight->m_a3_fDirection, 3);
    m_fn_vWriteFloats(164, _poLight->m_a3_fAmbient, 3);
    m_fn_vWriteFloats(165, _poLight->m_a3_fDiffuse, 3);
    m_fn_vWriteFloats(166, _poLight->m_a3_fExtra, 3);
    m_roSave.vCloseChunk(160);
}

void Msh_CWriter::m_fn_vWriteAttribute(const Msh_CAttribute *_poAttribute, bool _bCompactAllowed)
{
    const char *szName = _poAttribute->m_szName;
    i32x eType = _poAttribute->m_eAttributeType;
    // A text of 1024 bytes or more only fits the record form, where it is a description.
    bool bShortText = eType != Msh_EAttributeType_STRING || strlen(_poAttribute->m_szValue) + 1 < MSH_MAX_STRING_BYTES;
    // The compact form needs a value and has no place for a comment, so null attributes and
    // commented ones take the record form. The length test counts the terminator: 1022 characters
    // make 1023 bytes and pass, 1023 characters make 1024 and do not. The text is measured only
    // when the attribute is a string.
    if (_bCompactAllowed && !_poAttribute->m_szComment && eType != Msh_EAttributeType_NULL && bShortText)
    {
        switch (eType)
        {
        case Msh_EAttributeType_STRING:
        {
            i32x iBytes = (i32x)strlen(_poAttribute->m_szValue) + 1;
            // Here 224 carries the attribute's name as description and the text as payload, a byte
            // length followed by the bytes: "abc" is stored as 4 and then four bytes. In the
            // record form below, 224 has the text itself as description and no payload.
            m_roSave.vOpenChunk(224, szName);
            m_roSave.vWrite(&iBytes, 4);
            m_roSave.vWrite(_poAttribute->m_szValue, (ui32x)iBytes);
            m_roSave.vCloseChunk(224);
            return;
        }
        case Msh_EAttributeType_INT:
            m_roSave.vOpenChunk(225, szName);
            m_roSave.vWrite(&_poAttribute->m_iValue, 4);
            m_roSave.vCloseChunk(225);
            return;
        // Floats arrive here. The null type was excluded before the switch, so it cannot be
        // written as a float by this branch.
        default:
            m_roSave.vOpenChunk(226, szName);
            m_roSave.vWrite(&_poAttribute->m_fValue, 4);
            m_roSave.vCloseChunk(226);
            return;
        }
    }
    m_roSave.vOpenChunk(228, szName);
    // The name sits on the surrounding 228 and the child's id tells the type. A null attribute
    // adds no child, so a record without 224, 225 or 226 is one that has no value.
    switch (eType)
    {
    case Msh_EAttributeType_STRING: m_fn_vWriteEmpty(224, _poAttribute->m_szValue); break;
    case Msh_EAttributeType_INT: m_fn_vWriteInt(225, _poAttribute->m_iValue); break;
    case Msh_EAttributeType_FLOAT: m_fn_vWriteFloat(226, _poAttribute->m_fValue); break;
    default: break;
    }
    if (_poAttribute->m_szComment)
        m_fn_vWriteEmpty(227, _poAttribute->m_szComment);
    m_roSave.vCloseChunk(228);
}

// Attributes are written in compact form where they qualify, and chunk 178 is dropped when there
// are none. The LOD array is written even when it is empty.
void Msh_CWriter::m_fn_vWriteAnimation(const Msh_CAnimation *_poAnimation)
{
    m_roSave.vOpenChunk(176, _poAnimation->m_szName);
    if (_poAnimation->m_iNumAttributes > 0)
    {
        m_roSave.vOpenChunk(178);
        m_roSave.vOpenArray((ui32x)_poAnimation->m_iNumAttributes);
        for (i32x i = 0; i < _poAnimation->m_iNumAttributes; ++i)
            m_fn_vWriteAttribute(_poAnimation->m_dpoAttributes[i], true);
        m_roSave.vCloseArray();
        m_roSave.vCloseChunk(178);
    }
    m_fn_vWriteFloat(179, _poAnimation->m_fDuration);
    m_fn_vWriteFloats(181, _poAnimation->m_oTransform.m_a16_fData, 16);
    m_roSave.vOpenChunk(177);
    m_roSave.vOpenArray((ui32x)_poAnimation->m_iNumLods);
    for (i32x i = 0; i < _poAnimation->m_iNumLods; ++i)
        m_fn_vWriteLod(_poAnimation->m_dpoLods[i]);
    m_roSave.vCloseArray();
    m_roSave.vCloseChunk(177);
    m_roSave.vCloseChunk(176);
}

// The LOD's own settings all come before its modules, so they are known by the time the first
// module is read.
void Msh_CWriter::m_fn_vWriteLod(const Msh_CAnimationLod *_poLod)
{
    m_roSave.vOpenChunk(192);
    m_fn_vWriteInt(193, _poLod->m_iLevel);
    m_fn_vWriteFloat(194, _poLod->m_fFrameRate);
    m_fn_vWriteFloats(195, _poLod->m_oBoundingBox.m_a6_fValue, 6);
    // Modules take the LOD's frame count when they are created.
    m_fn_vWriteInt(198, _poLod->m_iNumFrames);
    m_roSave.vOpenChunk(197);
    m_roSave.vOpenArray((ui32x)_poLod->m_iNumModules);
    for (i32x i = 0; i < _poLod->m_iNumModules; ++i)
        m_fn_vWriteModule(_poLod->m_dpoModules[i]);
    m_roSave.vCloseArray();
    m_roSave.vCloseChunk(197);
    m_roSave.vCloseChunk(192);
}

// Several chunks here are raw tables without a stored count, so their sizes must follow from what
// was written earlier: the element count from 0xD1, the mesh count from type, frames and faces.
// Moving a chunk can therefore change how the ones after it are read.
void Msh_CWriter::m_fn_vWriteModule(const Msh_CModule *_poModule)
{
    m_roSave.vOpenChunk(208, _poModule->m_szName);
    // The type first: the element and matrix chunks would otherwise choose it.
    m_fn_vWriteInt(0xD8, _poModule->m_eFrameType);
    if (_poModule->m_iNumLights > 0)
    {
        // m_aiLightIndex is a fixed array of MSH_MESH_NUM_MAX_LIGHTS entries, so a larger count
        // must be cut down here or the write would read past its end.
        i32x iLights = std::min<i32x>(_poModule->m_iNumLights, MSH_MESH_NUM_MAX_LIGHTS);
        m_fn_vWriteBytes(0xD7, _poModule->m_aiLightIndex, (ui32x)iLights * 4, (ui32x)iLights);
    }
    if (_poModule->m_iNumElements > 0)
    {
        m_roSave.vOpenChunk(0xD1);
        m_roSave.vOpenArray((ui32x)_poModule->m_iNumElements);
        for (i32x e = 0; e < _poModule->m_iNumElements; ++e)
        {
            // An element consists of its material and its wedge format. The format goes with the
            // module because the sizes of the wedge records further down depend on it.
            m_roSave.vOpenChunk(0x20);
            m_fn_vWriteInt(0x23, _poModule->m_diMaterials[e]);
            m_fn_vWriteInt(0x25, (i32x)_poModule->m_diWedgeFormats[e]);
            m_roSave.vCloseChunk(0x20);
        }
        m_roSave.vCloseArray();
        m_roSave.vCloseChunk(0xD1);
    }
    // Faces before the counts: a matrix module has a mesh only once it has faces.
    if (_poModule->m_doFaces)
        m_fn_vWriteBytes(0xD5, _poModule->m_doFaces, (ui32x)_poModule->m_iNumFaces * 6, (ui32x)_poModule->m_iNumFaces);
    i32x iMeshes = _poModule->GetNumMesh();
    // The tables are written only when they have a row for each mesh. If GetNumMesh gives 3 while
    // the rows cover 2, both chunks are skipped rather than read beyond the tables.
    if (iMeshes > 0 && _poModule->m_iNumElements > 0 && _poModule->m_diWedgeCounts && _poModule->GetCountRows() >= iMeshes)
    {
        // One four-byte count per mesh and element, mesh after mesh: 2 meshes of 3 elements make 6
        // counts, or 24 bytes. The face table has the same shape, so the same size serves both.
        ui32x uiBytes = (ui32x)iMeshes * (ui32x)_poModule->m_iNumElements * 4;
        m_roSave.vOpenChunk(0xD2);
        m_roSave.vWrite(_poModule->m_diWedgeCounts, uiBytes);
        m_roSave.vCloseChunk(0xD2);
        m_roSave.vOpenChunk(0xD3);
        m_roSave.vWrite(_poModule->m_diFaceCounts, uiBytes);
        m_roSave.vCloseChunk(0xD3);
    }
    // A module stores either packed records or plain wedges, never both, and the packed ones win
    // when the flag is set. The bit widths and minimum values go before the records because
    // unpacking needs them. Plain wedges use bytes as their array count, since wedge size can
    // differ between elements.
    if (_poModule->m_bCompression)
    {
        i32x a2_iXYZ[2] = {_poModule->m_iXYZIntBits, _poModule->m_iXYZFloatPrecision};
        i32x a3_iColour[3] = {_poModule->m_iColourBits, _poModule->m_bGreyColours, _poModule->m_bAlphaColours};
        i32x a2_iUV[2] = {_poModule->m_iUVIntBits, _poModule->m_iUVFloatPrecision};
        m_roSave.vOpenChunk(0xE0);
        m_roSave.vWrite(a2_iXYZ, 8);
        m_roSave.vCloseChunk(0xE0);
        m_roSave.vOpenChunk(0xE1);
        m_roSave.vWrite(a3_iColour, 12);
        m_roSave.vCloseChunk(0xE1);
        m_roSave.vOpenChunk(0xE2);
        m_roSave.vWrite(a2_iUV, 8);
        m_roSave.vCloseChunk(0xE2);
        m_fn_vWriteFloats(0xE3, _poModule->m_afCompressionMin, 3);
        // The minimum values share one array of five: entries 0 to 2 belong to the position and go
        // into 0xE3, entries 3 and 4 belong to the texture coordinates and go into 0xE4.
        m_fn_vWriteFloats(0xE4, _poModule->m_afCompressionMin + 3, 2);
        // m_iCompressionBytes covers the records alone. The four extra bytes at the end of the
        // buffer are not counted in it and so do not reach the file.
        m_fn_vWriteBytes(0xDA, _poModule->m_pcCompressionWedges, (ui32x)_poModule->m_iCompressionBytes,
                         (ui32x)_poModule->m_iCompressionBytes);
    }
    else if (_poModule->m_doWedges)
        m_fn_vWriteBytes(0xD4, _poModule->m_doWedges, (ui32x)_poModule->m_iAllocatedWedges,
                         (ui32x)_poModule->m_iAllocatedWedges);
    // Matrices only for a module that has frames to hold them, and never for a module
    // of no type yet: the chunk would make it a matrix module.
    if (_poModule->m_iNumFrames > 0 && _poModule->m_doFrameMatrices && _poModule->m_eFrameType != Msh_EFrameType_NULL)
    {
        // One matrix per frame, copied as it lies in memory and without a count. The number comes
        // from the frame count that the LOD wrote before its modules.
        m_roSave.vOpenChunk(0xD6);
        m_roSave.vWrite(_poModule->m_doFrameMatrices, (ui32x)_poModule->m_iNumFrames * (ui32x)sizeof(CMatrix));
        m_roSave.vCloseChunk(0xD6);
    }
    // The bounding box is written for any module, even one with no elements, faces or wedges.
    m_fn_vWriteFloats(0xD9, _poModule->m_oBoundingBox.m_a6_fValue, 6);
    m_roSave.vCloseChunk(208);
}
