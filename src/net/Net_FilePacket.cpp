// File images: chunk layout (begin, size, id, reserved, description, separator, content, end)
// written and read in memory, whole-file compressed, with every declared size checked.
#include "net/Net_Bytes.h"
#include "net/Net_FilePacket.h"
#include <cstring>
#include <zlib.h>

namespace
{
enum : ui32x
{
    CHUNK_BEGIN = 0xAAAAAAAA,
    CHUNK_SEPARATOR = 0xBBBBBBBB,
    CHUNK_END = 0xCCCCCCCC,
    CHUNK_COMPRESSED = 0xFFFFFFFF
};

void fn_vPutWord(std::vector<ui8x> &_roOut, ui32x _uiWord)
{
    for (i32x i = 0; i < 4; ++i)
        _roOut.push_back(ui8x(_uiWord >> (8 * i)));
}
void fn_vSetWord(std::vector<ui8x> &_roOut, size_t _uiAt, ui32x _uiWord)
{
    fn_vPut32(&_roOut[_uiAt], _uiWord);
}

// Writes a chunk header; returns the chunk's start offset.
size_t fn_uiOpenChunk(std::vector<ui8x> &_roOut, ui32x _uiId, const char *_szDescription)
{
    size_t uiStart = _roOut.size();
    fn_vPutWord(_roOut, CHUNK_BEGIN);
    fn_vPutWord(_roOut, 0); // size, set on close
    fn_vPutWord(_roOut, _uiId);
    fn_vPutWord(_roOut, 0);
    fn_vPutWord(_roOut, 1);
    ui32x uiLength = ui32x(strlen(_szDescription) + 1);
    fn_vPutWord(_roOut, uiLength);
    _roOut.insert(_roOut.end(), _szDescription, _szDescription + uiLength);
    while ((_roOut.size() - uiStart) % 4)
        _roOut.push_back(0);
    fn_vPutWord(_roOut, CHUNK_SEPARATOR);
    return uiStart;
}

void fn_vCloseChunk(std::vector<ui8x> &_roOut, size_t _uiStart)
{
    while ((_roOut.size() - _uiStart) % 4)
        _roOut.push_back(0);
    fn_vPutWord(_roOut, CHUNK_END);
    fn_vSetWord(_roOut, _uiStart + 4, ui32x(_roOut.size() - _uiStart));
}

// A chunk read from [_uiAt, _uiLimit): its description and where its content lies.
bool fn_bReadChunk(const ui8x *_pData, size_t _uiAt, size_t _uiLimit, ui32x _uiId, std::string &_roDescription,
                   size_t &_ruiContent, size_t &_ruiContentEnd)
{
    if (_uiLimit < _uiAt || _uiLimit - _uiAt < 24)
        return false;
    const ui8x *p = _pData + _uiAt;
    ui32x uiSize = fn_uiGet32(p + 4);
    if (fn_uiGet32(p) != CHUNK_BEGIN || fn_uiGet32(p + 8) != _uiId || uiSize < 24 || uiSize % 4 ||
        uiSize > _uiLimit - _uiAt || fn_uiGet32(p + 16) == 0)
        return false;
    ui32x uiLength = fn_uiGet32(p + 20);
    if (uiLength == 0 || uiLength > uiSize - 24 || p[24 + uiLength - 1] != 0)
        return false;
    _roDescription.assign(reinterpret_cast<const char *>(p + 24));
    size_t uiPos = 24 + uiLength;
    uiPos = (uiPos + 3) & ~size_t(3);
    if (uiPos + 8 > uiSize || fn_uiGet32(p + uiPos) != CHUNK_SEPARATOR || fn_uiGet32(p + uiSize - 4) != CHUNK_END)
        return false;
    _ruiContent = _uiAt + uiPos + 4;
    _ruiContentEnd = _uiAt + uiSize - 4;
    return true;
}
} // namespace

bool Net_fn_bBuildFileImage(const char *_szSource, const char *_szTarget, const ui8x *_pBytes, ui32x _uiCount,
                            std::vector<ui8x> &_roImage)
{
    if (_uiCount >= NET_FILE_MAX_IMAGE)
        return false;
    std::vector<ui8x> oPlain;
    size_t uiOuter = fn_uiOpenChunk(oPlain, NET_FILE_CHUNK_SOURCE, _szSource ? _szSource : "");
    size_t uiInner = fn_uiOpenChunk(oPlain, NET_FILE_CHUNK_TARGET, _szTarget ? _szTarget : "");
    fn_vPutWord(oPlain, _uiCount);
    if (_uiCount)
        oPlain.insert(oPlain.end(), _pBytes, _pBytes + _uiCount);
    fn_vCloseChunk(oPlain, uiInner);
    fn_vCloseChunk(oPlain, uiOuter);
    if (oPlain.size() >= NET_FILE_MAX_IMAGE)
        return false;
    uLongf uiPacked = compressBound(uLong(oPlain.size()));
    _roImage.assign(12 + uiPacked, 0);
    if (compress2(_roImage.data() + 12, &uiPacked, oPlain.data(), uLong(oPlain.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    _roImage.resize(12 + uiPacked);
    fn_vSetWord(_roImage, 0, CHUNK_COMPRESSED);
    fn_vSetWord(_roImage, 4, ui32x(oPlain.size()));
    fn_vSetWord(_roImage, 8, ui32x(uiPacked));
    return _roImage.size() + 6 < NET_FILE_MAX_IMAGE;
}

bool Net_fn_bParseFileImage(const ui8x *_pImage, ui32x _uiSize, std::string &_roSource, std::string &_roTarget,
                            std::vector<ui8x> &_roBytes)
{
    if (!_pImage || _uiSize < 12 || fn_uiGet32(_pImage) != CHUNK_COMPRESSED)
        return false;
    ui32x uiPlain = fn_uiGet32(_pImage + 4);
    ui32x uiPacked = fn_uiGet32(_pImage + 8);
    if (uiPacked > _uiSize - 12 || uiPlain >= NET_FILE_MAX_IMAGE || uiPlain < 24)
        return false;
    std::vector<ui8x> oPlain(uiPlain);
    uLongf uiProduced = uiPlain;
    if (uncompress(oPlain.data(), &uiProduced, _pImage + 12, uiPacked) != Z_OK || uiProduced != uiPlain)
        return false;
    size_t uiOuter, uiOuterEnd, uiInner, uiInnerEnd;
    if (!fn_bReadChunk(oPlain.data(), 0, oPlain.size(), NET_FILE_CHUNK_SOURCE, _roSource, uiOuter, uiOuterEnd) ||
        !fn_bReadChunk(oPlain.data(), uiOuter, uiOuterEnd, NET_FILE_CHUNK_TARGET, _roTarget, uiInner, uiInnerEnd))
        return false;
    if (uiInnerEnd - uiInner < 4)
        return false;
    ui32x uiCount = fn_uiGet32(oPlain.data() + uiInner);
    if (uiCount > uiInnerEnd - uiInner - 4)
        return false;
    _roBytes.assign(oPlain.begin() + long(uiInner + 4), oPlain.begin() + long(uiInner + 4 + uiCount));
    return true;
}

bool Net_fn_bMakeReceivePath(const std::string &_roFolder, const char *_szTarget, std::string &_roPath)
{
    if (!_szTarget || !*_szTarget || _szTarget[0] == '/' || _szTarget[0] == '\\')
        return false;
    std::string oRelative;
    std::string oPart;
    for (const char *p = _szTarget;; ++p)
    {
        if (*p == '/' || *p == '\\' || *p == 0)
        {
            if (oPart == "..")
                return false;
            if (!oPart.empty() && oPart != ".")
            {
                if (!oRelative.empty())
                    oRelative += '/';
                oRelative += oPart;
            }
            oPart.clear();
            if (*p == 0)
                break;
        }
        else
        {
            // A drive letter or any other device-like name.
            if (*p == ':')
                return false;
            oPart += *p;
        }
    }
    if (oRelative.empty())
        return false;
    _roPath = _roFolder.empty() ? oRelative : _roFolder + "/" + oRelative;
    return true;
}
