// Frame read-back and the picture comparer tests use; PNG through libpng's simplified interface.
#include "platform/d3d9/D3D9_Internal.h"
#include <png.h>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Turns rendered surfaces into 8-bit ARGB images, moves such images to and from PNG, and compares
// them with reference pictures. Pixels are 32-bit ARGB in memory but RGBA bytes for libpng, so
// each path reorders channels on the way. Both PNG readers open the source and share one finishing
// step. The comparer reads its reference through them and leaves an actual picture, and where
// sizes match a difference picture, when the test fails.
bool D3D9_fn_bReadSurface(IDirect3DSurface9 *_poSurface, D3D9_SImage &_roImage)
{
    auto poSurface = static_cast<D3D9_CSurface *>(_poSurface);
    std::vector<f32x> oRgba;
    // A null surface passes through the cast as null, so testing afterwards is enough.
    if (!poSurface || !poSurface->m_fn_bReadRgba(oRgba))
        return false;
    _roImage.m_uiWidth = poSurface->m_uiWidth;
    _roImage.m_uiHeight = poSurface->m_uiHeight;
    // Widened before multiplying, so the product is not limited to 32 bits.
    _roImage.m_oPixels.resize((size_t)_roImage.m_uiWidth * _roImage.m_uiHeight);
    // Clamps first so a value above 1 cannot spill into the neighbouring channel, then rounds: 0.5
    // * 255 = 127.5 becomes 128.
    auto fn_uiByte = [](f32x f) { return (ui32x)std::lround((f < 0 ? 0 : f > 1 ? 1 : f) * 255.0f); };
    for (size_t i = 0; i < _roImage.m_oPixels.size(); ++i)
        _roImage.m_oPixels[i] = D3DCOLOR_ARGB(fn_uiByte(oRgba[4 * i + 3]), fn_uiByte(oRgba[4 * i]),
                                              fn_uiByte(oRgba[4 * i + 1]), fn_uiByte(oRgba[4 * i + 2]));
    return true;
}

bool D3D9_fn_bReadLastPresented(IDirect3DDevice9 *_poDevice, D3D9_SImage &_roImage)
{
    return _poDevice && static_cast<D3D9_CDevice *>(_poDevice)->m_fn_bReadLastPresented(_roImage);
}

namespace {
// Spells the bytes out by shifting, so the result does not depend on byte order: 0x80FF4000
// becomes FF, 40, 00, 80.
std::vector<ui8x> s_fn_oRgbaBytes(const D3D9_SImage &_roImage)
{
    std::vector<ui8x> o(_roImage.m_oPixels.size() * 4);
    for (size_t i = 0; i < _roImage.m_oPixels.size(); ++i) {
        ui32x c = _roImage.m_oPixels[i];
        o[4 * i] = (ui8x)(c >> 16);
        o[4 * i + 1] = (ui8x)(c >> 8);
        o[4 * i + 2] = (ui8x)c;
        o[4 * i + 3] = (ui8x)(c >> 24);
    }
    return o;
}

} // namespace

bool D3D9_fn_bWritePng(const D3D9_SImage &_roImage, const std::string &_roPath)
{
    png_image oPng;
    std::memset(&oPng, 0, sizeof(oPng));
    // libpng requires a zeroed structure with the version set before any other call.
    oPng.version = PNG_IMAGE_VERSION;
    oPng.width = _roImage.m_uiWidth;
    oPng.height = _roImage.m_uiHeight;
    oPng.format = PNG_FORMAT_RGBA;
    std::vector<ui8x> oBytes = s_fn_oRgbaBytes(_roImage);
    // The zero stride means tightly packed rows, top row first.
    return png_image_write_to_file(&oPng, _roPath.c_str(), 0, oBytes.data(), 0, nullptr) != 0;
}

// Expects a png_image whose header has been read, and leaves it released on each way out.
static bool s_fn_bFinish(png_image &_roPng, D3D9_SImage &_roImage)
{
    // Set before PNG_IMAGE_SIZE, which computes the buffer from the format; RGBA makes it 4 bytes
    // per pixel for any source file.
    _roPng.format = PNG_FORMAT_RGBA;
    // Checked before allocating: the limit caps the buffer at 16384 * 16384 * 4 bytes, which is 1
    // GiB.
    if (_roPng.width == 0 || _roPng.height == 0 || _roPng.width > 16384 || _roPng.height > 16384) {
        // Needed only here, since png_image_finish_read releases the image itself, even when it
        // fails.
        png_image_free(&_roPng);
        return false;
    }
    std::vector<ui8x> oBytes(PNG_IMAGE_SIZE(_roPng));
    if (!png_image_finish_read(&_roPng, nullptr, oBytes.data(), 0, nullptr))
        return false;
    _roImage.m_uiWidth = _roPng.width;
    _roImage.m_uiHeight = _roPng.height;
    _roImage.m_oPixels.resize((size_t)_roPng.width * _roPng.height);
    for (size_t i = 0; i < _roImage.m_oPixels.size(); ++i)
        _roImage.m_oPixels[i] = D3DCOLOR_ARGB(oBytes[4 * i + 3], oBytes[4 * i], oBytes[4 * i + 1], oBytes[4 * i + 2]);
    return true;
}

bool D3D9_fn_bReadPng(const std::string &_roPath, D3D9_SImage &_roImage)
{
    png_image oPng;
    std::memset(&oPng, 0, sizeof(oPng));
    oPng.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&oPng, _roPath.c_str()))
        return false;
    return s_fn_bFinish(oPng, _roImage);
}

bool D3D9_fn_bReadPngMemory(const void *_pData, size_t _uiSize, D3D9_SImage &_roImage)
{
    png_image oPng;
    std::memset(&oPng, 0, sizeof(oPng));
    oPng.version = PNG_IMAGE_VERSION;
    if (!_pData || !png_image_begin_read_from_memory(&oPng, _pData, _uiSize))
        return false;
    return s_fn_bFinish(oPng, _roImage);
}

bool D3D9_fn_bComparePicture(const D3D9_SImage &_roImage, const std::string &_roReference, ui32x _uiTolerance,
                             f32x _fShare, std::string &_roReport)
{
    // In this mode nothing is compared: the picture replaces the reference and the result only
    // tells whether writing worked.
    const char *szWrite = std::getenv("ZV_WRITE_REFERENCES");
    if (szWrite && std::strcmp(szWrite, "1") == 0) {
        _roReport = "reference written for review: " + _roReference;
        return D3D9_fn_bWritePng(_roImage, _roReference);
    }
    D3D9_SImage oReference;
    if (!D3D9_fn_bReadPng(_roReference, oReference)) {
        _roReport = "no reference picture " + _roReference + " (run with ZV_WRITE_REFERENCES=1 and review it)";
        D3D9_fn_bWritePng(_roImage, _roReference + ".actual.png");
        return false;
    }
    if (oReference.m_uiWidth != _roImage.m_uiWidth || oReference.m_uiHeight != _roImage.m_uiHeight) {
        _roReport = "size differs from " + _roReference;
        D3D9_fn_bWritePng(_roImage, _roReference + ".actual.png");
        return false;
    }
    D3D9_SImage oDiff = _roImage;
    size_t uiDiffering = 0;
    for (size_t i = 0; i < _roImage.m_oPixels.size(); ++i) {
        ui32x a = _roImage.m_oPixels[i], b = oReference.m_oPixels[i], uiWorst = 0;
        // Visits all four channels, so a difference in alpha alone counts too.
        for (i32x c = 0; c < 32; c += 8) {
            i32x iDelta = (i32x)((a >> c) & 255) - (i32x)((b >> c) & 255);
            uiWorst = std::max(uiWorst, (ui32x)std::abs(iDelta));
        }
        bool bDiffers = uiWorst > _uiTolerance;
        uiDiffering += bDiffers;
        // Differing pixels turn red, the rest half as bright. The mask clears each channel's low
        // bit so it cannot shift into the next: FF8041 becomes 7F4020.
        oDiff.m_oPixels[i] = bDiffers ? 0xFFFF0000 : 0xFF000000 | ((a & 0xFEFEFE) >> 1);
    }
    // An empty picture gives 0 instead of dividing by zero.
    f32x fShare = _roImage.m_oPixels.empty() ? 0.0f : (f32x)uiDiffering / (f32x)_roImage.m_oPixels.size();
    // The limit is inclusive: 25 of 10000 pixels give 0.0025, which passes a share of 0.01 but not
    // of 0.001.
    if (fShare <= _fShare)
        return true;
    _roReport = std::to_string(uiDiffering) + " pixels differ from " + _roReference;
    D3D9_fn_bWritePng(_roImage, _roReference + ".actual.png");
    D3D9_fn_bWritePng(oDiff, _roReference + ".diff.png");
    return false;
}
