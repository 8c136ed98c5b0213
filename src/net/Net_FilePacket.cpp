// File images: a chunk file made and read in memory by the chunk-file code itself, whole-file
// compressed; the header words are checked before anything is inflated.
#include "net/Net_Bytes.h"
#include "net/Net_FilePacket.h"
#include "data/ChunkFile.h"
#include <cstring>

// Turns a file and its two paths into one compressed image, reads such an image back, and maps the
// peer's target path to a place below the receive folder. The image nests two chunks: the outer
// one's description is the source path, the inner one's is the target path, and the inner one
// holds a 32-bit byte count followed by the bytes. Builder and parser must keep this order and the
// same size limit. Both can fill their outputs before failing, so callers must go by the returned
// result alone.
bool Net_fn_bBuildFileImage(const char *_szSource, const char *_szTarget, const ui8x *_pBytes, ui32x _uiCount,
                            std::vector<ui8x> &_roImage)
{
    if (_uiCount >= NET_FILE_MAX_IMAGE || (_uiCount && !_pBytes))
        return false;
    Chk_CSave oSave;
    if (oSave.vOpenFile("file_net_send.tmp", true, true) != 0)
        return false;
    oSave.vOpenChunk(NET_FILE_CHUNK_SOURCE, _szSource ? _szSource : "");
    oSave.vOpenChunk(NET_FILE_CHUNK_TARGET, _szTarget ? _szTarget : "");
    ui8x a_ui8Count[4];
    fn_vPut32(a_ui8Count, _uiCount);
    oSave.vWrite(a_ui8Count, 4);
    oSave.vWrite(_pBytes, _uiCount);
    oSave.vCloseChunk(NET_FILE_CHUNK_TARGET);
    oSave.vCloseChunk(NET_FILE_CHUNK_SOURCE);
    oSave.vCompress();
    const ui8x *pImage = static_cast<const ui8x *>(oSave.pGetMemoryBuffer());
    ui32x uiSize = oSave.uiGetSize();
    // The plain size at offset 4 is tested too, because the parser refuses an image whose plain
    // size reaches the limit, however well it packed. With the limit at 13107200, the largest
    // image that passes is 13107193 bytes.
    bool bOk = oSave.bSucceeded() && pImage && uiSize >= 12 && fn_uiGet32(pImage + 4) < NET_FILE_MAX_IMAGE &&
               uiSize + 6 < NET_FILE_MAX_IMAGE;
    // Copied before vCloseFile, while the save object still holds the buffer.
    if (bOk)
        _roImage.assign(pImage, pImage + uiSize);
    oSave.vCloseFile();
    return bOk && oSave.bSucceeded();
}

bool Net_fn_bParseFileImage(const ui8x *_pImage, ui32x _uiSize, std::string &_roSource, std::string &_roTarget,
                            std::vector<ui8x> &_roBytes)
{
    // A peer's image must be compressed, claim no more than a stream buffer holds and hold
    // the whole stream it declares, before anything is inflated.
    if (!_pImage || _uiSize < 12 || fn_uiGet32(_pImage) != Chk_Compressed)
        return false;
    ui32x uiPlain = fn_uiGet32(_pImage + 4);
    ui32x uiPacked = fn_uiGet32(_pImage + 8);
    // The subtraction cannot wrap, since the size is at least 12 here; adding 12 to a declared
    // 0xFFFFFFFF would give 11 and pass.
    if (uiPacked > _uiSize - 12 || uiPlain >= NET_FILE_MAX_IMAGE || uiPlain < 24)
        return false;
    Chk_CLoad oLoad;
    // Only the declared stream is handed over, so bytes after it are ignored.
    if (oLoad.vOpenFile("file_net_send.tmp", nullptr, _pImage, 12 + uiPacked) != 0)
        return false;
    bool bOk = false;
    if (oLoad.iGetErrorCount() == 0 && !oLoad.bNoMoreChunk())
    {
        oLoad.vOpenChunk(NET_FILE_CHUNK_SOURCE);
        const char *szSource = oLoad.szGetCurrentChunkDesc();
        bool bSource = oLoad.iGetErrorCount() == 0 && oLoad.uiGetCurrentChunkID() == NET_FILE_CHUNK_SOURCE && szSource;
        if (bSource)
            _roSource = szSource;
        if (bSource && !oLoad.bNoMoreChunk())
        {
            oLoad.vOpenChunk(NET_FILE_CHUNK_TARGET);
            const char *szTarget = oLoad.szGetCurrentChunkDesc();
            if (oLoad.iGetErrorCount() == 0 && oLoad.uiGetCurrentChunkID() == NET_FILE_CHUNK_TARGET && szTarget &&
                oLoad.uiGetChunkRemaining() >= 4)
            {
                _roTarget = szTarget;
                ui8x a_ui8Count[4];
                oLoad.vRead(a_ui8Count, 4);
                ui32x uiCount = fn_uiGet32(a_ui8Count);
                // Compared before the resize, so a huge declared count allocates nothing. With 10
                // bytes left, a count of 11 leaves bOk false.
                if (uiCount <= oLoad.uiGetChunkRemaining())
                {
                    _roBytes.resize(uiCount);
                    oLoad.vRead(_roBytes.data(), uiCount);
                    bOk = true;
                }
            }
            // The close stands left of && so that it runs even when bOk is already false, keeping
            // the chunks balanced.
            bOk = !oLoad.vCloseChunk(NET_FILE_CHUNK_TARGET) && bOk;
        }
        bOk = !oLoad.vCloseChunk(NET_FILE_CHUNK_SOURCE) && bOk;
    }
    oLoad.vCloseFile();
    // The reads above are not checked one by one; a failed one shows up in this error count.
    return bOk && oLoad.iGetErrorCount() == 0;
}

// Rebuilds the path component by component, accepting both slash kinds. With folder "Received",
// the target "maps\.//a.txt" becomes "Received/maps/a.txt": the "." and the empty component are
// dropped.
bool Net_fn_bMakeReceivePath(const std::string &_roFolder, const char *_szTarget, std::string &_roPath)
{
    if (!_szTarget || !*_szTarget || _szTarget[0] == '/' || _szTarget[0] == '\\')
        return false;
    std::string oRelative;
    std::string oPart;
    for (const char *p = _szTarget;; ++p)
    {
        // The terminator counts as a separator, so the last component passes the same checks as
        // the others.
        if (*p == '/' || *p == '\\' || *p == 0)
        {
            // Refused rather than resolved, even where the result would stay inside the folder; a
            // name such as "a..b" is still accepted.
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
    // Reached by targets such as "./", which name no file.
    if (oRelative.empty())
        return false;
    _roPath = _roFolder.empty() ? oRelative : _roFolder + "/" + oRelative;
    return true;
}
