// Shader constant maps: predefined names and values, constant, attribute, global and operator
// entries, the time constants and their controller, read through a recording program.
#include "RendererTest.h"
#include "engine/dx9renderer/NiD3DShaderConstantMap.h"
#include "engine/dx9renderer/NiD3DShaderFactory.h"
#include "engine/dx9renderer/NiD3DShaderProgram.h"
#include "engine/main/NiExtraData.h"
#include "engine/main/NiCamera.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiProperty.h"
#include "engine/main/NiSCMExtraData.h"
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{
using Entry = NiD3DShaderConstantMapEntry;

// Keeps what each entry was given, by key.
class RecordingProgram : public NiD3DShaderProgram
{
public:
    bool IsVertexProgram() const override { return true; }
    // Vertex and pixel constants land in the same map, so a key is looked up the same way
    // whichever setter delivered it.
    bool SetVertexShaderConstant(Entry *_pkEntry, const void *_pvData, ui32x _uiCount) override { return Record(_pkEntry, _pvData, _uiCount); }
    bool SetPixelShaderConstant(Entry *_pkEntry, const void *_pvData, ui32x _uiCount) override { return Record(_pkEntry, _pvData, _uiCount); }
    // Arrays (the bone matrices) are kept element after element, with the element count.
    bool SetVertexShaderConstantArray(Entry *_pkEntry, const void *_pvData, ui32x _uiCount, ui32x _uiRegistersPerElement,
                                      const ui16x *_pusIndices) override
    {
        // An index table is refused before anything is recorded, so a bone array can pass the
        // tests only if its elements arrive already packed in order.
        if (_pusIndices)
            return false;
        // The count is kept apart from the values because their length alone does not tell
        // elements from registers: 2 bones of 3 registers give a count of 2 here and 6 registers,
        // or 24 floats, in Record.
        m_kArrayCounts[_pkEntry->GetKey()] = _uiCount;
        return Record(_pkEntry, _pvData, _uiCount * _uiRegistersPerElement);
    }
    std::map<std::string, ui32x> m_kArrayCounts;
    // Counts are in registers of four floats, so a count of 3 copies 12 floats and the source must
    // hold at least that many. The values are stored even when m_bAccept makes the call report a
    // refusal, and a second call for the same key replaces the first.
    bool Record(Entry *_pkEntry, const void *_pvData, ui32x _uiCount)
    {
        std::vector<f32x> &rk = m_kValues[_pkEntry->GetKey()];
        rk.assign(static_cast<const f32x *>(_pvData), static_cast<const f32x *>(_pvData) + _uiCount * 4);
        return m_bAccept;
    }
    std::map<std::string, std::vector<f32x>> m_kValues;
    bool m_bAccept = true;
};

// Builds a single triangle in the xy plane. Nothing here frees the two arrays or the shape: the
// arrays go to the NiTriShapeData, and the caller has to hold the result in a smart pointer.
NiTriShape *MakeGeometry()
{
    NiPoint3 *pkVerts = new NiPoint3[3]{NiPoint3(0, 0, 0), NiPoint3(1, 0, 0), NiPoint3(0, 1, 0)};
    return new NiTriShape(new NiTriShapeData(3, pkVerts, nullptr, nullptr, nullptr, 0, 0, 1, new ui16x[3]{0, 1, 2}));
}

// Double precision keeps the rounding of the expected products far below the tolerances, so a
// difference points at the float values under test.
struct M4
{
    double m[4][4];
};
M4 ToM4(const D3DMATRIX &_rk)
{
    M4 k;
    for (ui32x i = 0; i < 4; i++)
        for (ui32x j = 0; j < 4; j++)
            k.m[i][j] = _rk.m[i][j];
    return k;
}
// With row vectors the left factor applies first, so world, then view, then projection is
// Mul(Mul(W, V), P). The result starts at zero because the loop accumulates into it.
M4 Mul(const M4 &_rkA, const M4 &_rkB)
{
    M4 k = {};
    for (ui32x i = 0; i < 4; i++)
        for (ui32x j = 0; j < 4; j++)
            for (ui32x n = 0; n < 4; n++)
                k.m[i][j] += _rkA.m[i][n] * _rkB.m[n][j];
    return k;
}
// Reads register n as row n: value 13 becomes m[3][1]. Values that are absent stay 0, so a key
// that was never set gives a zero matrix and a failed comparison, not a read past the end.
M4 FromValues(const std::vector<f32x> &_rk)
{
    M4 k = {};
    for (ui32x ui = 0; ui < 16 && ui < _rk.size(); ui++)
        k.m[ui / 4][ui % 4] = _rk[ui];
    return k;
}
// Uses EXPECT and not ASSERT, so one run reports each element that differs, with its row and
// column after the label, as in "WVP m30".
void ExpectNear(const M4 &_rkA, const M4 &_rkB, double _dTolerance, const char *_pcWhat)
{
    for (ui32x i = 0; i < 4; i++)
        for (ui32x j = 0; j < 4; j++)
            EXPECT_NEAR(_rkA.m[i][j], _rkB.m[i][j], _dTolerance) << _pcWhat << " m" << i << j;
}

class ConstantMapTest : public RendererTest
{
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        // A skip raised in the base SetUp only returns from that function. This one has to leave
        // by itself, or it would go on to use a renderer that may not exist.
        if (IsSkipped())
            return;
        ASSERT_NE(Create(Params()), nullptr);
        // The camera stands off the origin, so the view matrix is not the identity and a product
        // that left it out would not match.
        m_spRenderer->SetCameraData(NiPoint3(1, 2, 3), NiPoint3(0, 0, 1), NiPoint3(0, 1, 0), NiPoint3(1, 0, 0),
                                    NiFrustum(-0.5f, 0.5f, 0.4f, -0.4f, 1.0f, 50.0f), {0.0f, 1.0f, 1.0f, 0.0f});
        m_spGeometry = MakeGeometry();
        // Rotation, translation and a scale other than 1 are all present, so a wrong
        // multiplication order, a forgotten scale or a missing transpose shows in the numbers.
        m_kWorld.m_Rotate.MakeZRotation(0.5f);
        m_kWorld.m_Translate = NiPoint3(4, -2, 7);
        m_kWorld.m_fScale = 2.0f;
    }
    void TearDown() override
    {
        // The shape is released first, while everything the base class tears down still exists.
        m_spGeometry = nullptr;
        RendererTest::TearDown();
    }
    // Runs the map over the shared program, shape and world transform. The result is 0 when no
    // entry failed and 1 otherwise; it is no count, as five time entries failing together still
    // give 1. The first null after the geometry is the skin partition, so bone matrices are left
    // out on this path and their test calls SetShaderConstants itself.
    ui32x Set(NiD3DShaderConstantMap *_pkMap, bool _bShaderMap = false, const NiPropertyState *_pkState = nullptr)
    {
        NiBound kBound;
        return _pkMap->SetShaderConstants(&m_kProgram, m_spGeometry, nullptr, nullptr, _pkState, nullptr, m_kWorld, kBound, 0, _bShaderMap);
    }
    // The lookup inserts an empty vector for a key that is absent. Tests that a key was not set
    // must therefore use count(), and must do so before any Value() call for that key.
    const std::vector<f32x> &Value(const char *_pcKey) { return m_kProgram.m_kValues[_pcKey]; }

    RecordingProgram m_kProgram;
    NiTriShapePtr m_spGeometry;
    NiTransform m_kWorld;
};

} // namespace

TEST_F(ConstantMapTest, PredefinedNamesSetMappingTypeAndRegisters)
{
    NiPointer<NiD3DSCM_Vertex> spVertex = new NiD3DSCM_Vertex;
    struct Case
    {
        const char *m_pcKey;
        // The upper 16 bits of m_uiExtra carry the bone count: 20 << 16 gives 20 x 3 = 60
        // registers for a three-register matrix and 20 x 4 = 80 for a four-register one. World_3
        // and world share mapping 5 and differ only in type and size.
        ui32x m_uiExtra, m_uiMapping, m_uiType, m_uiRegisters;
    } akCases[] = {
        {"World_3", 0, 5, Entry::VT_MATRIX3, 3},
        {"world", 0, 5, Entry::VT_MATRIX4, 4},
        {"WorldViewProjectionTranspose", 0, 23, Entry::VT_MATRIX4, 4},
        {"InvSkinWorldViewProjection", 0, 30, Entry::VT_MATRIX4, 4},
        {"BoneMatrix3", 20 << 16, 33, Entry::VT_MATRIX3, 60},
        {"SkinBoneMatrix4", 20 << 16, 36, Entry::VT_MATRIX4, 80},
        {"InvTexTransformShaderTranspose", 0, 68, Entry::VT_MATRIX4, 4},
        {"TexTransformDark", 0, 41, Entry::VT_MATRIX4, 4},
        {"SpecularPower", 0, 77, Entry::VT_POINT4, 1},
        {"time_sin_cos_tan", 0, 86, Entry::VT_POINT4, 1},
    };
    for (const Case &rk : akCases)
    {
        // The flags carry no value type and the register count is passed as 0, so the type and
        // count checked below must come from the name and the bone count alone.
        ASSERT_EQ(spVertex->AddEntry(rk.m_pcKey, Entry::SCME_MAP_DEFINED, rk.m_uiExtra, 0, 0, nullptr), 0u) << rk.m_pcKey;
        Entry *pkEntry = spVertex->GetEntry(rk.m_pcKey);
        ASSERT_NE(pkEntry, nullptr);
        EXPECT_EQ(pkEntry->GetShaderMapping(), rk.m_uiMapping) << rk.m_pcKey;
        EXPECT_EQ(pkEntry->GetValueType(), rk.m_uiType) << rk.m_pcKey;
        EXPECT_EQ(pkEntry->GetRegisterCount(), rk.m_uiRegisters) << rk.m_pcKey;
    }
    // Keys compare without case; a second entry of a key is refused.
    EXPECT_EQ(spVertex->AddEntry("WORLD", Entry::SCME_MAP_DEFINED, 0, 0, 0, nullptr), NiD3DShaderConstantMap::NISHADERERR_DUPLICATEENTRYKEY);
    // A name that is not predefined and, on the next line, flags of an unaccepted kind come back
    // with the same code, so callers cannot tell the two apart by it.
    EXPECT_EQ(spVertex->AddEntry("Nothing", Entry::SCME_MAP_DEFINED, 0, 0, 0, nullptr), NiD3DShaderConstantMap::NISHADERERR_UNKNOWN);
    EXPECT_EQ(spVertex->AddEntry("x", 0x70000000, 0, 0, 0, nullptr), NiD3DShaderConstantMap::NISHADERERR_UNKNOWN);
    // One removal has to be enough: the second must find nothing, which also shows that the
    // refused "WORLD" left no entry behind.
    EXPECT_EQ(spVertex->RemoveEntry("world"), 0u);
    EXPECT_EQ(spVertex->RemoveEntry("world"), NiD3DShaderConstantMap::NISHADERERR_ENTRYNOTFOUND);

    // The pixel map knows neither View nor World.
    NiPointer<NiD3DSCM_Pixel> spPixel = new NiD3DSCM_Pixel;
    EXPECT_EQ(spPixel->AddEntry("View", Entry::SCME_MAP_DEFINED, 0, 0, 0, nullptr), NiD3DShaderConstantMap::NISHADERERR_UNKNOWN);
    EXPECT_EQ(spPixel->AddEntry("World", Entry::SCME_MAP_DEFINED, 0, 0, 0, nullptr), NiD3DShaderConstantMap::NISHADERERR_UNKNOWN);
    EXPECT_EQ(spPixel->AddEntry("Emissive", Entry::SCME_MAP_DEFINED, 0, 0, 0, nullptr), 0u);
    EXPECT_EQ(spPixel->GetEntry("emissive")->GetShaderMapping(), 11u);
}

TEST_F(ConstantMapTest, MatricesAgainstHandComputedOnes)
{
    NiPointer<NiD3DSCM_Vertex> spMap = new NiD3DSCM_Vertex;
    const char *apcKeys[] = {"WorldViewProj", "InvWorldViewProj", "WorldViewProjTranspose", "InvWorldViewProjTranspose", "World_3", "ViewProj"};
    // Registers are four apart, which leaves room for a full 4x4 matrix per key.
    for (ui32x ui = 0; ui < 6; ui++)
        ASSERT_EQ(spMap->AddEntry(apcKeys[ui], Entry::SCME_MAP_DEFINED, 0, i32x(ui * 4), 0, nullptr), 0u);
    ASSERT_EQ(Set(spMap), 0u);

    // W in row-vector order: rows are the rotation's columns times the scale, then the translation.
    M4 kW = {};
    for (ui32x i = 0; i < 3; i++)
        for (ui32x j = 0; j < 3; j++)
            kW.m[i][j] = m_kWorld.m_Rotate.GetEntry(j, i) * m_kWorld.m_fScale;
    // The fourth column of the first three rows keeps the 0 from the initializer, so only the
    // translation row and the corner are filled in.
    kW.m[3][0] = 4, kW.m[3][1] = -2, kW.m[3][2] = 7, kW.m[3][3] = 1;
    // View and projection are read back from the renderer and not computed from the camera, so
    // this test judges how the map combines them, not how they were built.
    M4 kV = ToM4(m_spRenderer->GetViewMatrix()), kP = ToM4(m_spRenderer->GetProjectionMatrix());
    M4 kWVP = Mul(Mul(kW, kV), kP);
    ExpectNear(FromValues(Value("WorldViewProj")), kWVP, 1e-4, "WVP");
    M4 kIdentity = {};
    for (ui32x i = 0; i < 4; i++)
        kIdentity.m[i][i] = 1;
    // The inverse is checked by multiplying it back, which needs no inversion in the test. The
    // tolerance is wider here because the product scales up the float rounding in the recorded
    // inverse.
    ExpectNear(Mul(kWVP, FromValues(Value("InvWorldViewProj"))), kIdentity, 1e-3, "WVP x inverse");
    M4 kT = FromValues(Value("WorldViewProjTranspose"));
    M4 kTI = FromValues(Value("InvWorldViewProjTranspose"));
    // The recorded inverse has just been checked by its product, so it can serve as the reference
    // for its own transpose.
    M4 kTransposed, kInverse = FromValues(Value("InvWorldViewProj")), kInverseTransposed;
    for (ui32x i = 0; i < 4; i++)
        for (ui32x j = 0; j < 4; j++)
            kTransposed.m[i][j] = kWVP.m[j][i], kInverseTransposed.m[i][j] = kInverse.m[j][i];
    ExpectNear(kT, kTransposed, 1e-4, "transpose");
    ExpectNear(kTI, kInverseTransposed, 1e-4, "inverse transpose");
    // World over three registers: the first three rows.
    ASSERT_EQ(Value("World_3").size(), 12u);
    // Twelve floats are three rows of four, so index 5 is row 1, column 1. The translation 4, -2,
    // 7 sits in the fourth row and is not among them.
    for (ui32x ui = 0; ui < 12; ui++)
        EXPECT_NEAR(Value("World_3")[ui], kW.m[ui / 4][ui % 4], 1e-5) << ui;
    ExpectNear(FromValues(Value("ViewProj")), Mul(kV, kP), 1e-4, "VP");
}

TEST_F(ConstantMapTest, TaylorTimeAndMaterialValues)
{
    NiPointer<NiD3DSCM_Vertex> spMap = new NiD3DSCM_Vertex;
    const char *apcKeys[] = {"TaylorSin", "TaylorCos", "time", "sin_time", "cos_time", "tan_time", "time_sin_cos_tan", "Diffuse", "SpecularPower"};
    for (ui32x ui = 0; ui < 9; ui++)
        ASSERT_EQ(spMap->AddEntry(apcKeys[ui], Entry::SCME_MAP_DEFINED, 0, i32x(ui), 0, nullptr), 0u);

    // Without "NDL_UpdateTime" the time constants are not set and the map reports it.
    EXPECT_EQ(Set(spMap), 1u);
    // The error stays readable on the map after the call, which itself only returns 1.
    EXPECT_EQ(spMap->GetLastError(), NiD3DShaderConstantMap::NISHADERERR_ENTRYNOTFOUND);
    EXPECT_EQ(m_kProgram.m_kValues.count("time"), 0u);
    EXPECT_EQ(m_kProgram.m_kValues.count("Diffuse"), 0u); // no material: nothing set
    EXPECT_EQ(Value("TaylorSin"), (std::vector<f32x>{1.0f, -0.16161616f, 0.0083333f, -0.00019841f}));
    EXPECT_EQ(Value("TaylorCos"), (std::vector<f32x>{-0.5f, -0.041666664f, -0.0013888889f, 0.000024801587f}));

    NiPointer<NiD3DTimeSyncController> spController = new NiD3DTimeSyncController;
    // Setting the target has to come before Update: it gives the controller its time data, which
    // the map then finds through the geometry handed to Set.
    spController->SetTarget(m_spGeometry);
    ASSERT_NE(spController->GetTimeData(), nullptr);
    spController->Update(0.75f);
    EXPECT_EQ(spController->GetTimeData()->m_fValue, 0.75f);
    NiPointer<NiMaterialProperty> spMaterial = new NiMaterialProperty;
    spMaterial->SetDiffuseColor(NiColor(0.25f, 0.5f, 1.0f));
    spMaterial->SetAlpha(0.5f);
    spMaterial->SetShineness(12.0f);
    NiPropertyStatePtr spState = new NiPropertyState;
    spState->SetProperty(spMaterial);
    // Values from the first Set are dropped, so the checks below can pass only on what the second
    // one delivers.
    m_kProgram.m_kValues.clear();
    EXPECT_EQ(Set(spMap, false, spState), 0u);
    // Keeping t a float makes std::sin, std::cos and std::tan use their float overloads. The
    // comparisons are exact, and a result computed in double and rounded afterwards could differ
    // in the last bit.
    const f32x t = 0.75f;
    EXPECT_EQ(Value("time"), (std::vector<f32x>{t, t, t, t}));
    EXPECT_EQ(Value("sin_time"), std::vector<f32x>(4, std::sin(t)));
    EXPECT_EQ(Value("cos_time"), std::vector<f32x>(4, std::cos(t)));
    EXPECT_EQ(Value("tan_time"), std::vector<f32x>(4, std::tan(t)));
    EXPECT_EQ(Value("time_sin_cos_tan"), (std::vector<f32x>{t, std::sin(t), std::cos(t), std::tan(t)}));
    // The fourth component is the material's alpha of 0.5, joined to the three color values. The
    // single specular power on the next line is repeated over all four components instead.
    EXPECT_EQ(Value("Diffuse"), (std::vector<f32x>{0.25f, 0.5f, 1.0f, 0.5f}));
    EXPECT_EQ(Value("SpecularPower"), std::vector<f32x>(4, 12.0f));
    // The controller's gate: an unchanged time is skipped, an inactive controller too.
    spController->GetTimeData()->m_fValue = -1.0f;
    // The -1 is a mark that no update here would write. Time 0.75 was already processed, so the
    // mark must survive; had Update done its work, it would read 0.75 again.
    spController->Update(0.75f);
    EXPECT_EQ(spController->GetTimeData()->m_fValue, -1.0f);
    // The next update uses a new time, 2.0, so the unchanged-time rule cannot be what keeps the
    // mark: only the inactive state can.
    spController->SetActive(false);
    spController->Update(2.0f);
    EXPECT_EQ(spController->GetTimeData()->m_fValue, -1.0f);
    // Detaches the controller from the shape while both still exist.
    spController->SetTarget(nullptr);
}

TEST_F(ConstantMapTest, ConstantEntriesBecomeRegisterValuesBySize)
{
    NiPointer<NiD3DSCM_Vertex> spMap = new NiD3DSCM_Vertex;
    const f32x af[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    struct Case
    {
        const char *m_pcKey;
        // The size counts bytes of af, so 4 is one float and 36 all nine. A type of 0 leaves the
        // map to derive it from the size, as the GetValueType checks on "Two" and "Nine" confirm.
        ui32x m_uiSize, m_uiType;
        // How values fill whole registers: one float is repeated four times, two are repeated as a
        // pair, three get a 1 as the fourth component, four go as they are, and nine become three
        // rows of three, each closed by a 0.
        std::vector<f32x> m_kExpected;
    } akCases[] = {
        {"One", 4, Entry::VT_FLOAT, {1, 1, 1, 1}},
        {"Two", 8, 0, {1, 2, 1, 2}},
        {"Three", 12, 0, {1, 2, 3, 1}},
        {"Four", 16, 0, {1, 2, 3, 4}},
        {"Nine", 36, 0, {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}},
    };
    i32x iRegister = 0;
    for (const Case &rk : akCases)
    {
        ASSERT_EQ(spMap->AddEntry(rk.m_pcKey, Entry::SCME_MAP_CONSTANT | rk.m_uiType, 0, iRegister, 1, nullptr, rk.m_uiSize, 4, af, true), 0u);
        // "Nine" spreads over three registers although it was added with a count of 1, so a step
        // of 4 keeps neighbours from overlapping.
        iRegister += 4;
    }
    // Twenty bytes are accepted when the entry is added; the failure shows only when the constants
    // are set.
    ASSERT_EQ(spMap->AddEntry("Five", Entry::SCME_MAP_CONSTANT, 0, 40, 1, nullptr, 20, 4, af, true), 0u);
    EXPECT_EQ(Set(spMap), 1u); // five words have no register form
    for (const Case &rk : akCases)
        EXPECT_EQ(Value(rk.m_pcKey), rk.m_kExpected) << rk.m_pcKey;
    EXPECT_EQ(spMap->GetEntry("Two")->GetValueType(), ui32x(Entry::VT_POINT2));
    EXPECT_EQ(spMap->GetEntry("Nine")->GetValueType(), ui32x(Entry::VT_MATRIX3));
    // A refusing program is reported as a failed entry.
    m_kProgram.m_bAccept = false;
    EXPECT_EQ(Set(spMap), 1u);
}

TEST_F(ConstantMapTest, AttributesComeFromTheCacheThenByNameThenTheirDefault)
{
    NiPointer<NiD3DSCM_Vertex> spMap = new NiD3DSCM_Vertex;
    const f32x afDefault[4] = {9, 9, 9, 9};
    // Register 3 matters beyond placement: the cache record further down is matched by a key built
    // from it.
    ASSERT_EQ(spMap->AddEntry("Tint", Entry::SCME_MAP_ATTRIBUTE | Entry::VT_POINT4, 0, 3, 1, nullptr, 16, 16, afDefault, true), 0u);
    // A size of 0 and a null pointer leave this entry without a default, so it fails as long as no
    // source provides a value.
    ASSERT_EQ(spMap->AddEntry("Gain", Entry::SCME_MAP_ATTRIBUTE | Entry::VT_FLOAT, 0, 4, 1, nullptr, 0, 0, nullptr, false), 0u);

    // Neither cache nor extra data: the default, and "Gain" has none.
    EXPECT_EQ(Set(spMap), 1u);
    EXPECT_EQ(Value("Tint"), (std::vector<f32x>{9, 9, 9, 9}));
    EXPECT_EQ(m_kProgram.m_kValues.count("Gain"), 0u);

    // By name.
    NiVectorExtraData *pkTint = new NiVectorExtraData;
    // The extra data's name has to equal the entry's key, since that is how the map finds it on
    // the geometry.
    pkTint->SetName("Tint");
    const f32x afTint[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    std::memcpy(pkTint->m_afVector, afTint, 16);
    m_spGeometry->AddExtraData(pkTint);
    NiFloatExtraData *pkGain = new NiFloatExtraData(2.5f);
    pkGain->SetName("Gain");
    m_spGeometry->AddExtraData(pkGain);
    EXPECT_EQ(Set(spMap), 0u);
    EXPECT_EQ(Value("Tint"), (std::vector<f32x>(afTint, afTint + 4)));
    // A single float attribute is repeated over the whole register, as a float constant is.
    EXPECT_EQ(Value("Gain"), std::vector<f32x>(4, 2.5f));

    // The cache's record at the cursor wins over the name (here another extra data).
    NiVectorExtraData *pkOther = new NiVectorExtraData;
    pkOther->SetName("Other");
    // Only the first component is given a value, so the checks below compare only that one.
    pkOther->m_afVector[0] = 5.0f;
    m_spGeometry->AddExtraData(pkOther);
    NiSCMExtraData *pkCache = new NiSCMExtraData("__NDL_SCMData", 1, 0);
    // The record's key is the entry's register, 3, combined with the marker for shader maps.
    // Passing true to Set makes the map look for the marked key.
    pkCache->m_pkVertexEntries[0] = {3u | NiD3DShaderConstantMap::SHADER_MAP_MARKER, pkOther};
    m_spGeometry->AddExtraData(pkCache);
    EXPECT_EQ(Set(spMap, true), 0u);
    EXPECT_EQ(Value("Tint")[0], 5.0f);
    // A matching record moves the cursor on from 0 to 1, so records are consumed in order and a
    // later pass has to start from a reset cursor.
    EXPECT_EQ(pkCache->m_uiVertexCursor, 1u);
    // A pass map's key has no marker: the record does not match, the name is used.
    pkCache->m_uiVertexCursor = 0;
    // The cursor was put back to 0 so that the record is again the one looked at; it is then
    // passed over because of its key and not because the cursor has gone by it.
    EXPECT_EQ(Set(spMap, false), 0u);
    EXPECT_EQ(Value("Tint")[0], 0.1f);
}

TEST_F(ConstantMapTest, OperatorsCombineTheirOperands)
{
    NiD3DShaderFactory *pkFactory = NiD3DShaderFactory::GetD3DInstance();
    // Global constants are kept by the shader factory, so the test stops here if there is none.
    ASSERT_NE(pkFactory, nullptr);
    NiPointer<NiD3DSCM_Vertex> spMap = new NiD3DSCM_Vertex;
    // A point4 attribute (entry 0), a 4x4 global (entry 1), two matrices (2, 3), a float (4).
    const f32x afPoint[4] = {1, 2, 3, 1};
    // Operators refer to operands by the order in which they were added. Putting another entry in
    // front of or between these five would shift the indices used in the cases below. The operands
    // get -1 in place of a register, as they serve here only as inputs.
    ASSERT_EQ(spMap->AddEntry("Point", Entry::SCME_MAP_ATTRIBUTE | Entry::VT_POINT4, 0, -1, 1, nullptr, 16, 16, afPoint, true), 0u);
    D3DMATRIX kScale = {};
    kScale.m[0][0] = 2, kScale.m[1][1] = 3, kScale.m[2][2] = 4, kScale.m[3][3] = 1, kScale.m[3][0] = 10;
    ASSERT_EQ(spMap->AddEntry("Xform", Entry::SCME_MAP_GLOBAL | Entry::VT_MATRIX4, 0, -1, 4, nullptr, 64, 64, &kScale, true), 0u);
    ASSERT_EQ(spMap->AddEntry("World", Entry::SCME_MAP_DEFINED, 0, -1, 0, nullptr), 0u);
    ASSERT_EQ(spMap->AddEntry("View", Entry::SCME_MAP_DEFINED, 0, -1, 0, nullptr), 0u);
    const f32x fTwo = 2.0f;
    ASSERT_EQ(spMap->AddEntry("Two", Entry::SCME_MAP_CONSTANT | Entry::VT_FLOAT, 0, -1, 1, nullptr, 4, 4, &fTwo, true), 0u);
    struct Case
    {
        const char *m_pcKey;
        // The top hex digit picks the operation: 1 multiplies, 2 divides, 3 adds, 4 subtracts. The
        // low bits hold the index of the first operand, and the bits from 12 up that of the
        // second. So 0x40000000 | 0 << 12 | 4 is entry 4 minus entry 0, "Two" minus "Point".
        ui32x m_uiExtra;
        // 0 means a value is expected; anything else means the key must stay unset. It is not
        // compared with what Set returns.
        ui32x m_uiResult;
        // "PointByXform" is the row vector (1, 2, 3, 1) times the matrix: x = 1 x 2 + 1 x 10 = 12,
        // y = 2 x 3 = 6, z = 3 x 4 = 12, w = 1. A float operand acts on all four components, w
        // included, so "PointTimesTwo" ends in 2. Adding two matrices, or naming index 99, yields
        // nothing.
        std::vector<f32x> m_kExpected;
    } akCases[] = {
        {"PointByXform", 0x10000000u | 1 << 12 | 0, 0, {12, 6, 12, 1}},
        {"PointTimesTwo", 0x10000000u | 4 << 12 | 0, 0, {2, 4, 6, 2}},
        {"PointOverTwo", 0x20000000u | 4 << 12 | 0, 0, {0.5f, 1, 1.5f, 0.5f}},
        {"PointPlusTwo", 0x30000000u | 4 << 12 | 0, 0, {3, 4, 5, 3}},
        {"TwoMinusPoint", 0x40000000u | 0 << 12 | 4, 0, {1, 0, -1, 1}},
        {"WorldPlusView", 0x30000000u | 3 << 12 | 2, 1, {}},
        {"Missing", 0x10000000u | 99 << 12 | 0, 1, {}},
    };
    i32x iRegister = 10;
    for (const Case &rk : akCases)
    {
        ASSERT_EQ(spMap->AddEntry(rk.m_pcKey, Entry::SCME_MAP_OPERATOR | Entry::VT_POINT4, rk.m_uiExtra, iRegister, 1, nullptr), 0u);
        iRegister += 4;
    }
    // The result is ignored because two of the cases fail on purpose; each key is judged by itself
    // below.
    Set(spMap);
    for (const Case &rk : akCases)
    {
        if (rk.m_uiResult == 0)
        {
            EXPECT_EQ(Value(rk.m_pcKey), rk.m_kExpected) << rk.m_pcKey;
        }
        else
        {
            EXPECT_EQ(m_kProgram.m_kValues.count(rk.m_pcKey), 0u) << rk.m_pcKey;
        }
    }
    // Matrix product with inverse and transpose bits: (W x W^-1) is the identity.
    NiPointer<NiD3DSCM_Vertex> spProduct = new NiD3DSCM_Vertex;
    ASSERT_EQ(spProduct->AddEntry("World", Entry::SCME_MAP_DEFINED, 0, -1, 0, nullptr), 0u);
    ASSERT_EQ(spProduct->AddEntry("InvWorld", Entry::SCME_MAP_DEFINED, 0, -1, 0, nullptr), 0u);
    // Operand 0 is World and operand 1 is InvWorld; the 3 in the second hex digit adds the inverse
    // and transpose bits. The identity is its own inverse and its own transpose, so the expected
    // product stays the identity with both applied.
    ASSERT_EQ(spProduct->AddEntry("Product", Entry::SCME_MAP_OPERATOR | Entry::VT_MATRIX4, 0x13000000u | 1 << 12 | 0, 0, 4, nullptr), 0u);
    EXPECT_EQ(Set(spProduct), 0u);
    M4 kIdentity = {};
    for (ui32x i = 0; i < 4; i++)
        kIdentity.m[i][i] = 1;
    ExpectNear(FromValues(Value("Product")), kIdentity, 1e-4, "product");
}

TEST_F(ConstantMapTest, AGlobalEntryReadsTheGlobalsCurrentValueAfterItGrew)
{
    NiPointer<NiD3DSCM_Vertex> spMap = new NiD3DSCM_Vertex;
    const f32x afSmall[4] = {1, 2, 3, 4};
    ASSERT_EQ(spMap->AddEntry("Sun", Entry::SCME_MAP_GLOBAL | Entry::VT_POINT4, 0, 2, 1, nullptr, 16, 16, afSmall, true), 0u);
    // The entry is the only holder of the global, which is why releasing the map at the end is
    // enough to remove it.
    EXPECT_EQ(NiD3DShaderFactory::GetGlobalShaderConstantReferences("Sun"), 1u);
    ASSERT_EQ(Set(spMap), 0u);
    EXPECT_EQ(Value("Sun"), (std::vector<f32x>{1, 2, 3, 4}));
    // A larger value replaces the buffer the entry first saw.
    std::vector<f32x> kLarge(64);
    for (ui32x ui = 0; ui < 64; ui++)
        kLarge[ui] = f32x(100 + ui);
    // 256 bytes are 64 floats. The entry is still a single register, so it must deliver only the
    // first four, and it must read them from the current buffer, not from the one present when it
    // was added.
    ASSERT_TRUE(NiD3DShaderConstantMap::SetGlobalShaderConstant("Sun", 256, kLarge.data()));
    ASSERT_EQ(Set(spMap), 0u);
    EXPECT_EQ(Value("Sun"), (std::vector<f32x>{100, 101, 102, 103}));
    // And a smaller one again.
    const f32x afTwo[2] = {7, 8};
    ASSERT_TRUE(NiD3DShaderConstantMap::SetGlobalShaderConstant("Sun", 8, afTwo));
    ASSERT_EQ(Set(spMap), 0u);
    EXPECT_EQ(Value("Sun")[0], 7.0f);
    // Setting a value does not create a global: a name that no entry has registered is refused.
    EXPECT_FALSE(NiD3DShaderConstantMap::SetGlobalShaderConstant("Moon", 4, afTwo));
    // The map's destruction releases its reference: the global goes with it.
    spMap = nullptr;
    EXPECT_EQ(NiD3DShaderFactory::GetGlobalShaderConstant("Sun"), nullptr);
}

namespace
{
// Three bones under a root parent, each posed and with its own skin-to-bone transform.
struct Skeleton
{
    NiNodePtr m_spRoot;
    NiPointer<NiNode> m_aspBones[3];
    NiSkinInstancePtr m_spSkin;

    Skeleton()
    {
        m_spRoot = new NiNode;
        // The root is moved and turned, so its inverse is a real factor in the skin-to-world
        // product and leaving it out would show.
        m_spRoot->SetTranslate(NiPoint3(0.5f, -1.0f, 2.0f));
        NiMatrix3 kRootRotate;
        kRootRotate.MakeXRotation(0.3f);
        m_spRoot->SetRotate(kRootRotate);
        NiAVObject *apkBones[3];
        NiSkinData::BoneData *pkData = new NiSkinData::BoneData[3];
        for (ui32x ui = 0; ui < 3; ui++)
        {
            // Each bone gets its own pose, so a matrix taken from the wrong bone cannot match.
            // Bone 2, for example, is turned by 1.2, moved to (2, 1, -2) and scaled by 1.5.
            m_aspBones[ui] = new NiNode;
            NiMatrix3 kRotate;
            kRotate.MakeZRotation(0.4f * f32x(ui + 1));
            m_aspBones[ui]->SetRotate(kRotate);
            m_aspBones[ui]->SetTranslate(NiPoint3(f32x(ui), 1.0f, -f32x(ui)));
            m_aspBones[ui]->SetScale(1.0f + 0.25f * f32x(ui));
            m_spRoot->AttachChild(m_aspBones[ui]);
            apkBones[ui] = m_aspBones[ui];
            pkData[ui].m_kSkinToBone.m_Translate = NiPoint3(-1.0f, f32x(ui), 0.5f);
            pkData[ui].m_kSkinToBone.m_Rotate.MakeXRotation(-0.2f * f32x(ui));
        }
        // World transforms are worked out here, so this must follow the attaching and posing of
        // the bones and precede any call to Bone(), which reads them.
        m_spRoot->Update(0.0f);
        NiTransform kRootToSkin;
        kRootToSkin.m_Translate = NiPoint3(0.0f, 0.25f, -0.5f);
        kRootToSkin.m_Rotate.MakeZRotation(-0.1f);
        m_spSkin = new NiSkinInstance(new NiSkinData(3, pkData, kRootToSkin, nullptr), m_spRoot, apkBones);
    }
    // The right factor applies first: a bind-pose point goes into the bone's space and from there,
    // through the bone's posed world transform, into world space.
    NiTransform Bone(ui32x _uiBone) const
    {
        return m_aspBones[_uiBone]->GetWorldTransform() * m_spSkin->GetSkinData()->GetBoneData()[_uiBone].m_kSkinToBone;
    }
};

// A bind-pose point through the rows of one recorded bone matrix.
NiPoint3 ThroughRows(const std::vector<f32x> &_rkValues, ui32x _uiElement, ui32x _uiRegisters, const NiPoint3 &_rkPoint)
{
    // Elements are packed without gaps, so element 1 starts at float 12 with three registers and
    // at float 16 with four.
    const f32x *pf = _rkValues.data() + size_t(_uiElement) * _uiRegisters * 4;
    f32x af[3];
    // Each row holds the translation in its fourth component, so a point is multiplied as a
    // column. This is the transpose of the world matrices tested above, whose translation is the
    // fourth row.
    for (ui32x uiRow = 0; uiRow < 3; uiRow++)
        af[uiRow] = pf[uiRow * 4] * _rkPoint.x + pf[uiRow * 4 + 1] * _rkPoint.y + pf[uiRow * 4 + 2] * _rkPoint.z + pf[uiRow * 4 + 3];
    return NiPoint3(af[0], af[1], af[2]);
}
} // namespace

TEST_F(ConstantMapTest, BoneMatricesAreThePartitionsBonesAndTheSkinOnesCarryTheSkinToWorld)
{
    Skeleton kSkeleton;
    m_spGeometry->SetSkinInstance(kSkeleton.m_spSkin);
    // Read from the right: world space back to the root's space, on to the skin's space, then out
    // through the geometry's world transform.
    NiTransform kSkinToWorld = m_kWorld * kSkeleton.m_spSkin->GetSkinData()->GetRootParentToSkin() *
                               kSkeleton.m_spRoot->GetWorldTransform().Invert();
    NiSkinPartition::Partition kPartition;
    kPartition.m_usBones = 2;
    // The order 2, 0 makes slot and bone number differ: slot 0 must hold bone 2, so a map that
    // ignored the partition's table would fail.
    kPartition.m_pusBones = new ui16x[2]{2, 0};
    NiPointer<NiD3DSCM_Vertex> spMap = new NiD3DSCM_Vertex;
    struct Case
    {
        const char *m_pcKey;
        // The four values cover each relation to the partition's two bones: 4 is more, so 2 are
        // set; 2 is equal; 1 is fewer and limits the result to 1; 0 sets no limit, so both are
        // set.
        ui32x m_uiBones; // the entry's bone count
        ui32x m_uiRegisters;
        bool m_bSkin;
        ui32x m_uiSet; // matrices handed over
    } akCases[] = {
        {"BoneMatrix3", 4, 3, false, 2},
        {"BoneMatrix4", 2, 4, false, 2},
        {"SkinBoneMatrix3", 1, 3, true, 1}, // the entry reserved registers for one bone only
        {"SkinBoneMatrix4", 0, 4, true, 2},
    };
    i32x iRegister = 0;
    for (const Case &rk : akCases)
    {
        ASSERT_EQ(spMap->AddEntry(rk.m_pcKey, Entry::SCME_MAP_DEFINED, rk.m_uiBones << 16, iRegister, 0, nullptr), 0u);
        iRegister += 16;
    }
    NiBound kBound;
    ASSERT_EQ(spMap->SetShaderConstants(&m_kProgram, m_spGeometry, &kPartition, nullptr, nullptr, nullptr, m_kWorld, kBound, 0), 0u);
    const NiPoint3 akPoints[] = {NiPoint3(0, 0, 0), NiPoint3(1, 2, 3), NiPoint3(-2, 0.5f, 4)};
    for (const Case &rk : akCases)
    {
        SCOPED_TRACE(rk.m_pcKey);
        ASSERT_EQ(m_kProgram.m_kArrayCounts[rk.m_pcKey], rk.m_uiSet);
        const std::vector<f32x> &rkValues = Value(rk.m_pcKey);
        // The size is asserted before the loops index into the values: two bones of three
        // registers make 24 floats.
        ASSERT_EQ(rkValues.size(), rk.m_uiSet * rk.m_uiRegisters * 4);
        for (ui32x ui = 0; ui < rk.m_uiSet; ui++)
        {
            NiTransform kBone = kSkeleton.Bone(kPartition.m_pusBones[ui]);
            if (rk.m_bSkin)
                kBone = kSkinToWorld * kBone;
            for (const NiPoint3 &rkPoint : akPoints)
            {
                NiPoint3 kExpected = kBone * rkPoint, kActual = ThroughRows(rkValues, ui, rk.m_uiRegisters, rkPoint);
                EXPECT_NEAR(kActual.x, kExpected.x, 1e-4f) << ui;
                EXPECT_NEAR(kActual.y, kExpected.y, 1e-4f) << ui;
                EXPECT_NEAR(kActual.z, kExpected.z, 1e-4f) << ui;
            }
            if (rk.m_uiRegisters == 4)
            {
                // Element ui starts at ui x 16, and 12 floats further on is its fourth row.
                // ThroughRows does not use that row, so it is checked here, and exactly, because
                // it is constant.
                const f32x *pf = rkValues.data() + ui * 16 + 12;
                EXPECT_EQ((std::vector<f32x>{pf[0], pf[1], pf[2], pf[3]}), (std::vector<f32x>{0, 0, 0, 1}));
            }
        }
    }

    // Without the partition, or without a skin, nothing is set and nothing fails.
    m_kProgram.m_kValues.clear();
    // Counts from the first call would otherwise make the emptiness checks below fail.
    m_kProgram.m_kArrayCounts.clear();
    EXPECT_EQ(Set(spMap), 0u);
    EXPECT_TRUE(m_kProgram.m_kArrayCounts.empty());
    m_spGeometry->SetSkinInstance(nullptr);
    // This time the partition is there and the skin is not, the opposite of the Set call above.
    EXPECT_EQ(spMap->SetShaderConstants(&m_kProgram, m_spGeometry, &kPartition, nullptr, nullptr, nullptr, m_kWorld, kBound, 0), 0u);
    EXPECT_TRUE(m_kProgram.m_kArrayCounts.empty());

    // A partition that names a bone the skin lacks sets nothing for the bone entries.
    m_spGeometry->SetSkinInstance(kSkeleton.m_spSkin);
    // The skin has bones 0 to 2, so 3 is one past the last. It goes into slot 1, while slot 0
    // still names a valid bone.
    kPartition.m_pusBones[1] = 3;
    EXPECT_EQ(spMap->SetShaderConstants(&m_kProgram, m_spGeometry, &kPartition, nullptr, nullptr, nullptr, m_kWorld, kBound, 0), 1u);
    EXPECT_EQ(m_kProgram.m_kArrayCounts.count("BoneMatrix3"), 0u);
    // SkinBoneMatrix3 holds one bone: the bad second one is never read.
    EXPECT_EQ(m_kProgram.m_kArrayCounts["SkinBoneMatrix3"], 1u);
    // kSkeleton and its nodes end with this scope, while the shape lives on until TearDown, so the
    // shape gives up the skin first.
    m_spGeometry->SetSkinInstance(nullptr);
}

TEST_F(ConstantMapTest, SkinnedWorldViewMatricesStartFromTheSkinToWorldTransform)
{
    Skeleton kSkeleton;
    m_spGeometry->SetSkinInstance(kSkeleton.m_spSkin);
    NiTransform kSkinToWorld = m_kWorld * kSkeleton.m_spSkin->GetSkinData()->GetRootParentToSkin() *
                               kSkeleton.m_spRoot->GetWorldTransform().Invert();
    NiPointer<NiD3DSCM_Vertex> spMap = new NiD3DSCM_Vertex;
    // The keys mix the endings Proj and Projection, so both spellings are exercised.
    const char *apcKeys[] = {"SkinWorldView", "InvSkinWorldView", "SkinWorldViewTranspose", "InvSkinWorldViewTranspose",
                             "SkinWorldViewProj", "InvSkinWorldViewProjection", "SkinWorldViewProjTranspose", "InvSkinWorldViewProjTranspose"};
    for (ui32x ui = 0; ui < 8; ui++)
        ASSERT_EQ(spMap->AddEntry(apcKeys[ui], Entry::SCME_MAP_DEFINED, 0, i32x(4 * ui), 0, nullptr), 0u) << apcKeys[ui];
    ASSERT_EQ(Set(spMap), 0u);
    // The conversion gives the row-vector form, so the skin transform can stand as the first
    // factor before view and projection.
    M4 kS = ToM4(NiD3DMatrixFromTransform(kSkinToWorld));
    M4 kV = ToM4(m_spRenderer->GetViewMatrix()), kP = ToM4(m_spRenderer->GetProjectionMatrix());
    M4 kSV = Mul(kS, kV), kSVP = Mul(kSV, kP);
    M4 kIdentity = {};
    for (ui32x ui = 0; ui < 4; ui++)
        kIdentity.m[ui][ui] = 1.0;
    auto fnTranspose = [](const M4 &_rk) {
        M4 k;
        for (ui32x i = 0; i < 4; i++)
            for (ui32x j = 0; j < 4; j++)
                k.m[i][j] = _rk.m[j][i];
        return k;
    };
    ExpectNear(FromValues(Value("SkinWorldView")), kSV, 1e-4, "SV");
    ExpectNear(Mul(FromValues(Value("InvSkinWorldView")), kSV), kIdentity, 1e-4, "SV^-1 SV");
    ExpectNear(FromValues(Value("SkinWorldViewTranspose")), fnTranspose(kSV), 1e-4, "SV^T");
    // The recorded matrix is transposed back before it is multiplied, so the same identity check
    // covers the inverse and its transpose.
    ExpectNear(Mul(fnTranspose(FromValues(Value("InvSkinWorldViewTranspose"))), kSV), kIdentity, 1e-4, "(SV^-1)^T");
    ExpectNear(FromValues(Value("SkinWorldViewProj")), kSVP, 1e-4, "SVP");
    ExpectNear(Mul(FromValues(Value("InvSkinWorldViewProjection")), kSVP), kIdentity, 1e-3, "SVP^-1 SVP");
    ExpectNear(FromValues(Value("SkinWorldViewProjTranspose")), fnTranspose(kSVP), 1e-4, "SVP^T");
    ExpectNear(Mul(fnTranspose(FromValues(Value("InvSkinWorldViewProjTranspose"))), kSVP), kIdentity, 1e-3, "(SVP^-1)^T");

    // A geometry without a skin gets none of them, and that is no failure.
    m_kProgram.m_kValues.clear();
    m_spGeometry->SetSkinInstance(nullptr);
    // A missing skin differs from missing time data, which makes the same call return 1.
    EXPECT_EQ(Set(spMap), 0u);
    EXPECT_TRUE(m_kProgram.m_kValues.empty());
}
