// Fixtures of the MSH tests for splines, zones, curves, actors, sets and instance groups:
// scenes built in code and a field-by-field comparison of those parts of two scenes.
#pragma once
#include "MshTestTools.h"
#include "msh/Msh_Actor.h"
#include "msh/Msh_Instance.h"
#include "msh/Msh_Lattice.h"
#include "msh/Msh_Spline.h"

namespace msh_test
{
// A spline of n points whose tables hold distinct values (A[i].y = 10 i).
inline void FillSpline(Msh_Spline *_poSpline, i32x _iPoints, f32x _fLength)
{
    _poSpline->SetLength(_fLength);
    // The tables need their size before the loops below write into them.
    _poSpline->SetNumPoints(_iPoints);
    // For i = 2, table 0 gets (2, 20, -2) and table 3 gets (5, 5, -2). At any given index x
    // differs from table to table, so two tables swapped on the way through a file show up in a
    // comparison.
    for (i32x t = 0; t < 6; ++t)
        for (i32x i = 0; i < _iPoints; ++i)
            _poSpline->m_a6_doTables[t][i] = CVector{(f32x)(i + t), t == 0 ? 10.0f * i : 1.0f + t + 0.5f * i, -(f32x)i};
}

inline void ExpectSameExtras(const Msh_Scene &_roA, const Msh_Scene &_roB)
{
    // Both scenes must have a spline, since the pointers are used without a test.
    const Msh_Spline *poA = _roA.GetSpline(), *poB = _roB.GetSpline();
    EXPECT_EQ(poA->m_fLength, poB->m_fLength);
    // Counts use ASSERT because they bound the reads that follow: a mismatch leaves this function
    // at once instead of running past the shorter table. Plain values use EXPECT, so one run can
    // report several differences.
    ASSERT_EQ(poA->m_iNumPoints, poB->m_iNumPoints);
    for (i32x t = 0; t < 6; ++t)
        ExpectSameBytes(poA->m_a6_doTables[t], poB->m_a6_doTables[t], sizeof(CVector) * poA->m_iNumPoints, "spline table");
    ASSERT_EQ(poA->m_iNumLocators, poB->m_iNumLocators);
    // Each locator is 4 bytes; with none, the comparison passes without looking at the pointers.
    ExpectSameBytes(poA->m_dfLocators, poB->m_dfLocators, 4 * poA->m_iNumLocators, "locators");
    ASSERT_EQ(poA->m_iNumTypeLocators, poB->m_iNumTypeLocators);
    for (i32x i = 0; i < poA->m_iNumTypeLocators; ++i)
    {
        EXPECT_EQ(poA->m_dpoTypeLocators[i]->m_iValue, poB->m_dpoTypeLocators[i]->m_iValue);
        // Null matches only null here, so a missing type text and an empty one count as different.
        ExpectSameText(poA->m_dpoTypeLocators[i]->m_szType, poB->m_dpoTypeLocators[i]->m_szType, "type locator");
    }
    ASSERT_EQ(poA->m_iNumZones, poB->m_iNumZones);
    for (i32x z = 0; z < poA->m_iNumZones; ++z)
    {
        const Msh_CZone *poZA = poA->m_dpoZones[z], *poZB = poB->m_dpoZones[z];
        ExpectSameText(poZA->m_szName, poZB->m_szName, "zone");
        ASSERT_EQ(poZA->m_iNumZone, poZB->m_iNumZone);
        // Entries are paired by index, so the same entries in another order fail.
        for (i32x k = 0; k < poZA->m_iNumZone; ++k)
        {
            ExpectSameText(poZA->m_dpoEntries[k]->m_szName, poZB->m_dpoEntries[k]->m_szName, "zone entry");
            EXPECT_EQ(poZA->m_dpoEntries[k]->m_fStart, poZB->m_dpoEntries[k]->m_fStart);
            EXPECT_EQ(poZA->m_dpoEntries[k]->m_fEnd, poZB->m_dpoEntries[k]->m_fEnd);
        }
    }
    // The zone is optional: either both scenes have one or neither does. After this check, testing
    // scene A alone is enough.
    ASSERT_EQ(_roA.GetSplineZone() != nullptr, _roB.GetSplineZone() != nullptr);
    if (_roA.GetSplineZone())
    {
        const Msh_CSplineZone *poZA = _roA.GetSplineZone(), *poZB = _roB.GetSplineZone();
        ASSERT_EQ(poZA->m_iNumMarkers, poZB->m_iNumMarkers);
        ExpectSameBytes(poZA->m_duiPositions, poZB->m_duiPositions, 4 * poZA->m_iNumMarkers, "marker positions");
        ExpectSameBytes(poZA->m_duiValues, poZB->m_duiValues, 4 * poZA->m_iNumMarkers, "marker values");
    }
    ASSERT_EQ(_roA.m_iNumCurves, _roB.m_iNumCurves);
    for (i32x i = 0; i < _roA.m_iNumCurves; ++i)
    {
        const Msh_CCurve *poCA = _roA.m_dpoCurves[i], *poCB = _roB.m_dpoCurves[i];
        ExpectSameText(poCA->m_szName, poCB->m_szName, "curve");
        EXPECT_EQ(poCA->m_iKind, poCB->m_iKind);
        ASSERT_EQ(poCA->m_iNumControlVertices, poCB->m_iNumControlVertices);
        // Vertices are compared as raw bytes without tolerance, so 0.0 and -0.0 differ.
        ExpectSameBytes(poCA->m_doControlVertices, poCB->m_doControlVertices, sizeof(CVector) * poCA->m_iNumControlVertices, "vertices");
        ASSERT_EQ(poCA->m_iNumAttributes, poCB->m_iNumAttributes);
        // An ASSERT that fails inside the helper leaves only the helper; the loop goes on to the
        // next attribute.
        for (i32x k = 0; k < poCA->m_iNumAttributes; ++k)
            ExpectSameAttribute(poCA->m_dpoAttributes[k], poCB->m_dpoAttributes[k]);
    }
    ASSERT_EQ(_roA.m_iNumActorTypes, _roB.m_iNumActorTypes);
    // Order matters for actor types, because actors refer to them by index.
    for (i32x i = 0; i < _roA.m_iNumActorTypes; ++i)
        ExpectSameText(_roA.m_dpoActorTypes[i]->m_szDescription, _roB.m_dpoActorTypes[i]->m_szDescription, "actor type");
    ASSERT_EQ(_roA.m_iNumActorSectors, _roB.m_iNumActorSectors);
    for (i32x i = 0; i < _roA.m_iNumActorSectors; ++i)
    {
        const Msh_CActorSector *poSA = _roA.m_dpoActorSectors[i], *poSB = _roB.m_dpoActorSectors[i];
        ExpectSameText(poSA->m_szName, poSB->m_szName, "actor sector");
        ExpectSameBytes(&poSA->m_oPosition, &poSB->m_oPosition, sizeof(CVector), "sector position");
        EXPECT_EQ(poSA->m_uiValue, poSB->m_uiValue);
        ASSERT_EQ(poSA->m_iNumActors, poSB->m_iNumActors);
        for (i32x k = 0; k < poSA->m_iNumActors; ++k)
        {
            // The index alone is enough here, as the type tables were already compared entry by
            // entry.
            EXPECT_EQ(poSA->m_dpoActors[k]->m_iTypeIndex, poSB->m_dpoActors[k]->m_iTypeIndex);
            ExpectSameBytes(&poSA->m_dpoActors[k]->m_oPosition, &poSB->m_dpoActors[k]->m_oPosition, sizeof(CVector), "actor");
            EXPECT_EQ(poSA->m_dpoActors[k]->m_uiValue, poSB->m_dpoActors[k]->m_uiValue);
        }
    }
    ASSERT_EQ(_roA.m_iNumSets, _roB.m_iNumSets);
    for (i32x i = 0; i < _roA.m_iNumSets; ++i)
    {
        const Msh_CSet *poSA = _roA.m_dpoSets[i], *poSB = _roB.m_dpoSets[i];
        ExpectSameText(poSA->m_szName, poSB->m_szName, "set");
        ASSERT_EQ(poSA->m_iNumMembers, poSB->m_iNumMembers);
        // Members are matched by position, and an empty name counts as a member like any other.
        for (i32x k = 0; k < poSA->m_iNumMembers; ++k)
            ExpectSameText(poSA->m_dszMembers[k], poSB->m_dszMembers[k], "member");
    }
}

// Groups as read, before their levels are shifted: file names, instances, references, sectors.
inline void ExpectSameGroups(const Msh_Scene &_roA, const Msh_Scene &_roB)
{
    ASSERT_EQ(_roA.m_iNumInstanceGroups, _roB.m_iNumInstanceGroups);
    for (i32x g = 0; g < _roA.m_iNumInstanceGroups; ++g)
    {
        const Msh_CInstanceGroup *poA = _roA.m_dpoInstanceGroups[g], *poB = _roB.m_dpoInstanceGroups[g];
        ExpectSameText(poA->m_szFilename, poB->m_szFilename, "group file");
        ASSERT_EQ(poA->m_iNumInstances, poB->m_iNumInstances);
        for (i32x i = 0; i < poA->m_iNumInstances; ++i)
        {
            const Msh_CInstance *poIA = poA->m_dpoInstances[i], *poIB = poB->m_dpoInstances[i];
            EXPECT_EQ(poIA->m_eInstanceType, poIB->m_eInstanceType);
            EXPECT_EQ(poIA->m_iReferenceIndex, poIB->m_iReferenceIndex);
            EXPECT_EQ(poIA->m_iLevel, poIB->m_iLevel);
            // Instances of another type skip the matrix, so a difference there goes unreported.
            if (poIA->GetType() == Msh_EInstanceType_MATRIX)
                ExpectSameBytes(&poIA->m_oMatrix, &poIB->m_oMatrix, sizeof(CMatrix), "instance matrix");
            // Settles that both instances have a lattice or neither has, before the pointers are
            // followed.
            ASSERT_EQ(poIA->m_poLattice != nullptr, poIB->m_poLattice != nullptr);
            if (poIA->m_poLattice)
            {
                const Msh_CLattice *poLA = poIA->m_poLattice, *poLB = poIB->m_poLattice;
                // The product is the number of points, asserted so that the byte comparison below
                // stays inside both arrays. Together with equal X and Y it also settles Z: 24
                // points with 2 by 3 leave only 4.
                ASSERT_EQ(poLA->m_iNumDivisionX * poLA->m_iNumDivisionY * poLA->m_iNumDivisionZ,
                          poLB->m_iNumDivisionX * poLB->m_iNumDivisionY * poLB->m_iNumDivisionZ);
                EXPECT_EQ(poLA->m_iNumDivisionX, poLB->m_iNumDivisionX);
                EXPECT_EQ(poLA->m_iNumDivisionY, poLB->m_iNumDivisionY);
                ExpectSameBytes(poLA->m_doPoints, poLB->m_doPoints,
                                sizeof(CVector) * poLA->m_iNumDivisionX * poLA->m_iNumDivisionY * poLA->m_iNumDivisionZ, "lattice");
                // Covers both corners at once, since sizeof is taken of the whole array.
                ExpectSameBytes(poLA->m_a2_oBox, poLB->m_a2_oBox, sizeof(poLA->m_a2_oBox), "lattice box");
            }
        }
        ASSERT_EQ(poA->m_iNumReferences, poB->m_iNumReferences);
        for (i32x i = 0; i < poA->m_iNumReferences; ++i)
            ExpectSameText(poA->m_dpoReferences[i]->m_szName, poB->m_dpoReferences[i]->m_szName, "reference");
        ASSERT_EQ(poA->m_iNumSectors, poB->m_iNumSectors);
        for (i32x i = 0; i < poA->m_iNumSectors; ++i)
        {
            ExpectSameText(poA->m_dpoSectors[i]->m_szName, poB->m_dpoSectors[i]->m_szName, "sector");
            ASSERT_EQ(poA->m_dpoSectors[i]->m_iNumInstance, poB->m_dpoSectors[i]->m_iNumInstance);
            // Instance indices take 4 bytes each, and their order within the sector counts.
            ExpectSameBytes(poA->m_dpoSectors[i]->m_diInstances, poB->m_dpoSectors[i]->m_diInstances,
                            4 * poA->m_dpoSectors[i]->m_iNumInstance, "sector instances");
        }
    }
}

// Every record of splines, zones, curves, actors and sets.
inline void BuildExtrasScene(Msh_Scene &_roScene)
{
    // The scene already has its spline, whereas the spline zone further down has to be created
    // first.
    Msh_Spline *poSpline = _roScene.GetSpline();
    FillSpline(poSpline, 4, 300.0f);
    for (ui32x ui : {7u, 8u, 9u})
        poSpline->AppendLocator(ui);
    // The count makes the two slots that SetTypeLocator then fills by index.
    poSpline->SetNumTypeLocators(2);
    poSpline->SetTypeLocator(0, 5, "tree");
    // A negative value checks that the sign survives being saved and loaded.
    poSpline->SetTypeLocator(1, -6, "house");
    Msh_CZone *poPaves = poSpline->AddZone("PAVES");
    poPaves->AddEntry("first")->m_fStart = 10.0f;
    // Fetches the entry again by index, so AddEntry and GetEntry have to agree on slot 0.
    poPaves->GetEntry(0)->m_fEnd = 40.0f;
    Msh_CZoneEntry *poBackwards = poPaves->AddEntry("backwards");
    poBackwards->m_fStart = 200.0f; // a start beyond the end stays as written
    poBackwards->m_fEnd = 150.0f;
    // A zone without entries covers the case of a zero count and a table that may never have been
    // allocated.
    poSpline->AddZone("EMPTY");

    Msh_CSplineZone *poZone = _roScene.CreateSplineZone();
    poZone->SetNumMarkers(3);
    for (i32x i = 0; i < 3; ++i)
    {
        // Positions run 0, 100, 200 and values 0xA0 to 0xA2, so exchanging the two arrays would be
        // noticed.
        poZone->m_duiPositions[i] = 100u * i;
        poZone->m_duiValues[i] = 0xA0u + i;
    }

    // AddCurve gives an index, which GetCurve turns into the object; sectors and sets below work
    // the same way.
    Msh_CCurve *poCurve = _roScene.GetCurve(_roScene.AddCurve("rail"));
    poCurve->m_iKind = 3;
    // Makes room for the vertices before the loop writes through GetControlVertex.
    poCurve->SetNumControlVertices(3);
    for (i32x i = 0; i < 3; ++i)
        *poCurve->GetControlVertex(i) = CVector{(f32x)i, 2.0f * i, -1.0f};
    // The three attributes cover a float, an integer and a string value, and the last one also
    // carries a comment.
    poCurve->AddAttribute("speed")->SetFloat(2.5f);
    poCurve->AddAttribute("lanes")->SetInt(2);
    Msh_CAttribute *poText = poCurve->AddAttribute("label");
    poText->SetString("north");
    poText->SetComment("shown on the map");
    // A curve with a name only, so zero vertices and zero attributes are covered as well.
    _roScene.AddCurve("bare");

    _roScene.AddActorType("spectator");
    _roScene.AddActorType("car");
    Msh_CActorSector *poSector = _roScene.GetActorSector(_roScene.AddActorSector("start"));
    poSector->m_oPosition = CVector{1.0f, 2.0f, 3.0f};
    // The top bit is set, so any detour through a signed or narrower type would show.
    poSector->m_uiValue = 0xDEADBEEF;
    for (i32x i = 0; i < 2; ++i)
    {
        Msh_CActor *poActor = poSector->GetActor(poSector->AddActor());
        // Actor 0 takes type 0 and actor 1 type 1, the two types added above, so both indices are
        // valid.
        poActor->SetTypeIndex(i);
        poActor->SetPosition(CVector{10.0f * i, 0.5f, -2.0f});
        poActor->SetValue(100u + i);
    }
    _roScene.AddActorSector("empty");

    Msh_CSet *poSet = _roScene.GetSet(_roScene.AddSet("props"));
    poSet->AddMember("bench");
    // An empty name must stay a member of its own; dropping it would move "lamp" from index 2 to
    // 1.
    poSet->AddMember("");
    poSet->AddMember("lamp");
    // A set with a null name has to come back as null and not as an empty text.
    _roScene.GetSet(_roScene.AddSet(nullptr))->AddMember("loose");
}

// A regular lattice on the box: every control point where box units (x, y, z)/(n-1) put it.
inline void FillRegularLattice(Msh_CLattice *_poLattice, CVector _oMin, CVector _oMax)
{
    // Slot 0 is the minimum corner and slot 1 the maximum.
    _poLattice->GetSourceBox()[0] = _oMin;
    _poLattice->GetSourceBox()[1] = _oMax;
    // The division numbers count points, not cells, and each must be at least 2, or n - 1 divides
    // by zero. With 4 points on an axis from 0 to 3 the points fall on 0, 1, 2 and 3.
    for (i32x z = 0; z < _poLattice->m_iNumDivisionZ; ++z)
        for (i32x y = 0; y < _poLattice->m_iNumDivisionY; ++y)
            for (i32x x = 0; x < _poLattice->m_iNumDivisionX; ++x)
                *_poLattice->GetPoint(x, y, z) =
                    CVector{_oMin.m_fX + (_oMax.m_fX - _oMin.m_fX) * x / (f32x)(_poLattice->m_iNumDivisionX - 1),
                            _oMin.m_fY + (_oMax.m_fY - _oMin.m_fY) * y / (f32x)(_poLattice->m_iNumDivisionY - 1),
                            _oMin.m_fZ + (_oMax.m_fZ - _oMin.m_fZ) * z / (f32x)(_poLattice->m_iNumDivisionZ - 1)};
    // Called last, once the box and all points are in place.
    _poLattice->ComputeAxisFrames();
}
} // namespace msh_test
