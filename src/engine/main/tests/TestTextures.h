// Texture fixtures: a folder of this test process for image and scene files, NIF image files
// written through the engine's own writer, and a snapshot of the global texture list.
#pragma once
#include "TestNif.h"
#include "engine/main/NiPixelData.h"
#include "engine/main/NiTexture.h"
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// A folder of this process under the test temp folder (created on first use), ending in '/'.
inline std::string TextureTestDir(const std::string &_kSub = "")
{
    std::string kDir = ::testing::TempDir() + "zv_textures_" + std::to_string(::getpid()) + "/" + _kSub;
    std::filesystem::create_directories(kDir);
    if (kDir.back() != '/')
        kDir += '/';
    return kDir;
}

// Pixel data of the size whose bytes count up from the seed.
inline NiPixelDataPtr MakePixels(ui32x _uiWidth, ui32x _uiHeight, ui8x _ucSeed = 0)
{
    NiPixelDataPtr spPixels = new NiPixelData(_uiWidth, _uiHeight, NiPixelLayout::RGBA32);
    for (ui32x ui = 0; ui < spPixels->GetSizeInBytes(0); ui++)
        spPixels->GetPixels(0)[ui] = ui8x(_ucSeed + ui);
    return spPixels;
}

// A NIF image file (one pixel data) that the image converter reads.
inline void WriteNifImage(const std::string &_kPath, ui32x _uiWidth, ui32x _uiHeight, ui8x _ucSeed = 0)
{
    NiStream kStream;
    kStream.InsertObject(MakePixels(_uiWidth, _uiHeight, _ucSeed));
    EXPECT_TRUE(kStream.Save(_kPath.c_str()));
}

// The live textures, head to tail.
inline std::vector<NiTexture *> ListedTextures()
{
    std::vector<NiTexture *> kList;
    NiCriticalSectionLock kLock(NiTexture::GetListLock());
    for (NiTexture *pk = NiTexture::GetListHead(); pk; pk = pk->GetListNext())
        kList.push_back(pk);
    return kList;
}

// The first top-level object of a load, or null when the load fails.
inline NiObjectPtr LoadFirst(NiStream &_rkStream, const std::string &_kBytes)
{
    if (!_rkStream.Load(_kBytes.data(), ui32x(_kBytes.size())) || !_rkStream.GetRootObjectCount())
        return nullptr;
    return _rkStream.GetRootObjectAt(0);
}
