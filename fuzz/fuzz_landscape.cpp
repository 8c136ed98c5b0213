// Fuzz target: a landscape built from values a stage file carries (box, parameters, road and
// route points, mountain and sea constraints, trees, sky): the height steps, the sea, the
// colour texture without a device and the clouds, then the height queries.
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "FuzzInput.h"
#include "stagebuilder/Landscape.h"
#include "stagebuilder/SkyLights.h"
#include "stagebuilder/StageData.h"
#include <cstddef>
#include <cstdint>
#include <vector>

// Spends the input through one reader, so each value read decides which bytes the later ones get.
// Settings and the terrain grid come first, then roads, mountains, sea points and removed quads,
// which must be in place before junctions and sea are built. Trees, colours and clouds follow, and
// the queries run on the finished result. The inner block destroys the whole landscape before
// returning.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pData, size_t _uiSize)
{
    if (_uiSize > 4096)
        return 0;
    static const bool s_bInit = (NiInit(), true);
    (void)s_bInit;
    Fuzz_CInput oInput{_pData, _uiSize};
    auto fn_fCoordinate = [&oInput]() {
        // Mostly values inside a small box, sometimes any float at all.
        ui8x ucKind = oInput.Byte();
        // Bytes 0 to 219 give 0 to 876 in steps of 4, so points often coincide; for example, byte
        // 10 gives 40.
        return ucKind < 220 ? f32x(ucKind) * 4.0f : oInput.Float();
    };
    auto fn_kPoint = [&]() {
        // Named locals fix the reading order as x, y, z; calls placed side by side as arguments
        // could be evaluated in any order.
        f32x x = fn_fCoordinate(), y = fn_fCoordinate();
        return NiPoint3(x, y, fn_fCoordinate());
    };
    {
        NiNodePtr spScene = new NiNode;
        NiPointer<StageData> spStage = new StageData;
        CSkyLight oSky;
        oSky.m_szSky = "Sky.nif";
        // The stage is given the address of a stack object, declared before the landscape so that
        // it is destroyed after it.
        spStage->m_poSkyLight = &oSky;
        Landscape oLandscape(spStage, 0);
        oLandscape.fnSetSunLight(spScene);
        oLandscape.fnSetSnowHeight(oInput.Float());
        oLandscape.fnSetStageAvgHeight(oInput.Float());
        oLandscape.fnSetNoiseScale(oInput.Float());
        oLandscape.fnSetNoisePersistance(oInput.Float());
        oLandscape.fnSetNoiseOctaves(oInput.Int());
        f32x fMinX = fn_fCoordinate(), fMinY = fn_fCoordinate();
        // With small values the minimum is at most 876 and the maximum at least 1000, leaving a
        // box at least 124 wide. Raw floats can still give any box.
        f32x fMaxX = fn_fCoordinate() + 1000.0f, fMaxY = fn_fCoordinate() + 1000.0f;
        // The result is 1 to 24, never zero: byte 23 gives 24 and byte 24 gives 1.
        ui16x usResolution = ui16x(1 + oInput.Byte() % 24);
        oLandscape.Regen_terrain(fMinX, fMinY, fn_fCoordinate(), fMaxX, fMaxY, fn_fCoordinate(), 25.0f, 150, usResolution);

        std::vector<Landscape::tdPointPair> vecSamples(oInput.Byte() % 16);
        for (Landscape::tdPointPair &roSample : vecSamples)
            roSample = {fn_kPoint(), fn_kPoint()};
        oLandscape.StoreMainRoadPoints(vecSamples);
        std::vector<NiPoint3> vecRoad(oInput.Byte() % 32);
        for (NiPoint3 &rkPoint : vecRoad)
            rkPoint = fn_kPoint();
        oLandscape.AlignTerrain(vecRoad);
        oLandscape.Deformation();
        // The count byte is read once, when the loop starts, and gives 0 to 7 mountains.
        for (i32x i = oInput.Byte() % 8; i > 0; --i)
        {
            NiPoint3 kCentre = fn_kPoint();
            oLandscape.fnAddMountain(kCentre, fn_fCoordinate());
        }
        for (i32x i = oInput.Byte() % 4; i > 0; --i)
            oLandscape.fnAddSeaPoint(fn_kPoint());
        // Indices reach 31 while the resolution stops at 24, so a null quad is expected and
        // skipped.
        for (i32x i = oInput.Byte() % 8; i > 0; --i)
            if (QuadRecord *poQuad = oLandscape.fnGetQuad(oInput.Byte() % 32, oInput.Byte() % 32))
                poQuad->m_ucRemoved = 1;
        oLandscape.fnBuildJunctionsAndSea();

        oLandscape.m_vecTreePositions.resize(1 + oInput.Byte() % 2);
        for (std::vector<NiPoint3> &rvecKind : oLandscape.m_vecTreePositions)
            for (i32x i = oInput.Byte() % 8; i > 0; --i)
                rvecKind.push_back(fn_kPoint());
        oLandscape.m_vecTreeRows.resize(1);
        for (i32x i = oInput.Byte() % 4; i > 0; --i)
            oLandscape.m_vecTreeRows[0].push_back({fn_kPoint(), fn_kPoint(), oInput.Float()});
        oLandscape.fnSetCacheFlags(1);
        oLandscape.fnBuildColorTexture();

        // Written through the local object after the landscape exists; the stage holds its
        // address, so the new values are visible there before the clouds are made.
        oSky.m_fCloudAlpha = oInput.Float();
        oSky.m_fCloudBrightness = oInput.Float();
        oLandscape.fnCreateClouds();

        for (i32x i = 0; i < 8; ++i)
        {
            NiPoint3 kPoint = fn_kPoint(), kNormal;
            (void)oLandscape.fnGetHeightByPick(kPoint, &kNormal);
            (void)oLandscape.fnGetVertexHeightAt(kPoint.x, kPoint.y);
            // The interpolated query takes local coordinates, so the world point is converted
            // first.
            NiPoint2 kLocal = oLandscape.fnWorldToLocal(kPoint.x, kPoint.y);
            (void)oLandscape.fnGetHeightInterpolated(kLocal.x, kLocal.y);
            (void)oLandscape.fnGetVertexNormal(oInput.Small(), oInput.Small());
        }
    }
    return 0;
}
