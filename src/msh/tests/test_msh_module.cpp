// Module operations: packing and unpacking wedges, element sorting, prelighting, normal
// stripping, building from meshes, and the module records of a file.
#include "MshTestTools.h"
#include "basic/Assert.h"
#include <cmath>

using namespace msh_test;

namespace
{
// Copies the four bytes out with memcpy because a float inside a byte buffer has no guaranteed
// alignment, and reading it through a cast pointer would also break the aliasing rules.
f32x GetF(const ui8x *_p, i32x _iOffset)
{
    f32x f;
    memcpy(&f, _p + _iOffset, 4);
    return f;
}

// Gives each test case a fresh scene with one animation, one LOD at level 0 and one empty module.
// The three materials make indices 0 to 2 valid for the elements a test builds.
struct SModuleScene
{
    Msh_Scene m_oScene{nullptr};
    // Points at the module held under m_oScene, so it is valid only while this struct lives and is
    // not deleted here.
    Msh_CModule *m_poModule;
    SModuleScene()
    {
        m_oScene.AddMaterial("a");
        m_oScene.AddMaterial("b");
        m_oScene.AddMaterial("c");
        // The Add calls return an index, which the matching Get call turns into a pointer, so each
        // level is added before it is fetched.
        Msh_CAnimation *po = m_oScene.GetAnimation(m_oScene.AddAnimation("anim"));
        Msh_CAnimationLod *poLod = po->GetLod(po->AddLod(0));
        m_poModule = poLod->GetModule(poLod->AddModule("module"));
    }
};

// Wedges of one element spread over a range, with distinct colours.
void FillSpread(Msh_CModule *_poModule, i32x _iElement, f32x _fLow, f32x _fHigh)
{
    ui32x uiFormat = _poModule->GetWedgeFormat(_iElement);
    i32x iSize = Msh_fn_iGetWedgeSize(uiFormat);
    // Elements lie back to back with different wedge sizes, so the start is found by adding up
    // size times count of all earlier elements. With 9 wedges each, element 2 of formats 0, 1, 2
    // starts at 9 * 12 + 9 * 20 = 288.
    ui8x *p = _poModule->m_doWedges;
    for (i32x e = 0; e < _iElement; ++e)
        p += Msh_fn_iGetWedgeSize(_poModule->GetWedgeFormat(e)) * _poModule->GetWedgeCounts()[e];
    i32x iWedges = _poModule->GetWedgeCounts()[_iElement];
    for (i32x w = 0; w < iWedges; ++w, p += iSize)
    {
        // A single wedge gets t = 0, which avoids dividing by zero and puts it at the low end.
        f32x t = iWedges > 1 ? (f32x)w / (f32x)(iWedges - 1) : 0.0f;
        // X rises from low to high while Y falls from high to low. Z climbs by 0.37 per wedge
        // whatever the high bound is, so it can widen the range: nine wedges from 0 reach 2.96.
        f32x a3_f[3] = {_fLow + t * (_fHigh - _fLow), _fHigh - t * (_fHigh - _fLow), _fLow + 0.37f * w};
        memcpy(p, a3_f, 12);
        if (uiFormat & MSH_WEDGE_UV)
        {
            f32x a2_f[2] = {-0.3f + 0.11f * w, 1.7f - 0.05f * w};
            memcpy(p + Msh_fn_iGetWedgeComponentOffset(uiFormat, MSH_WEDGE_UV), a2_f, 8);
        }
        if (uiFormat & MSH_WEDGE_COLOUR)
        {
            ui8x a4_ui8[4] = {(ui8x)(17 * w), (ui8x)(255 - 13 * w), (ui8x)(100 + w), (ui8x)(200 + w)};
            memcpy(p + Msh_fn_iGetWedgeComponentOffset(uiFormat, MSH_WEDGE_COLOUR), a4_ui8, 4);
        }
    }
}
} // namespace

// Packs two meshes of all eight wedge formats at several precisions, unpacks each element and
// compares it with a copy of the raw wedges taken beforehand. The error allowed for each component
// is one step of its own bit width.
TEST(MshCompression, DecompressStaysWithinOneQuantisationStepForEveryFormat)
{
    struct SCase
    {
        f32x m_fLow, m_fHigh;
        i32x m_iXYZ, m_iUV, m_iColour;
    };
    const SCase a_oCases[] = {{-3.7f, 12.2f, 10, 8, 4}, {0.0f, 1.0f, 16, 12, 8}, {-500.0f, 300.0f, 12, 6, 1}, {0.25f, 0.75f, 4, 4, 5}};
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(testing::Message() << roCase.m_fLow << ".." << roCase.m_fHigh << " precision " << roCase.m_iXYZ);
        SModuleScene o;
        std::vector<ui32x> oFormats = {0, 1, 2, 3, 4, 5, 6, 7};
        BuildFormatsModule(o.m_poModule, oFormats, 9, 2);
        // The 16 elements are the eight of mesh 0 followed by the eight of mesh 1. Adding e to the
        // low bound gives each element its own range. It may run downwards: in the second case
        // element 8 goes from 8 to 1.
        for (i32x e = 0; e < 16; ++e)
            FillSpread(o.m_poModule, e, roCase.m_fLow + e, roCase.m_fHigh);
        // Compress leaves m_doWedges null, so the values to compare with have to be copied before
        // it runs.
        std::vector<ui8x> oRaw(o.m_poModule->m_doWedges, o.m_poModule->m_doWedges + o.m_poModule->m_iAllocatedWedges);
        o.m_poModule->Compress(roCase.m_iXYZ, roCase.m_iUV, roCase.m_iColour);
        ASSERT_TRUE(o.m_poModule->m_bCompression);
        EXPECT_EQ(o.m_poModule->m_doWedges, nullptr);
        // The steps come from the precisions stored in the module rather than those requested,
        // because Compress may lower them to fit the field width limit.
        const f32x fXYZStep = 1.0f / (f32x)((1 << o.m_poModule->m_iXYZFloatPrecision) - 1);
        const f32x fUVStep = 1.0f / (f32x)((1 << o.m_poModule->m_iUVFloatPrecision) - 1);
        // For 4 bits this gives 255 / 15 + 1 = 18; the added one covers the integer rounding.
        const i32x iColourStep = 255 / ((1 << roCase.m_iColour) - 1) + 1;
        // Runs through the raw copy in mesh then element order, advancing by the old wedge size,
        // while the unpacked output uses the smaller new size.
        size_t uiRaw = 0;
        for (i32x m = 0; m < 2; ++m)
            for (i32x e = 0; e < 8; ++e)
            {
                ui32x uiOld = oFormats[(size_t)e], uiNew = o.m_poModule->GetWedgeFormat(e);
                // Packing drops normals, so the unpacked format is the old one without that bit.
                // Format 7, for example, comes back as 3, and its wedges shrink from 36 to 24
                // bytes.
                EXPECT_EQ(uiNew, uiOld & ~(ui32x)MSH_WEDGE_NORMAL);
                i32x iOld = Msh_fn_iGetWedgeSize(uiOld), iNew = Msh_fn_iGetWedgeSize(uiNew);
                // The eight extra bytes keep their 0xEE fill unless Decompress runs past the nine
                // wedges; the first of them is checked.
                std::vector<ui8x> oOut((size_t)iNew * 9 + 8, 0xEE);
                o.m_poModule->Decompress(m, e, oOut.data());
                EXPECT_EQ(oOut[(size_t)iNew * 9], 0xEE) << "no write past the element";
                for (i32x w = 0; w < 9; ++w)
                {
                    const ui8x *pIn = &oRaw[uiRaw + (size_t)w * iOld], *pOut = &oOut[(size_t)w * iNew];
                    // The factor 1.001 leaves room for float rounding on top of the quantisation
                    // step.
                    for (i32x k = 0; k < 3; ++k)
                        EXPECT_NEAR(GetF(pIn, 4 * k), GetF(pOut, 4 * k), fXYZStep * 1.001f);
                    if (uiOld & MSH_WEDGE_UV)
                    {
                        // The UV offset is looked up separately on each side because removing the
                        // normal moves the component: in format 5 it goes from 24 to 12.
                        for (i32x k = 0; k < 2; ++k)
                            EXPECT_NEAR(GetF(pIn, Msh_fn_iGetWedgeComponentOffset(uiOld, MSH_WEDGE_UV) + 4 * k),
                                        GetF(pOut, Msh_fn_iGetWedgeComponentOffset(uiNew, MSH_WEDGE_UV) + 4 * k), fUVStep * 1.001f);
                    }
                    if (uiOld & MSH_WEDGE_COLOUR)
                    {
                        for (i32x k = 0; k < 4; ++k)
                            EXPECT_NEAR(pIn[Msh_fn_iGetWedgeComponentOffset(uiOld, MSH_WEDGE_COLOUR) + k],
                                        pOut[Msh_fn_iGetWedgeComponentOffset(uiNew, MSH_WEDGE_COLOUR) + k], iColourStep);
                    }
                }
                uiRaw += (size_t)iOld * 9;
            }
    }
}

// Checks how the integer bits follow from the whole numbers enclosing the values. The extent from
// the floor of the lowest to the ceiling of the highest needs enough bits for that many units: 100
// takes 7, 4 takes 2, 5 takes 3. Integer and fraction bits together may not exceed 24, so 7 + 20
// is cut to 7 + 17.
TEST(MshCompression, FieldWidthsFollowTheExtentAndTheLimitOf24Bits)
{
    struct SCase
    {
        f32x m_fLow, m_fHigh;
        i32x m_iPrecision;
        i32x m_iIntBits, m_iKeptPrecision;
    };
    const SCase a_oCases[] = {
        {0.0f, 100.0f, 20, 7, 17}, // 27 bits do not fit: the precision gives way
        {2.0f, 2.0f, 8, 0, 8},     // every value on one whole number: no integer bit
        {0.5f, 0.5f, 8, 0, 8},     // inside one unit: extent 1, still no integer bit
        {-1.5f, 1.5f, 10, 2, 10},  // from -2 to 2: extent 4
        {-1.5f, 2.5f, 10, 3, 10},  // from -2 to 3: extent 5
    };
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(testing::Message() << roCase.m_fLow << ".." << roCase.m_fHigh);
        SModuleScene o;
        BuildFormatsModule(o.m_poModule, {0}, 4, 1);
        FillSpread(o.m_poModule, 0, roCase.m_fLow, roCase.m_fHigh);
        // Overwrites Z in each 12-byte wedge with the low bound. FillSpread would have raised it
        // by up to 1.11, and the case from 2 to 2 would then reach 3.11 and need integer bits.
        for (i32x w = 0; w < 4; ++w)
            memcpy(o.m_poModule->m_doWedges + 12 * w + 8, &roCase.m_fLow, 4);
        o.m_poModule->Compress(roCase.m_iPrecision, 8, 4);
        EXPECT_EQ(o.m_poModule->m_iXYZIntBits, roCase.m_iIntBits);
        EXPECT_EQ(o.m_poModule->m_iXYZFloatPrecision, roCase.m_iKeptPrecision);
        std::vector<f32x> oOut(12);
        o.m_poModule->Decompress(0, 0, oOut.data());
        // The tolerance is one step at 8 bits, the lowest precision kept in the table, so it holds
        // for the other cases too.
        EXPECT_NEAR(oOut[0], roCase.m_fLow, 1.0f / 255.0f);
    }
}

// Tries the four combinations of grey or coloured and opaque or translucent. Equal red, green and
// blue are stored once, and an alpha of 255 throughout is not stored at all, so both choices show
// in the record size.
TEST(MshCompression, GreyOpaqueColoursKeepOneChannelAndNoAlpha)
{
    for (i32x bGrey = 0; bGrey < 2; ++bGrey)
        for (i32x bAlpha = 0; bAlpha < 2; ++bAlpha)
        {
            SModuleScene o;
            BuildFormatsModule(o.m_poModule, {3}, 5, 1);
            for (i32x w = 0; w < 5; ++w)
            {
                // A format 3 wedge is 24 bytes, with its colour at offset 12 after the position.
                ui8x *p = o.m_poModule->m_doWedges + 24 * w + 12;
                ui8x ui8 = (ui8x)(40 * w);
                // Raising the third byte by one is enough to stop the colours counting as grey,
                // even though 4 bits could not always tell the two values apart.
                ui8x a4_ui8[4] = {ui8, ui8, (ui8x)(bGrey ? ui8 : ui8 + 1), (ui8x)(bAlpha ? 128 : 255)};
                memcpy(p, a4_ui8, 4);
            }
            o.m_poModule->Compress(10, 8, 4);
            EXPECT_EQ(o.m_poModule->m_bGreyColours, bGrey);
            EXPECT_EQ(o.m_poModule->m_bAlphaColours, bAlpha);
            i32x iR = o.m_poModule->m_iXYZIntBits + 10, iV = o.m_poModule->m_iUVIntBits + 8;
            // Adds up the bits of one record: three position fields, two UV fields, one or three
            // colour channels of 4 bits and an optional 4-bit alpha. Records are rounded up to
            // whole bytes, so five wedges take five times the rounded size, not the rounded total
            // of all bits.
            i32x iT = 3 * iR + 2 * iV + (bGrey ? 4 : 12) + (bAlpha ? 4 : 0);
            EXPECT_EQ(o.m_poModule->GetCompressionRecordBytes(), (iT + 7) / 8);
            EXPECT_EQ(o.m_poModule->m_iCompressionBytes, 5 * ((iT + 7) / 8));
            ui8x a24_ui8[5 * 24];
            o.m_poModule->Decompress(0, 0, a24_ui8);
            EXPECT_EQ(a24_ui8[24 * 3 + 15], bAlpha ? 119 : 255); // 128 -> 7 of 15 -> 119
        }
}

// Compress must leave a module alone when it is of matrix type or has no geometry, and callers
// have to look at m_bCompression to learn which form the wedges are in.
TEST(MshCompression, OnlyMeshModulesWithFramesAndElementsAreCompressed)
{
    SModuleScene o;
    BuildFormatsModule(o.m_poModule, {3, 7}, 5, 1);
    // Writing the field directly changes the type and nothing else, so the wedges built for a mesh
    // module remain for the comparison below.
    o.m_poModule->m_eFrameType = Msh_EFrameType_MATRIX;
    o.m_poModule->Compress(8, 8, 4);
    EXPECT_FALSE(o.m_poModule->m_bCompression);
    // A matrix module hands out its raw wedges whole, whatever mesh and element are asked.
    std::vector<ui8x> oOut((size_t)o.m_poModule->m_iAllocatedWedges);
    // Element 1 is asked for, yet everything is copied, so the output buffer has to hold
    // m_iAllocatedWedges bytes and not just one element.
    o.m_poModule->Decompress(0, 1, oOut.data());
    EXPECT_EQ(0, memcmp(oOut.data(), o.m_poModule->m_doWedges, oOut.size()));
    Msh_CModule oEmpty(&o.m_oScene);
    oEmpty.SetFrameType(Msh_EFrameType_MESH);
    oEmpty.Compress(8, 8, 4);
    EXPECT_FALSE(oEmpty.m_bCompression);
}

// Sorting orders elements by material and joins those that share material and format. Materials 2,
// 1, 2 become two elements: the former element 1, then elements 0 and 2 joined, with 2 + 2 faces
// and 4 + 4 wedges.
TEST(MshSortElements, ElementsOfOneMaterialAndFormatMergeWithRaisedIndices)
{
    SModuleScene o;
    BuildFormatsModule(o.m_poModule, {3, 3, 3}, 4, 1);
    o.m_poModule->SetMaterial(0, 2);
    o.m_poModule->SetMaterial(1, 1);
    o.m_poModule->SetMaterial(2, 2);
    // Sorting rearranges the wedge array, so the old order is copied first. Each element fills 4 *
    // 24 = 96 bytes, which gives the offsets compared below.
    std::vector<ui8x> oWedges(o.m_poModule->m_doWedges, o.m_poModule->m_doWedges + o.m_poModule->m_iAllocatedWedges);
    o.m_poModule->SortElements();
    ASSERT_EQ(o.m_poModule->GetNumElements(), 2);
    EXPECT_EQ(o.m_poModule->GetMaterial(0), 1);
    EXPECT_EQ(o.m_poModule->GetMaterial(1), 2);
    EXPECT_EQ(o.m_poModule->GetFaceCounts()[1], 4);
    EXPECT_EQ(o.m_poModule->GetWedgeCounts()[1], 8);
    // Material 1's wedges first, then both material-2 elements in their first order.
    EXPECT_EQ(0, memcmp(o.m_poModule->m_doWedges, &oWedges[96], 96));
    EXPECT_EQ(0, memcmp(o.m_poModule->m_doWedges + 96, &oWedges[0], 96));
    EXPECT_EQ(0, memcmp(o.m_poModule->m_doWedges + 192, &oWedges[192], 96));
    const Msh_CFrame *poFrame = o.m_poModule->GetFrame(0);
    ASSERT_NE(poFrame, nullptr);
    const ui16x *pFaces = poFrame->GetFaces(1);
    // Indices count from the start of the merged element. The second part's faces 0 1 2 and 0 2 3
    // are therefore raised by the four wedges before them, to 4 5 6 and 4 6 7.
    const ui16x a12_uiExpected[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(0, memcmp(pFaces, a12_uiExpected, sizeof(a12_uiExpected)));
}

// Face indices have 16 bits, so one element can address 65536 wedges at most. Joining two elements
// of 40000 would need 80000, and the later indices would wrap, so the elements have to stay apart.
TEST(MshSortElements, AGroupNeverGrowsPast65536Wedges)
{
    SModuleScene o;
    BuildFormatsModule(o.m_poModule, {3, 3, 0}, 40000, 1);
    o.m_poModule->SetMaterial(2, 1);
    o.m_poModule->SortElements();
    ASSERT_EQ(o.m_poModule->GetNumElements(), 3);
    EXPECT_EQ(o.m_poModule->GetWedgeCounts()[0], 40000);
    EXPECT_EQ(o.m_poModule->GetWedgeCounts()[1], 40000);
    // The second element's indices were not raised past 16 bits.
    EXPECT_EQ(0, memcmp(o.m_poModule->GetFrame(0)->GetFaces(1), o.m_poModule->GetFrame(0)->GetFaces(0), 39998 * 6));
}

// Lights one wedge with known values and compares the resulting bytes. The light reaches a normal
// through the opposite of its direction, so (0, -1, 0) fully lights a normal of (0, 1, 0); a
// negative product counts as zero. Channels are cut, not rounded, when turned into bytes: 0.7 *
// 255 = 178.5 gives 178, and the tinted 0.646 * 255 = 164.7 gives 164.
TEST(MshLighting, WorkedNumbersWithAndWithoutTheHeightTint)
{
    struct SCase
    {
        i32x m_bTint;
        f32x m_fY, m_fNormalY;
        ui8x m_ui8Red, m_ui8Green, m_ui8Blue;
    };
    // Light: direction (0, -1, 0), ambient (0.2, 0.3, 0.4), diffuse 0.5; tint height 10.
    const SCase a_oCases[] = {
        {0, 30.0f, 1.0f, 178, 204, 229},  // I = 1: 0.7, 0.8, 0.9
        {0, 30.0f, -1.0f, 51, 76, 102},   // facing away: ambient only
        {0, 30.0f, 0.0f, 51, 76, 102},    // edge on
        {1, 30.0f, 1.0f, 164, 181, 200},  // t = 0.4: 0.35 + 0.296, 0.4 + 0.312, 0.45 + 0.336
        {1, 5.0f, 1.0f, 89, 102, 114},    // below the height: t = 0, half the light
        {1, 100.0f, 1.0f, 255, 255, 255}, // t clamped to 1, channels to 1
    };
    for (const SCase &roCase : a_oCases)
    {
        SCOPED_TRACE(testing::Message() << "tint " << roCase.m_bTint << " y " << roCase.m_fY << " n " << roCase.m_fNormalY);
        SModuleScene o;
        o.m_oScene.m_bHeightTint = roCase.m_bTint;
        o.m_oScene.m_fTintHeight = 10.0f;
        // Element 0 has normals and can be lit; element 1, of format 3, has none and serves to
        // show that it is left alone.
        BuildFormatsModule(o.m_poModule, {7, 3}, 3, 1);
        // Skips one 36-byte wedge, so the second wedge of element 0 is the one tested. Its
        // position is at 0, its normal at 12 and its colour at 24.
        ui8x *p = o.m_poModule->m_doWedges + 36;
        f32x a6_f[6] = {1.0f, roCase.m_fY, 2.0f, 0.0f, roCase.m_fNormalY, 0.0f};
        memcpy(p, a6_f, 24);
        // Alpha is the fourth colour byte. An unusual value shows whether lighting writes over it.
        p[27] = 77;
        // Element 1 starts after three wedges of 36 bytes, at 108, and holds three of 24, which
        // makes 72.
        std::vector<ui8x> oOther(o.m_poModule->m_doWedges + 108, o.m_poModule->m_doWedges + 108 + 72);
        Msh_CLight oLight(&o.m_oScene);
        oLight.SetDirection(0.0f, -1.0f, 0.0f);
        oLight.SetAmbient(0.2f, 0.3f, 0.4f);
        oLight.SetDiffuse(0.5f, 0.5f, 0.5f);
        o.m_poModule->ComputeLighting(&oLight);
        // Colour bytes are stored blue first, then green, red and alpha, so the expected values
        // are read in reverse order.
        EXPECT_EQ(p[24], roCase.m_ui8Blue);
        EXPECT_EQ(p[25], roCase.m_ui8Green);
        EXPECT_EQ(p[26], roCase.m_ui8Red);
        EXPECT_EQ(p[27], 77) << "alpha kept";
        EXPECT_EQ(0, memcmp(oOther.data(), o.m_poModule->m_doWedges + 108, 72)) << "no normal: not lit";
    }
}

// Removing normals closes the gaps in the wedge array, so every later element moves towards the
// front. The formats, the allocated size and the frames' wedge pointers have to change together
// with it.
TEST(MshStripNormals, WedgesLoseTheirNormalsInPlace)
{
    SModuleScene o;
    BuildFormatsModule(o.m_poModule, {7, 3, 4, 6}, 3, 2);
    std::vector<ui8x> oOld(o.m_poModule->m_doWedges, o.m_poModule->m_doWedges + o.m_poModule->m_iAllocatedWedges);
    o.m_poModule->StripNormals();
    EXPECT_EQ(o.m_poModule->m_iAllocatedWedges, 2 * 3 * (24 + 24 + 12 + 16));
    const ui32x a4_uiFormats[4] = {7, 3, 4, 6};
    size_t uiOld = 0, uiNew = 0;
    for (i32x m = 0; m < 2; ++m)
        for (i32x e = 0; e < 4; ++e)
        {
            EXPECT_EQ(o.m_poModule->GetWedgeFormat(e), a4_uiFormats[e] & 3);
            i32x iOld = Msh_fn_iGetWedgeSize(a4_uiFormats[e]), iNew = Msh_fn_iGetWedgeSize(a4_uiFormats[e] & 3);
            // Two offsets advance side by side, by the old and by the new wedge size, because the
            // same wedge lies at different places before and after.
            for (i32x w = 0; w < 3; ++w, uiOld += iOld, uiNew += iNew)
            {
                EXPECT_EQ(0, memcmp(&oOld[uiOld], o.m_poModule->m_doWedges + uiNew, 12));
                i32x iFrom = Msh_fn_iGetWedgeComponentOffset(a4_uiFormats[e], MSH_WEDGE_COLOUR);
                // Compares all that follows the normal: colour, UV or both. For format 4 nothing
                // remains after the position, so the length is 0.
                EXPECT_EQ(0, memcmp(&oOld[uiOld + iFrom], o.m_poModule->m_doWedges + uiNew + 12, iNew - 12));
            }
            // uiNew has already passed the element's three wedges, so they are taken off again to
            // reach its start. A frame pointer not moved along would still aim at the old layout.
            EXPECT_EQ(o.m_poModule->GetFrame(m)->GetWedges(e), o.m_poModule->m_doWedges + uiNew - 3 * iNew);
        }
}

// Each accepted mesh becomes a frame, and its wedges are appended to the module's shared arrays.
// Wedge counts may differ between frames, here 5 and 4. A refused mesh returns 0 and must leave
// frames, totals and materials as they were.
TEST(MshModuleBuild, FramesFromMeshesAndMismatchingMeshesRefused)
{
    SModuleScene o;
    Msh_CModule *po = o.m_poModule;
    po->SetFrameType(Msh_EFrameType_MESH);
    Msh_Mesh *poFirst = MakeMesh(o.m_oScene, "a", {1, 2}, true, 5, 0);
    Msh_Mesh *poSecond = MakeMesh(o.m_oScene, "b", {2, 1}, true, 4, 3);
    Msh_Mesh *poOtherNormals = MakeMesh(o.m_oScene, "c", {1, 2}, false, 4, 3);
    Msh_Mesh *poOtherMaterial = MakeMesh(o.m_oScene, "d", {0, 2}, true, 4, 3);
    poFirst->SetNumLights(1);
    poFirst->SetLightIndex(0, 4);
    CMatrix oMove;
    oMove.m_fn_vSetIdentity();
    oMove.m_a16_fData[12] = 3.0f;
    EXPECT_EQ(po->AddFrame(poFirst, nullptr), 1);
    EXPECT_EQ(po->AddFrame(poSecond, &oMove), 1);
    EXPECT_EQ(po->AddFrame(poOtherNormals, nullptr), 0);
    EXPECT_EQ(po->AddFrame(poOtherMaterial, nullptr), 0);
    EXPECT_EQ(po->GetNumFrames(), 2);
    EXPECT_EQ(po->GetNumLights(), 1);
    EXPECT_EQ(po->GetLightIndex(0), 4);
    EXPECT_EQ(po->GetWedgeFormat(0), 7u);
    EXPECT_EQ(po->GetMaterial(0), 2) << "the last mesh's materials";
    // A fan of n wedges has n - 2 faces, so the two elements of the first mesh give 3 each and
    // those of the second 2 each, 10 in total.
    EXPECT_EQ(po->m_iNumFaces, 2 * 3 + 2 * 2);
    EXPECT_EQ(po->m_iAllocatedWedges, 36 * (5 + 5 + 4 + 4));
    // The matrix is only stored with its frame. The wedges themselves stay unmoved, which the byte
    // comparison with the second mesh confirms below.
    EXPECT_EQ(po->GetFrameMatrix(1)->m_a16_fData[12], 3.0f);
    po->InitMeshFrames();
    EXPECT_EQ(po->GetFrame(1)->GetNumWedges(1), 4);
    // Frame 1 starts after the 5 + 5 wedges of frame 0, each of 36 bytes.
    EXPECT_EQ(po->GetFrame(1)->GetWedges(0), po->m_doWedges + 36 * 10);
    EXPECT_EQ(0, memcmp(po->GetFrame(1)->GetWedges(1), poSecond->GetElement(1)->m_doWedges, 36 * 4));

    Msh_CModule oCopy(&o.m_oScene);
    oCopy.CopyFrom(po);
    ExpectSameModule(po, &oCopy);
    // The meshes are freed by hand, after the last comparison that reads their wedges.
    for (Msh_Mesh *poMesh : {poFirst, poSecond, poOtherNormals, poOtherMaterial})
        FreeMesh(o.m_oScene, poMesh);
}

// Merging takes three steps in a fixed order: AddCounts for every source, InitAsMesh to set up the
// single frame, then Append for each source. The counts fix how much may be appended, so a source
// that was not counted is refused with an assert report and changes nothing.
TEST(MshModuleBuild, MergingCountsThenAppendingModules)
{
    SModuleScene o;
    Msh_CModule oA(&o.m_oScene), oB(&o.m_oScene);
    BuildFormatsModule(&oA, {3, 7}, 4, 1);
    BuildFormatsModule(&oB, {1}, 5, 1);
    Msh_CModule *po = o.m_poModule;
    po->AddCounts(&oA);
    po->AddCounts(&oB);
    po->InitAsMesh();
    EXPECT_EQ(po->GetNumFrames(), 1);
    po->Append(&oA);
    po->Append(&oB);
    ASSERT_EQ(po->GetNumElements(), 3);
    EXPECT_EQ(po->m_iNumFaces, oA.m_iNumFaces + oB.m_iNumFaces);
    EXPECT_EQ(po->m_iAllocatedWedges, oA.m_iAllocatedWedges + oB.m_iAllocatedWedges);
    EXPECT_EQ(po->GetWedgeFormat(2), 1u);
    EXPECT_EQ(po->GetWedgeCounts()[2], 5);
    EXPECT_EQ(0, memcmp(po->m_doWedges + oA.m_iAllocatedWedges, oB.m_doWedges, (size_t)oB.m_iAllocatedWedges));
    // A module beyond the counts added is refused.
    ui32x uiBefore = fn_uiAssertGetReportCount();
    po->Append(&oB);
    EXPECT_GT(fn_uiAssertGetReportCount(), uiBefore);
    EXPECT_EQ(po->GetNumElements(), 3);
}

// Covers what modules report before any geometry exists, the precision defaults, and the wedge
// layout tables on which the byte offsets in the other tests rest.
TEST(MshModuleState, LimitsAndEmptyModules)
{
    SModuleScene o;
    ui32x uiBefore = fn_uiAssertGetReportCount();
    o.m_poModule->SetNumLights(3);
    // Three lights raise one assert report, but the count is still set, so the report warns
    // without refusing.
    EXPECT_EQ(fn_uiAssertGetReportCount(), uiBefore + 1);
    EXPECT_EQ(o.m_poModule->GetNumLights(), 3);

    Msh_CModule oMatrix(&o.m_oScene);
    oMatrix.SetFrameType(Msh_EFrameType_MATRIX);
    oMatrix.SetNumFrames(4);
    oMatrix.SetNumElements(2);
    EXPECT_EQ(oMatrix.GetNumMesh(), 0);
    EXPECT_EQ(oMatrix.GetCountRows(), 0);
    EXPECT_EQ(oMatrix.GetMaxElementBytes(), 0);

    Msh_CModule oNew(&o.m_oScene);
    EXPECT_EQ(oNew.m_iXYZFloatPrecision, 10);
    EXPECT_EQ(oNew.m_iUVFloatPrecision, 8);
    EXPECT_EQ(oNew.m_iColourBits, 4);
    oNew.SetNumElements(1);
    EXPECT_EQ(oNew.GetWedgeFormat(0), 3u);
    EXPECT_EQ(Msh_Scene::GetWedgeSize(3), 24);
    // Every wedge starts with 12 bytes of position. Bit 1 adds 8 for UV, bit 2 adds 4 for colour
    // and bit 4 adds 12 for the normal, so format 5 has 12 + 8 + 12 = 32.
    const i32x a8_iSizes[8] = {12, 20, 16, 24, 24, 32, 28, 36};
    for (ui32x f = 0; f < 8; ++f)
    {
        EXPECT_EQ(Msh_Scene::GetWedgeSize(f), a8_iSizes[f]);
        // A value that names no component gives the offset behind the last one, which equals the
        // wedge size.
        EXPECT_EQ(Msh_Scene::GetWedgeComponentOffset(f, 99), a8_iSizes[f]);
    }
    EXPECT_EQ(Msh_Scene::GetWedgeComponentOffset(7, MSH_WEDGE_COLOUR), 24);
    EXPECT_EQ(Msh_Scene::GetWedgeComponentOffset(7, MSH_WEDGE_UV), 28);
    EXPECT_EQ(Msh_Scene::GetWedgeComponentOffset(1, MSH_WEDGE_UV), 12);
    EXPECT_EQ(Msh_Scene::GetWedgeComponentOffset(6, 99), 28);
}

// Freeing the module's arrays must also clear the pointers its frames hold into them. Faces are
// kept when the material blends, so the face pointers are expected to be null only for the opaque
// case.
TEST(MshModuleState, ReleasedGeometryLeavesNoPointerIntoFreedMemory)
{
    for (i32x bTransparent = 0; bTransparent < 2; ++bTransparent)
    {
        SModuleScene o;
        // The transparency comes from the blending mode of the material the element uses: 5 counts
        // as transparent here and 2 does not.
        o.m_oScene.GetMaterial(1)->SetBlendingMode(bTransparent ? 5 : 2);
        BuildFormatsModule(o.m_poModule, {3}, 4, 1);
        o.m_poModule->SetMaterial(0, 1);
        o.m_poModule->ReleaseGeometry(false, true);
        EXPECT_EQ(o.m_poModule->m_doWedges, nullptr);
        EXPECT_EQ(o.m_poModule->GetFrame(0)->GetWedges(0), nullptr);
        EXPECT_EQ(o.m_poModule->m_doFaces == nullptr, !bTransparent) << "a transparent module keeps its faces";
        EXPECT_EQ(o.m_poModule->GetFrame(0)->GetFaces(0) == nullptr, !bTransparent);
    }
}
