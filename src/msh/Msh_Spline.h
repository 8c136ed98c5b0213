// The scene's spline (a curve of per-segment coefficient tables with named zones and
// locators), the optional spline zone of markers, and the curves of control vertices.
#pragma once
#include "msh/Msh_Types.h"

// Describes the curve data of a scene: a spline with its zones and locators, a set of markers, and
// curves of control vertices with attributes. The containers keep raw pointers next to a count,
// and a table that grows by adding also has a capacity, so pointer and numbers must change
// together. Copying is deleted throughout, because a member-wise copy would leave two objects
// pointing at the same tables. Counts are set first and slots filled afterwards, either through
// setters or straight through the public members.
class Msh_CReader;
class Msh_CAttribute;

class Msh_CZoneEntry
{
public:
    explicit Msh_CZoneEntry(Msh_Scene *_poScene) : m_poScene(_poScene), m_szName(nullptr), m_fStart(0.0f), m_fEnd(0.0f) {}
    ~Msh_CZoneEntry();
    Msh_CZoneEntry(const Msh_CZoneEntry &) = delete;
    Msh_CZoneEntry &operator=(const Msh_CZoneEntry &) = delete;

    Msh_Scene *m_poScene;
    char *m_szName;
    // Start and end are independent values with no order between them; a pair such as 200 and 150
    // is legal and must be kept as it is.
    f32x m_fStart;
    f32x m_fEnd;
};

class Msh_CZone
{
public:
    explicit Msh_CZone(Msh_Scene *_poScene) : m_poScene(_poScene), m_szName(nullptr), m_iNumZone(0), m_iMaxZone(0), m_dpoEntries(nullptr) {}
    ~Msh_CZone();
    Msh_CZone(const Msh_CZone &) = delete;
    Msh_CZone &operator=(const Msh_CZone &) = delete;

    Msh_CZoneEntry *AddEntry(const char *_szName);
    Msh_CZoneEntry *GetEntry(i32x _iIndex) const;
    i32x GetNumEntries() const { return m_iNumZone; }
    // Chunk 1 is open.
    void Read(Msh_CReader &_roReader);

    Msh_Scene *m_poScene;
    char *m_szName;
    // Number of entries in use, despite the singular name: GetNumEntries returns it, and it bounds
    // every walk over m_dpoEntries.
    i32x m_iNumZone;
    i32x m_iMaxZone;
    Msh_CZoneEntry **m_dpoEntries;
};

class Msh_CTypeLocator
{
public:
    explicit Msh_CTypeLocator(Msh_Scene *_poScene) : m_iValue(0), m_szType(nullptr), m_poScene(_poScene) {}
    ~Msh_CTypeLocator();
    Msh_CTypeLocator(const Msh_CTypeLocator &) = delete;
    Msh_CTypeLocator &operator=(const Msh_CTypeLocator &) = delete;

    // Signed, so a negative value such as -6 is ordinary data.
    i32x m_iValue;
    char *m_szType;
    Msh_Scene *m_poScene;
};

class Msh_Spline
{
public:
    explicit Msh_Spline(Msh_Scene *_poScene);
    ~Msh_Spline();
    Msh_Spline(const Msh_Spline &) = delete;
    Msh_Spline &operator=(const Msh_Spline &) = delete;

    f32x GetLength() const { return m_fLength; }
    void SetLength(f32x _fLength) { m_fLength = _fLength; }
    i32x GetNumPoints() const { return m_iNumPoints; }
    // Must come before the tables are filled, since callers write indices 0 to count - 1 of all
    // six straight through m_a6_doTables.
    void SetNumPoints(i32x _iNumPoints);
    // t from 0 to 1 along the curve; a spline without points answers 0.
    f32x GetAltitude(f32x _fPercent) const;
    f32x GetSlope(f32x _fPercent) const;

    void AppendLocator(ui32x _uiValue);
    void m_fn_vSetNumLocators(i32x _iNumLocators);
    ui32x *GetLocators();
    i32x GetNumLocators() const { return m_iNumLocators; }
    void SetNumTypeLocators(i32x _iNumTypeLocators);
    void SetTypeLocator(i32x iIndex, i32x _iValue, const char *_szType);
    i32x GetNumTypeLocators() const { return m_iNumTypeLocators; }

    Msh_CZone *AddZone(const char *_szName);
    Msh_CZone *FindZone(const char *_szName) const;
    i32x GetNumZones() const { return m_iNumZones; }
    void ResetBoundingBox();
    // Top-level chunk 4 is open.
    void Read(Msh_CReader &_roReader);

    f32x m_a3_fBoxMin[3];
    f32x m_a3_fBoxMax[3];
    Msh_Scene *m_poScene;
    i32x m_iNumZones;
    i32x m_iMaxZones;
    Msh_CZone **m_dpoZones;
    f32x m_fLength;
    i32x m_iNumPoints;
    i32x m_iNumLocators;
    i32x m_iMaxLocators;
    // Holds 32-bit unsigned integers, although the prefix suggests floats; one locator takes 4
    // bytes.
    ui32x *m_dfLocators;
    i32x m_iNumTypeLocators;
    i32x m_iMaxTypeLocators;
    Msh_CTypeLocator **m_dpoTypeLocators;
    // Parallel tables: index i means the same point in each of them, and m_iNumPoints is the
    // length of all six.
    CVector *m_a6_doTables[6]; // A, B, C, D, E, F

private:
    void m_fn_vReleaseTables();
    void m_fn_vReadTable(Msh_CReader &_roReader, i32x _iTable);
    // Hands its two results back through the references and leaves the spline itself unchanged.
    void m_fn_vSegment(f32x _fPercent, i32x &_riIndex, f32x &_rfFraction) const;
};

class Msh_CSplineZone
{
public:
    // At this count each 4-byte table takes 655536 * 4 = 2622144 bytes, which still fits easily in
    // a signed 32-bit size.
    static const i32x s_iMaxMarkers = 655536;

    explicit Msh_CSplineZone(Msh_Scene *_poScene);
    ~Msh_CSplineZone();
    Msh_CSplineZone(const Msh_CSplineZone &) = delete;
    Msh_CSplineZone &operator=(const Msh_CSplineZone &) = delete;

    i32x m_fn_iGetNumMarker() const { return m_iNumMarkers; }
    void SetNumMarkers(i32x _iNumMarkers);
    // Top-level chunk 240 is open.
    void Read(Msh_CReader &_roReader);

    ui32x m_uiReserved0;
    Msh_Scene *m_poScene;
    i32x m_iNumMarkers;
    ui32x m_uiReserved1;
    // Parallel to m_duiPositions: value i belongs to position i, so both must have m_iNumMarkers
    // elements.
    ui32x *m_duiValues;
    ui32x *m_duiPositions;
};

class Msh_CCurve
{
public:
    explicit Msh_CCurve(Msh_Scene *_poScene);
    ~Msh_CCurve();
    Msh_CCurve(const Msh_CCurve &) = delete;
    Msh_CCurve &operator=(const Msh_CCurve &) = delete;

    void SetName(const char *_szName);
    const char *GetName() const { return m_szName; }
    void SetNumControlVertices(i32x _iNumControlVertices);
    // Gives the address of the vertex so that callers can write through it, after
    // SetNumControlVertices has made room.
    CVector *GetControlVertex(i32x _iIndex);
    Msh_CAttribute *AddAttribute(const char *_szName);
    // Chunk 64 is open (the caller named the curve).
    void Read(Msh_CReader &_roReader);

    Msh_Scene *m_poScene;
    char *m_szName;
    i32x m_iKind;
    i32x m_iNumControlVertices;
    CVector *m_doControlVertices;
    i32x m_iNumAttributes;
    i32x m_iMaxAttributes;
    Msh_CAttribute **m_dpoAttributes;
};
