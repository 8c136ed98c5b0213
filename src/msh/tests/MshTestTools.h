// Fixtures of the MSH tests: scenes built in code, hand-made chunk files, byte patches,
// and a field-by-field comparison of two scenes.
#pragma once
#include "msh/Msh_Scene.h"
#include "msh/Msh_Animation.h"
#include "msh/Msh_CModule.h"
#include "msh/Msh_CWriter.h"
#include "msh/Msh_Material.h"
#include "msh/Msh_Mesh.h"
#include "data/ChunkFile.h"
#include "data/File.h"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace msh_test
{
typedef std::vector<ui8x> Bytes;

inline Bytes Save(const Msh_Scene &_roScene, bool _bCompress = false)
{
    Bytes oBytes;
    // EXPECT records a failure but does not stop, so the caller still gets whatever bytes were
    // written.
    EXPECT_TRUE(Msh_CWriter::m_fn_bSaveToMemory(&_roScene, _bCompress, oBytes));
    return oBytes;
}

inline i32x Load(Msh_Scene &_roScene, const Bytes &_roBytes, const char *_szName = "test.msh")
{
    // The name goes in beside the bytes, and the loader's own result code is passed back for the
    // test to judge.
    return _roScene.m_fn_iLoadFromMemory(_szName, _roBytes.data(), (ui32x)_roBytes.size());
}

// A file written step by step with the chunk writer.
inline Bytes Craft(const std::function<void(Chk_CSave &)> &_roSteps)
{
    Chk_CSave oSave;
    EXPECT_EQ(oSave.vOpenFile("craft", false, true), C_File_eError_OK);
    _roSteps(oSave);
    const ui8x *p = (const ui8x *)oSave.pGetMemoryBuffer();
    // The bytes are copied while the file is still open, because the buffer belongs to oSave and
    // must not be relied on after closing.
    Bytes oBytes(p, p + oSave.uiGetSize());
    oSave.vCloseFile();
    return oBytes;
}

inline void Int(Chk_CSave &_roSave, ui32x _uiId, i32x _iValue)
{
    // Open and close take the same id and must stay paired around the data, as in the other small
    // writers below.
    _roSave.vOpenChunk(_uiId);
    _roSave.vWrite(&_iValue, 4);
    _roSave.vCloseChunk(_uiId);
}

inline void Floats(Chk_CSave &_roSave, ui32x _uiId, std::vector<f32x> _oValues)
{
    _roSave.vOpenChunk(_uiId);
    // The size is in bytes, 4 per float: three values give a chunk body of 12.
    _roSave.vWrite(_oValues.data(), (ui32x)_oValues.size() * 4);
    _roSave.vCloseChunk(_uiId);
}

inline void Empty(Chk_CSave &_roSave, ui32x _uiId, const char *_szDescription = nullptr)
{
    // A chunk with no body; only its id and the optional description carry information.
    _roSave.vOpenChunk(_uiId, _szDescription);
    _roSave.vCloseChunk(_uiId);
}

inline void Array(Chk_CSave &_roSave, ui32x _uiId, ui32x _uiCount, const void *_pData, ui32x _uiBytes)
{
    _roSave.vOpenChunk(_uiId);
    // Count and byte size are passed separately and nothing ties them together, so a test can also
    // write an array whose count does not fit its data.
    _roSave.vOpenArray(_uiCount);
    _roSave.vWrite(_pData, _uiBytes);
    _roSave.vCloseArray();
    _roSave.vCloseChunk(_uiId);
}

// One top-level array chunk inside an outer chunk; each element written by the step.
inline Bytes TopLevel(ui32x _uiTopId, ui32x _uiElementId, i32x _iCount,
                      const std::function<void(Chk_CSave &, i32x)> &_roElement, const char *_szDescription = nullptr)
{
    return Craft([&](Chk_CSave &roSave) {
        // An outer chunk that encloses the top-level one; the two are closed in reverse order at
        // the end.
        roSave.vOpenChunk(99);
        roSave.vOpenChunk(_uiTopId);
        // The array states its count before any element follows. A negative _iCount becomes a huge
        // unsigned count here, while the loop writes no elements.
        roSave.vOpenArray((ui32x)_iCount);
        for (i32x i = 0; i < _iCount; ++i)
        {
            roSave.vOpenChunk(_uiElementId, _szDescription);
            _roElement(roSave, i);
            roSave.vCloseChunk(_uiElementId);
        }
        roSave.vCloseArray();
        roSave.vCloseChunk(_uiTopId);
        roSave.vCloseChunk(99);
    });
}

// Renames every chunk with the id (begin marker, size, id, reserved 0): the loader then
// skips it as unknown.
inline i32x RenameChunks(Bytes &_roBytes, ui32x _uiId, ui32x _uiNewId)
{
    i32x iCount = 0;
    // Looks at every 4-byte boundary instead of following the chunk structure, so chunks at any
    // depth are found. The 16 bytes are the four header words, which must lie wholly inside the
    // buffer.
    for (size_t i = 0; i + 16 <= _roBytes.size(); i += 4)
    {
        ui32x a4_ui[4];
        // Copied out with memcpy because the buffer is made of bytes and is not read through a
        // wider pointer.
        memcpy(a4_ui, &_roBytes[i], 16);
        // Marker, id and the zero word must all match, which makes it unlikely that ordinary data
        // is taken for a header.
        if (a4_ui[0] == Chk_Begin && a4_ui[2] == _uiId && a4_ui[3] == 0)
        {
            // The id is the third word, at byte 8. Only that word changes, so sizes and all later
            // offsets stay valid.
            memcpy(&_roBytes[i + 8], &_uiNewId, 4);
            ++iCount;
        }
    }
    // Lets a test confirm that something was renamed; 0 means the id did not occur.
    return iCount;
}

// Offset of the body of the first chunk with the id (after its separator), or 0.
inline size_t FindChunkBody(const Bytes &_roBytes, ui32x _uiId, i32x _iSkip = 0)
{
    // Needs 20 bytes: the 16 of the header and at least one word for the separator.
    for (size_t i = 0; i + 20 <= _roBytes.size(); i += 4)
    {
        ui32x a4_ui[4];
        memcpy(a4_ui, &_roBytes[i], 16);
        // The decrement stands last in the condition, so it runs only for chunks that match:
        // _iSkip = 1 passes over the first match and takes the second.
        if (a4_ui[0] == Chk_Begin && a4_ui[2] == _uiId && a4_ui[3] == 0 && _iSkip-- == 0)
            for (size_t k = i + 16; k + 4 <= _roBytes.size(); k += 4)
            {
                // Whatever stands between the header and the separator is stepped over word by
                // word, so its length need not be known.
                ui32x ui;
                memcpy(&ui, &_roBytes[k], 4);
                if (ui == Chk_Separator)
                    return k + 4;
            }
    }
    // Zero cannot be confused with a real result, because the smallest body offset is 16 + 4 = 20.
    return 0;
}

inline void PutWord(Bytes &_roBytes, size_t _uiOffset, ui32x _uiWord)
{
    // Overwrites four bytes in place without a bounds check: _uiOffset + 4 must not exceed the
    // size. Test a result of FindChunkBody against 0 first, as 0 would hit the first word of the
    // file.
    memcpy(&_roBytes[_uiOffset], &_uiWord, 4);
}

// Wedge values that differ per wedge and per element, in the element's layout.
inline void FillWedge(ui8x *_pWedge, ui32x _uiFormat, i32x _iSeed)
{
    // Seed 8 gives (-1, 1.625, -0.5). Only x keeps changing with the seed; y repeats every 7 seeds
    // and z every 5.
    f32x a3_fPosition[3] = {0.25f * _iSeed - 3.0f, 1.5f + 0.125f * (_iSeed % 7), -2.0f + 0.5f * (_iSeed % 5)};
    memcpy(_pWedge, a3_fPosition, 12);
    if (_uiFormat & MSH_WEDGE_NORMAL)
    {
        // The normal is the same for every wedge, so comparing normals cannot reveal wedges in the
        // wrong order.
        f32x a3_fNormal[3] = {0.0f, 1.0f, 0.0f};
        memcpy(_pWedge + 12, a3_fNormal, 12);
    }
    if (_uiFormat & MSH_WEDGE_COLOUR)
    {
        // The casts wrap at 256: seed 30 gives 300, stored as 44, then 110, 170 and 255. For seeds
        // from 0 up the last byte stays between 253 and 255.
        ui8x a4_ui8[4] = {(ui8x)(10 * _iSeed), (ui8x)(20 + 3 * _iSeed), (ui8x)(200 - _iSeed), (ui8x)(255 - (_iSeed % 3))};
        // The offset depends on the format, 24 behind a normal and 12 without one, so it is asked
        // for and not fixed here.
        memcpy(_pWedge + Msh_fn_iGetWedgeComponentOffset(_uiFormat, MSH_WEDGE_COLOUR), a4_ui8, 4);
    }
    if (_uiFormat & MSH_WEDGE_UV)
    {
        // Seed 2 gives about (0.2, 0.9); large seeds leave the range 0 to 1, which does not matter
        // for a byte comparison.
        f32x a2_fUV[2] = {0.1f * _iSeed, 1.0f - 0.05f * _iSeed};
        memcpy(_pWedge + Msh_fn_iGetWedgeComponentOffset(_uiFormat, MSH_WEDGE_UV), a2_fUV, 8);
    }
}

// A mesh of elements with the given materials, each a fan of wedges.
inline Msh_Mesh *MakeMesh(Msh_Scene &_roScene, const char *_szName, const std::vector<i32x> &_roMaterials, bool _bNormals,
                          i32x _iWedges, i32x _iSeed)
{
    // Comes from the scene's memory block and has to go back to that same block, as FreeMesh does.
    Msh_Mesh *poMesh = Msh_fn_poNew<Msh_Mesh>(_roScene.GetMemoryBlock(), &_roScene);
    poMesh->SetName(_szName);
    // The number of materials decides the number of elements, one for each.
    poMesh->AllocElements((i32x)_roMaterials.size());
    for (i32x e = 0; e < poMesh->GetNumElements(); ++e)
    {
        Msh_Element *poElement = poMesh->GetElement(e);
        poElement->SetMaterialIndex(_roMaterials[(size_t)e]);
        // Must come before AllocWedges: the normal adds 12 bytes to each wedge, so the format has
        // to be settled before the storage is sized.
        if (_bNormals)
            poElement->SetNormals();
        poElement->AllocWedges(_iWedges);
        // Seeds lie 31 apart between elements, so no two wedges of the mesh share a seed while an
        // element has at most 31.
        for (i32x w = 0; w < _iWedges; ++w)
            FillWedge(poElement->GetWedge(w), poElement->m_uiWedgeFormat, _iSeed + 31 * e + w);
        // A fan of n wedges has n - 2 faces, so 5 wedges give 3; fewer than three wedges give none
        // instead of a negative count.
        poElement->AllocFaces(std::max(_iWedges - 2, 0));
        for (i32x f = 0; f < poElement->m_iNumFaces; ++f)
        {
            ui16x *p = poElement->GetFace(f);
            // All faces share wedge 0: face 2 is (0, 3, 4). Indices are 16-bit, so a fan must stay
            // below 65536 wedges.
            p[0] = 0;
            p[1] = (ui16x)(f + 1);
            p[2] = (ui16x)(f + 2);
        }
    }
    return poMesh;
}

inline void FreeMesh(Msh_Scene &_roScene, Msh_Mesh *_poMesh)
{
    // Runs the destructor and then frees the memory; a null mesh is ignored.
    Msh_fn_vDelete(_roScene.GetMemoryBlock(), _poMesh);
}

// A one-mesh MESH module with one element per given format (raw wedges).
inline void BuildFormatsModule(Msh_CModule *_poModule, const std::vector<ui32x> &_roFormats, i32x _iWedges, i32x _iFrames = 1)
{
    _poModule->SetFrameType(Msh_EFrameType_MESH);
    i32x iElements = (i32x)_roFormats.size();
    // Elements and frames are counted before formats, faces and wedges are set, since those are
    // given per element or multiplied by the frames.
    _poModule->SetNumElements(iElements);
    _poModule->SetNumFrames(_iFrames);
    i32x iBytes = 0;
    for (i32x e = 0; e < iElements; ++e)
    {
        _poModule->SetWedgeFormat(e, _roFormats[(size_t)e]);
        _poModule->SetMaterial(e, 0, true);
        // Adds up one frame over all elements: formats 3 and 7 with 4 wedges each give 24 * 4 + 36
        // * 4 = 240 bytes.
        iBytes += Msh_fn_iGetWedgeSize(_roFormats[(size_t)e]) * _iWedges;
    }
    // Two elements of 4 wedges over 3 frames give 2 * 2 * 3 = 12 faces. Unlike MakeMesh this does
    // not clamp, so _iWedges must be at least 2.
    _poModule->SetNumFaces(iElements * (_iWedges - 2) * _iFrames);
    _poModule->SetWedgeBytes(iBytes * _iFrames);
    // These pointers are taken only after all sizes are set, because setting a size may move the
    // tables.
    i32x *diFaces = _poModule->GetFaceCounts(), *diWedges = _poModule->GetWedgeCounts();
    ui8x *p = _poModule->m_doWedges;
    ui16x *pFace = _poModule->m_doFaces;
    for (i32x m = 0; m < _iFrames; ++m)
        for (i32x e = 0; e < iElements; ++e)
        {
            // One row per frame and one column per element: with 3 elements, frame 2 and element 1
            // land in slot 7.
            diFaces[m * iElements + e] = _iWedges - 2;
            diWedges[m * iElements + e] = _iWedges;
            for (i32x w = 0; w < _iWedges; ++w)
            {
                // The seed moves by 7 per frame and 3 per element, so the same wedge holds
                // different values in successive frames.
                FillWedge(p, _roFormats[(size_t)e], 7 * m + 3 * e + w);
                // Steps by the size of this element's format, so elements of different formats lie
                // back to back without gaps.
                p += Msh_fn_iGetWedgeSize(_roFormats[(size_t)e]);
            }
            for (i32x f = 0; f < _iWedges - 2; ++f, pFace += 3)
            {
                // Indices start again at 0 for each element and frame: they count from that
                // element's own first wedge, not from the start of the buffer.
                pFace[0] = 0;
                pFace[1] = (ui16x)(f + 1);
                pFace[2] = (ui16x)(f + 2);
            }
        }
    // Puts the frame number into one matrix entry, so that matrices exchanged between frames are
    // detected.
    for (i32x m = 0; m < _iFrames; ++m)
        _poModule->GetFrameMatrix(m)->m_a16_fData[12] = (f32x)m;
    // Both calls come last, when counts, faces, wedges and matrices are all filled in.
    _poModule->InitMeshFrames();
    _poModule->ComputeBoundingBox();
}

inline void ExpectSameText(const char *_szA, const char *_szB, const char *_szWhat)
{
    // Null equals only null: a null text against an empty one is reported as a difference.
    if (!_szA || !_szB)
    {
        EXPECT_EQ(_szA == nullptr, _szB == nullptr) << _szWhat;
    }
    else
    {
        EXPECT_STREQ(_szA, _szB) << _szWhat;
    }
}

inline void ExpectSameBytes(const void *_pA, const void *_pB, size_t _uiBytes, const char *_szWhat)
{
    // Nothing to compare passes whatever the pointers are, since an empty table may be null on one
    // side and allocated on the other.
    if (_uiBytes == 0)
        return;
    // Stops before memcmp could be given a null pointer; the caller carries on with its next
    // check.
    ASSERT_TRUE(_pA && _pB) << _szWhat;
    EXPECT_EQ(0, memcmp(_pA, _pB, _uiBytes)) << _szWhat;
}

inline void ExpectSameModule(Msh_CModule *_poA, Msh_CModule *_poB)
{
    ExpectSameText(_poA->m_szName, _poB->m_szName, "module name");
    EXPECT_EQ(_poA->m_eFrameType, _poB->m_eFrameType);
    EXPECT_EQ(_poA->m_iNumFrames, _poB->m_iNumFrames);
    // Light counts are compared only up to 2, the number of index slots looked at below: 2 against
    // 5 passes, 1 against 2 fails.
    EXPECT_EQ(std::min(_poA->m_iNumLights, 2), std::min(_poB->m_iNumLights, 2));
    for (i32x i = 0; i < std::min(_poA->m_iNumLights, 2); ++i)
        EXPECT_EQ(_poA->m_aiLightIndex[i], _poB->m_aiLightIndex[i]);
    ExpectSameBytes(&_poA->m_oBoundingBox, &_poB->m_oBoundingBox, sizeof(Msh_SBoundingBox), "module box");
    ASSERT_EQ(_poA->m_iNumElements, _poB->m_iNumElements);
    for (i32x e = 0; e < _poA->m_iNumElements; ++e)
    {
        EXPECT_EQ(_poA->GetMaterial(e), _poB->GetMaterial(e));
        EXPECT_EQ(_poA->GetWedgeFormat(e), _poB->GetWedgeFormat(e));
    }
    ASSERT_EQ(_poA->m_iNumFaces, _poB->m_iNumFaces);
    // A face is three 16-bit indices, hence 6 bytes.
    ExpectSameBytes(_poA->m_doFaces, _poB->m_doFaces, (size_t)_poA->m_iNumFaces * 6, "faces");
    i32x iMeshes = _poA->GetNumMesh();
    ASSERT_EQ(iMeshes, _poB->GetNumMesh());
    // The count tables hold one 4-byte number per mesh and element, so they are read only if there
    // is at least one of both.
    if (iMeshes > 0 && _poA->m_iNumElements > 0)
    {
        ExpectSameBytes(_poA->GetFaceCounts(), _poB->GetFaceCounts(), (size_t)iMeshes * _poA->m_iNumElements * 4, "face counts");
        ExpectSameBytes(_poA->GetWedgeCounts(), _poB->GetWedgeCounts(), (size_t)iMeshes * _poA->m_iNumElements * 4, "wedge counts");
    }
    // Asserted because the flag of module A picks the branch for both modules: packed records on
    // one side, plain wedges on the other.
    ASSERT_EQ(_poA->m_bCompression, _poB->m_bCompression);
    if (_poA->m_bCompression)
    {
        EXPECT_EQ(_poA->m_bGreyColours, _poB->m_bGreyColours);
        EXPECT_EQ(_poA->m_bAlphaColours, _poB->m_bAlphaColours);
        EXPECT_EQ(_poA->m_iXYZIntBits, _poB->m_iXYZIntBits);
        EXPECT_EQ(_poA->m_iXYZFloatPrecision, _poB->m_iXYZFloatPrecision);
        EXPECT_EQ(_poA->m_iUVIntBits, _poB->m_iUVIntBits);
        EXPECT_EQ(_poA->m_iUVFloatPrecision, _poB->m_iUVFloatPrecision);
        EXPECT_EQ(_poA->m_iColourBits, _poB->m_iColourBits);
        // 20 bytes are five 4-byte values.
        ExpectSameBytes(_poA->m_afCompressionMin, _poB->m_afCompressionMin, 20, "compression minimum");
        ASSERT_EQ(_poA->m_iCompressionBytes, _poB->m_iCompressionBytes);
        ExpectSameBytes(_poA->m_pcCompressionWedges, _poB->m_pcCompressionWedges, (size_t)_poA->m_iCompressionBytes, "records");
    }
    else
    {
        ASSERT_EQ(_poA->m_iAllocatedWedges, _poB->m_iAllocatedWedges);
        // m_iAllocatedWedges is already a size in bytes, so it is not multiplied by a wedge size.
        ExpectSameBytes(_poA->m_doWedges, _poB->m_doWedges, (size_t)_poA->m_iAllocatedWedges, "wedges");
    }
    for (i32x f = 0; f < _poA->m_iNumFrames; ++f)
        ExpectSameBytes(_poA->GetFrameMatrix(f), _poB->GetFrameMatrix(f), sizeof(CMatrix), "frame matrix");
}

inline void ExpectSameAttribute(const Msh_CAttribute *_poA, const Msh_CAttribute *_poB)
{
    ExpectSameText(_poA->m_szName, _poB->m_szName, "attribute name");
    ExpectSameText(_poA->m_szComment, _poB->m_szComment, "attribute comment");
    // The type decides which member holds the value, so a mismatch ends the comparison here.
    ASSERT_EQ(_poA->m_eAttributeType, _poB->m_eAttributeType);
    if (_poA->m_eAttributeType == Msh_EAttributeType_STRING)
    {
        EXPECT_STREQ(_poA->m_szValue, _poB->m_szValue);
    }
    else
    {
        // Every type other than string, floats included, is compared through m_iValue and without
        // tolerance.
        EXPECT_EQ(_poA->m_iValue, _poB->m_iValue);
    }
}

// Everything the file carries; the read scene may hold animation instances of its own.
inline void ExpectSameScene(const Msh_Scene &_roA, const Msh_Scene &_roB)
{
    // Textures, and all the lists below, are paired by index, so order counts as much as content.
    ASSERT_EQ(_roA.m_iNumTextures, _roB.m_iNumTextures);
    for (i32x i = 0; i < _roA.m_iNumTextures; ++i)
    {
        const Msh_Texture *poA = _roA.m_dpoTextures[i], *poB = _roB.m_dpoTextures[i];
        ExpectSameText(poA->m_szName, poB->m_szName, "texture name");
        EXPECT_EQ(poA->m_bSpecial, poB->m_bSpecial);
        ASSERT_EQ(poA->m_iNumFiles, poB->m_iNumFiles);
        for (i32x f = 0; f < poA->m_iNumFiles; ++f)
        {
            // Two files with the same display name still differ if only one of them is relative.
            EXPECT_EQ(poA->IsRelativeFile(f), poB->IsRelativeFile(f));
            ExpectSameText(poA->m_dszDisplayNames[f], poB->m_dszDisplayNames[f], "texture file");
        }
    }
    ASSERT_EQ(_roA.m_iNumMaterials, _roB.m_iNumMaterials);
    for (i32x i = 0; i < _roA.m_iNumMaterials; ++i)
    {
        const Msh_Material *poA = _roA.m_dpoMaterials[i], *poB = _roB.m_dpoMaterials[i];
        ExpectSameText(poA->m_szName, poB->m_szName, "material name");
        EXPECT_EQ(poA->m_iBlendingMode, poB->m_iBlendingMode);
        ASSERT_EQ(poA->m_iNumStages, poB->m_iNumStages);
        // Only the stages in use are compared; what lies in the remaining slots is ignored.
        ExpectSameBytes(poA->m_aoStages, poB->m_aoStages, sizeof(Msh_SMaterialStage) * poA->m_iNumStages, "stages");
    }
    ASSERT_EQ(_roA.m_iNumLights, _roB.m_iNumLights);
    for (i32x i = 0; i < _roA.m_iNumLights; ++i)
    {
        const Msh_CLight *poA = _roA.m_dpoLights[i], *poB = _roB.m_dpoLights[i];
        ExpectSameText(poA->m_szName, poB->m_szName, "light name");
        EXPECT_EQ(poA->m_iType, poB->m_iType);
        // Covers 60 bytes from m_a3_fAmbient on, which is 15 floats and more than that one array.
        // The members behind it must therefore keep their place and order in the class.
        ExpectSameBytes(poA->m_a3_fAmbient, poB->m_a3_fAmbient, 60, "light vectors");
    }
    ASSERT_EQ(_roA.m_iNumMeshes, _roB.m_iNumMeshes);
    for (i32x i = 0; i < _roA.m_iNumMeshes; ++i)
    {
        const Msh_Mesh *poA = _roA.m_dpoMeshes[i], *poB = _roB.m_dpoMeshes[i];
        ExpectSameText(poA->m_szName, poB->m_szName, "mesh name");
        ExpectSameBytes(poA->m_a3_uiLocator, poB->m_a3_uiLocator, 12, "locator");
        ExpectSameBytes(poA->m_a3_fBoxMin, poB->m_a3_fBoxMin, 12, "box min");
        ExpectSameBytes(poA->m_a3_fBoxMax, poB->m_a3_fBoxMax, 12, "box max");
        // Mesh lights are compared by their full count, without the limit of 2 used for modules.
        ASSERT_EQ(poA->m_iNumLights, poB->m_iNumLights);
        ExpectSameBytes(poA->m_aiLightIndex, poB->m_aiLightIndex, 4 * poA->m_iNumLights, "mesh lights");
        ASSERT_EQ(poA->m_iNumElements, poB->m_iNumElements);
        for (i32x e = 0; e < poA->m_iNumElements; ++e)
        {
            const Msh_Element *poEA = poA->m_dpoElements[e], *poEB = poB->m_dpoElements[e];
            EXPECT_EQ(poEA->m_iMaterialIndex, poEB->m_iMaterialIndex);
            EXPECT_EQ(poEA->m_uiWedgeFormat, poEB->m_uiWedgeFormat);
            ASSERT_EQ(poEA->m_iNumFaces, poEB->m_iNumFaces);
            // Faces and wedges are both asserted, as each count sizes one of the two byte
            // comparisons below.
            ASSERT_EQ(poEA->m_iNumWedges, poEB->m_iNumWedges);
            ExpectSameBytes(poEA->m_doFaces, poEB->m_doFaces, (size_t)poEA->m_iNumFaces * 6, "element faces");
            // The byte count is wedges times wedge size, for example 5 wedges of 24 bytes give
            // 120.
            ExpectSameBytes(poEA->m_doWedges, poEB->m_doWedges, (size_t)poEA->m_iNumWedges * poEA->GetWedgeSize(), "element wedges");
        }
    }
    ASSERT_EQ(_roA.m_iNumAnimations, _roB.m_iNumAnimations);
    for (i32x i = 0; i < _roA.m_iNumAnimations; ++i)
    {
        const Msh_CAnimation *poA = _roA.m_dpoAnimations[i], *poB = _roB.m_dpoAnimations[i];
        ExpectSameText(poA->m_szName, poB->m_szName, "animation name");
        EXPECT_EQ(poA->m_fDuration, poB->m_fDuration);
        ExpectSameBytes(&poA->m_oTransform, &poB->m_oTransform, sizeof(CMatrix), "transform");
        ASSERT_EQ(poA->m_iNumAttributes, poB->m_iNumAttributes);
        for (i32x k = 0; k < poA->m_iNumAttributes; ++k)
            ExpectSameAttribute(poA->m_dpoAttributes[k], poB->m_dpoAttributes[k]);
        ASSERT_EQ(poA->m_iNumLods, poB->m_iNumLods);
        for (i32x l = 0; l < poA->m_iNumLods; ++l)
        {
            const Msh_CAnimationLod *poLA = poA->m_dpoLods[l], *poLB = poB->m_dpoLods[l];
            EXPECT_EQ(poLA->m_iLevel, poLB->m_iLevel);
            EXPECT_EQ(poLA->m_iNumFrames, poLB->m_iNumFrames);
            EXPECT_EQ(poLA->m_fFrameRate, poLB->m_fFrameRate);
            ExpectSameBytes(&poLA->m_oBoundingBox, &poLB->m_oBoundingBox, sizeof(Msh_SBoundingBox), "lod box");
            ASSERT_EQ(poLA->m_iNumModules, poLB->m_iNumModules);
            // Works down from animation to level to module, and a failed ASSERT in one module does
            // not keep the next from being checked.
            for (i32x m = 0; m < poLA->m_iNumModules; ++m)
                ExpectSameModule(poLA->m_dpoModules[m], poLB->m_dpoModules[m]);
        }
    }
    // These attributes belong to the scene itself; those of the animations were compared with
    // their owners above.
    ASSERT_EQ(_roA.m_iNumAttributes, _roB.m_iNumAttributes);
    for (i32x i = 0; i < _roA.m_iNumAttributes; ++i)
        ExpectSameAttribute(_roA.m_dpoAttributes[i], _roB.m_dpoAttributes[i]);
}
} // namespace msh_test
