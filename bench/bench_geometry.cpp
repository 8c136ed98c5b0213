// Loading and saving a generated scene of triangle meshes through the scene stream, beside a
// plain read of the same file's bytes through NiFile. Prints the three (each its fastest
// repetition) and the ratios.
#include "basic/Assert.h"
#include "engine/main/NiGeometry.h"
#include "engine/main/NiInit.h"
#include "engine/main/NiNode.h"
#include "engine/main/NiStream.h"
#include "engine/system/NiFile.h"
#include "BenchReporter.h"
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// Also the divisor of the saved scene's cost: 200 meshes of 256 vertices give 51,200 vertices in
// one file.
constexpr ui32x MESHES = 200;
// fn_pkMesh narrows both counts to 16 bits, so this can't grow freely. The triangle count gives
// out first: 182 gives 2 * 181 * 181 = 65,522, which still fits, while 183 gives 66,248, which
// wraps.
constexpr ui32x GRID = 16; // vertices per side of each mesh

// Set by fn_vPrepare before the benchmarks run; main removes the file at the end.
std::string s_kPath;
// The scene as saved to memory. Its size serves all three benchmarks as the byte count per
// iteration, and sizes the buffer of the plain read.
std::string s_kBytes;

// A grid mesh with normals, colours and one texture set.
NiTriShape *fn_pkMesh(ui32x _uiIndex)
{
    ui16x usVertices = ui16x(GRID * GRID);
    NiPoint3 *pkVertex = new NiPoint3[usVertices];
    NiPoint3 *pkNormal = new NiPoint3[usVertices];
    NiColorA *pkColor = new NiColorA[usVertices];
    NiPoint2 *pkTexture = new NiPoint2[usVertices];
    for (ui32x uiY = 0; uiY < GRID; uiY++)
    {
        for (ui32x uiX = 0; uiX < GRID; uiX++)
        {
            // Row by row, so the vertex at x 3, y 2 has index 35. The triangle list below relies
            // on this layout.
            ui32x ui = uiY * GRID + uiX;
            pkVertex[ui] = NiPoint3(f32x(uiX), f32x(uiY), f32x(_uiIndex) * 0.01f);
            pkNormal[ui] = NiPoint3::UNIT_Z;
            pkColor[ui] = NiColorA(f32x(uiX) / GRID, f32x(uiY) / GRID, 0.5f, 1.0f);
            pkTexture[ui] = NiPoint2{f32x(uiX) / GRID, f32x(uiY) / GRID};
        }
    }
    // 15 by 15 cells of two triangles make 450 triangles, hence 1,350 indices.
    ui16x usTriangles = ui16x(2 * (GRID - 1) * (GRID - 1));
    ui16x *pusList = new ui16x[3u * usTriangles];
    ui32x uiI = 0;
    for (ui32x uiY = 0; uiY + 1 < GRID; uiY++)
    {
        for (ui32x uiX = 0; uiX + 1 < GRID; uiX++)
        {
            // usA is the cell's corner nearest the origin, usB its neighbour along x, usC and usD
            // the same pair one row up. The first cell gives the triangles 0, 1, 16 and 1, 17, 16,
            // both wound the same way.
            ui16x usA = ui16x(uiY * GRID + uiX);
            ui16x usB = ui16x(usA + 1), usC = ui16x(usA + GRID), usD = ui16x(usA + GRID + 1);
            for (ui16x us : {usA, usB, usC, usB, usD, usC})
                pusList[uiI++] = us;
        }
    }
    // The arrays go to the shape with this call and are not freed here.
    NiTriShape *pkShape = new NiTriShape(usVertices, pkVertex, pkNormal, pkColor, pkTexture, 1, 0, usTriangles, pusList);
    // Rows of 20 meshes, 20 units apart: mesh 25 lands at (100, 20, 0).
    pkShape->SetTranslate(NiPoint3(f32x(_uiIndex % 20) * 20.0f, f32x(_uiIndex / 20) * 20.0f, 0));
    return pkShape;
}

void fn_vPrepare()
{
    NiNodePtr spRoot = new NiNode;
    for (ui32x ui = 0; ui < MESHES; ui++)
        spRoot->AttachChild(fn_pkMesh(ui));
    char acPath[] = "/tmp/bench_geometry_XXXXXX";
    // mkstemp creates the file to reserve a unique name and writes that name back into acPath.
    // Just the name is needed, so the descriptor is closed at once.
    i32x iFd = mkstemp(acPath);
    if (iFd >= 0)
        close(iFd);
    // The scene goes to the reserved name plus an extension, so the empty placeholder can be
    // removed.
    s_kPath = std::string(acPath) + ".nif";
    std::remove(acPath);
    NiStream kStream;
    kStream.InsertObject(spRoot);
    kStream.Save(s_kPath.c_str());
    // This overload allocates the buffer itself and reports its size; the caller frees it with
    // delete[].
    char *pcBuffer = nullptr;
    ui32x uiSize = 0;
    kStream.Save(pcBuffer, uiSize);
    s_kBytes.assign(pcBuffer, uiSize);
    delete[] pcBuffer;
}

void BM_Load_Stream(benchmark::State &_rkState)
{
    // The stream lives inside the loop, so building the scene's objects and releasing them again
    // both count towards the load time.
    for (auto _ : _rkState)
    {
        NiStream kStream;
        bool bLoaded = kStream.Load(s_kPath.c_str());
        benchmark::DoNotOptimize(bLoaded);
    }
    _rkState.SetBytesProcessed(_rkState.iterations() * i64x(s_kBytes.size()));
}

void BM_Save_Stream(benchmark::State &_rkState)
{
    // The scene to save is read back from the file outside the timed loop. spRoot holds a
    // reference to it throughout the iterations.
    NiStream kLoader;
    kLoader.Load(s_kPath.c_str());
    NiObjectPtr spRoot = kLoader.GetRootObjectAt(0);
    for (auto _ : _rkState)
    {
        // A fresh stream per iteration keeps the root from being inserted twice. The save goes to
        // memory, so no disk write is timed.
        NiStream kStream;
        kStream.InsertObject(spRoot);
        char *pcBuffer = nullptr;
        ui32x uiSize = 0;
        kStream.Save(pcBuffer, uiSize);
        delete[] pcBuffer;
        benchmark::DoNotOptimize(uiSize);
    }
    _rkState.SetBytesProcessed(_rkState.iterations() * i64x(s_kBytes.size()));
}

void BM_Read_NiFile(benchmark::State &_rkState)
{
    std::vector<char> kBuffer(s_kBytes.size());
    for (auto _ : _rkState)
    {
        // Opening and closing are timed along with the read. A file that doesn't open counts as 0
        // bytes read, and deleting the null pointer does nothing.
        NiFile *pkFile = NiFile::GetFile(s_kPath.c_str(), NiFile::READ_ONLY);
        ui32x uiRead = pkFile ? pkFile->Read(kBuffer.data(), ui32x(kBuffer.size())) : 0;
        delete pkFile;
        benchmark::DoNotOptimize(uiRead);
    }
    _rkState.SetBytesProcessed(_rkState.iterations() * i64x(s_kBytes.size()));
}

// Repeated, and each compared by its fastest repetition: on a busy machine one repetition
// can land on a noisy moment that the other two benchmarks did not see.
constexpr i32x REPETITIONS = 7;
BENCHMARK(BM_Load_Stream)->Unit(benchmark::kMicrosecond)->Repetitions(REPETITIONS);
BENCHMARK(BM_Save_Stream)->Unit(benchmark::kMicrosecond)->Repetitions(REPETITIONS);
BENCHMARK(BM_Read_NiFile)->Unit(benchmark::kMicrosecond)->Repetitions(REPETITIONS);

} // namespace

int main(int _iArgc, char **_apszArgv)
{
    g_a2_iAssertMode[ASSERT_C_iKindAssert] = ASSERT_C_iModeOff;
    g_a2_iAssertMode[ASSERT_C_iKindWarning] = ASSERT_C_iModeOff;
    benchmark::Initialize(&_iArgc, _apszArgv);
    // The engine has to be up before fn_vPrepare creates scene objects, and the file must exist
    // before the benchmarks run.
    NiInit();
    fn_vPrepare();
    CPairReporter oReporter;
    benchmark::RunSpecifiedBenchmarks(&oReporter);
    auto itLoad = oReporter.m_oTimes.find("BM_Load_Stream");
    auto itSave = oReporter.m_oTimes.find("BM_Save_Stream");
    auto itRead = oReporter.m_oTimes.find("BM_Read_NiFile");
    // A command line filter can leave a benchmark out. Looking the names up with find and testing
    // all three avoids ratios against a missing time.
    if (itLoad != oReporter.m_oTimes.end() && itSave != oReporter.m_oTimes.end() && itRead != oReporter.m_oTimes.end())
    {
        std::printf("\n%u meshes, %zu bytes\n", MESHES, s_kBytes.size());
        std::printf("%-6s %14.1f us\n%-6s %14.1f us\n%-6s %14.1f us\n", "load", itLoad->second / 1000.0, "save",
                    itSave->second / 1000.0, "read", itRead->second / 1000.0);
        std::printf("load / read %.2fx (must stay within 3x), save / read %.2fx\n", itLoad->second / itRead->second,
                    itSave->second / itRead->second);
    }
    std::remove(s_kPath.c_str());
    NiShutdown();
    benchmark::Shutdown();
    return 0;
}
