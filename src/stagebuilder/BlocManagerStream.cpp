// The chained bank streams and their shared ".dds"-first texture palette.
#include "stagebuilder/BlocManagerStream.h"
#include "basic/Log.h"
#include "engine/main/NiSourceTexture.h"
#include "engine/system/NiFile.h"
#include <cstring>
#include <mutex>
#include <string>

// Chains scene streams so that the end of one background load begins the next, and supplies a
// palette that can answer a ".tga" name with a ".dds" file. The link is read on the worker thread
// when a load ends, so the next stream must still exist at that moment.
BlocManagerStream::BlocManagerStream() : m_poNext(nullptr), m_szNextFile(256)
{
}

BlocManagerStream::~BlocManagerStream() = default;

void BlocManagerStream::fnSetNext(BlocManagerStream *_poNext, const char *_szFile)
{
    m_poNext = _poNext;
    m_szNextFile = _szFile ? _szFile : "";
}

void BlocManagerStream::OnBackgroundLoadEnd()
{
    {
        // The bank chain and a kit's chain can end loads at the same time, and the log keeps
        // state of its own between writes.
        static std::mutex s_kLogMutex;
        // The lock covers the log lines only; it is released before the next load begins, so
        // chains never wait on each other for that.
        std::lock_guard<std::mutex> kLock(s_kLogMutex);
        Log::m_fn_poPrintLine("[BlocManagerStream] finished background loading");
        if (m_poNext)
            Log::m_fn_poPrintLine("[BlocManagerStream] starting background loading %s", m_szNextFile.c_str());
    }
    if (m_poNext)
        m_poNext->BackgroundLoadBegin(m_szNextFile.c_str());
}

namespace
{
bool fn_bEndsWithTga(const char *_szName, size_t _uiLength)
{
    if (_uiLength < 4)
        return false;
    const char *szEnd = _szName + _uiLength - 4;
    static const char s_a_cTga[] = ".tga";
    for (int i = 0; i < 4; i++)
    {
        // Folds ASCII capitals only, so ".TGA" and ".Tga" match whatever the locale.
        char c = szEnd[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != s_a_cTga[i])
            return false;
    }
    return true;
}
} // namespace

NiTexturePtr BlocDdsTexturePalette::GetTexture(const char *_pcName, NiTexture *_pkSkip)
{
    NiTexturePtr spTexture = NiDefaultTexturePalette::GetTexture(_pcName, _pkSkip);
    if (spTexture || !_pcName)
        return spTexture;
    size_t uiLength = std::strlen(_pcName);
    if (!fn_bEndsWithTga(_pcName, uiLength))
        return nullptr;

    // Swaps the four-character ending: "wall.tga" becomes "wall.dds".
    std::string oDds(_pcName, uiLength - 4);
    oDds += ".dds";
    const char *szLoad;
    if (NiFile::Access(oDds.c_str(), NiFile::READ_ONLY))
        szLoad = oDds.c_str();
    else if (NiFile::Access(_pcName, NiFile::READ_ONLY))
        szLoad = _pcName;
    else
        return nullptr;

    spTexture = NiSourceTexture::Create(szLoad, NiTexture::FormatPrefs());
    // Stored under the ".tga" name even when the ".dds" was loaded, so the next request is met by
    // the base class lookup above.
    if (spTexture)
        SetTexture(_pcName, spTexture);
    return spTexture;
}
